"""A signal that ends a run from outside: SIGTERM, SIGINT or SIGHUP (a service manager
stopping the service that starts the BBS sends these) at a random moment of a drive
search over a large tree, sent to the program alone or to its whole process group.
The run must end by that signal, as a Unix program does, or with its screen if the
signal came after its end, and leave nothing behind: no listing file, no empty control
file, no child still running, and the configuration with the old prompt byte or the new.

The number of runs is GLYPHER_SIGNAL_RUNS (a sample by default; 1000 for the full
count)."""

import os
import random
import signal
import subprocess
import tempfile
import time
import unittest

from bbs_files import RA_PROMPT_OFFSET
from glypher_harness import GLYPHER, CONTROL_FILE
from reliability_fixtures import config_ra, snapshot
from scratch_tree import ScratchTree

RUNS = int(os.environ.get("GLYPHER_SIGNAL_RUNS", "40"))
TREE_FILES = 50_000
FILES_PER_DIRECTORY = 100
SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
TIME_LIMIT = 60
PLACES = ("work", "ra", "tree/last")


def build_tree(tree):
    """A drive of TREE_FILES files with the control file in its last directory, so that
    the search walks all of it; the run starts in a directory of its own."""
    directories = TREE_FILES // FILES_PER_DIRECTORY
    for index in range(directories):
        directory = tree.mkdir(f"tree/d{index // 25:02}/e{index:03}")
        for number in range(FILES_PER_DIRECTORY):
            with open(os.path.join(directory, f"f{number:03}.dat"), "wb"):
                pass
    tree.write("tree/last/glypher.ctl", CONTROL_FILE)
    tree.write("ra/CONFIG.RA", config_ra(3000))
    tree.mkdir("work")


def group_running(group):
    """The processes of the group that still run (a child left a zombie, which the
    machine's first process may never reap, runs no more)."""
    running = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as handle:
                fields = handle.read().rpartition(")")[2].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            running.append(int(entry))
    return running


class SignalTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = ScratchTree(tempfile.mkdtemp(prefix="glypher-signals-"))
        build_tree(cls.tree)
        cls.before = snapshot(cls.tree.root)
        cls.env = {"RA": "C:\\ra", "GLYPHER_DRIVE_C": cls.tree.root}
        # How long a whole run takes, at its quickest of three (the first meets a cold
        # cache): the signals fall anywhere in that time.
        durations = []
        for _ in range(3):
            started = time.monotonic()
            subprocess.run([GLYPHER], cwd=cls.tree.path("work"), env=cls.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIME_LIMIT, check=True)
            durations.append(time.monotonic() - started)
        cls.duration = min(durations)
        cls.tree.write("ra/CONFIG.RA", config_ra(3000))

    @classmethod
    def tearDownClass(cls):
        cls.tree.remove()

    def places(self):
        """Where the run may make or change files: the working directory, the
        configuration's directory and the control file's directory."""
        return {os.path.join(place, relative): entry for place in PLACES
                for relative, entry in snapshot(self.tree.path(place)).items()}

    def test_a_signal_at_a_random_moment_leaves_nothing_behind(self):
        generator = random.Random(int(os.environ.get("GLYPHER_SIGNAL_SEED", "28")))
        expected = self.places()
        config = "ra/CONFIG.RA"
        config_bytes = self.before[config][1]
        ended_by_signal = 0
        for run in range(RUNS):
            number = generator.choice(SIGNALS)
            to_group = generator.random() < 0.5
            delay = generator.uniform(0, self.duration)
            where = (f"run {run}: {signal.Signals(number).name} to the {'group' if to_group else 'program'} "
                     f"after {delay * 1000:.1f} ms")
            process = subprocess.Popen([GLYPHER], cwd=self.tree.path("work"), env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
            time.sleep(delay)
            try:
                if to_group:
                    os.killpg(process.pid, number)
                else:
                    os.kill(process.pid, number)
            except ProcessLookupError:
                pass
            try:
                status = process.wait(timeout=TIME_LIMIT)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                self.fail(f"{where}: no end within {TIME_LIMIT} s")
            self.assertIn(status, (0, -number), where)
            ended_by_signal += status == -number
            # A child that outlived the run would change the drive after the check.
            if group_running(process.pid):
                os.killpg(process.pid, signal.SIGKILL)
                self.fail(f"{where}: a child process outlived the run")
            after = self.places()
            prompt = after[config][1][RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1]
            self.assertIn(prompt, (config_bytes[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1], b"B"), where)
            self.assertEqual(after[config][1][:RA_PROMPT_OFFSET] + after[config][1][RA_PROMPT_OFFSET + 1:],
                             config_bytes[:RA_PROMPT_OFFSET] + config_bytes[RA_PROMPT_OFFSET + 1:], where)
            after.pop(config)
            self.assertEqual(sorted(after), sorted(set(expected) - {config}), where)
            self.tree.write(config, config_bytes)
        # Many moments fall inside the run (how many depends on the machine's load): a
        # test whose signals all came too late would show nothing.
        self.assertGreater(ended_by_signal, RUNS // 4)
        self.assertEqual(snapshot(self.tree.root), self.before)


if __name__ == "__main__":
    unittest.main()
