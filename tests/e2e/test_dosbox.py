"""glypher beside Debian's DOSBox, headless: a start script runs glypher with the drives
of the DOSBox configuration (GLYPHER_DOSBOX), then DOSBox, whose [autoexec] copies
CONFIG.RA inside the emulator; on the host the copy holds the byte glypher wrote, run
after run. Skipped with the reason where dosbox cannot run."""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from bbs_files import RA_PROMPT_OFFSET, config_ra
from glypher_harness import GLYPHER

# DOSBox ends by itself (-exit and the autoexec's exit); the limit only keeps a broken
# emulator from hanging the suite.
DOSBOX_SECONDS = 60


def dosbox_configuration(bbs):
    # The [autoexec] mounts the BBS tree the way sysops write it: quoted, with options.
    return (
        "[sdl]\nfullscreen=false\n"
        "[cpu]\ncycles=max\n"
        "[mixer]\nnosound=true\n"
        "[speaker]\npcspeaker=false\n"
        "[autoexec]\n"
        f'mount c "{bbs}" -freesize 100\n'
        "c:\n"
        "copy C:\\RA\\CONFIG.RA C:\\RA\\SEEN.RA\n"
        "exit\n")


START_SCRIPT = """#!/bin/sh
# Each session: a new prompt character, then the emulator that runs the BBS.
cd "$BBS"
GLYPHER_DOSBOX="$CONF" RA='C:\\RA' glypher </dev/null >>glypher.log
exec dosbox -conf "$CONF" -exit </dev/null
"""


class DosboxTest(unittest.TestCase):
    def setUp(self):
        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (Debian package dosbox)")
        self.root = tempfile.mkdtemp(prefix="glypher-dosbox-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.bbs = os.path.join(self.root, "bbs")
        os.makedirs(os.path.join(self.bbs, "RA"))
        os.makedirs(os.path.join(self.root, "home"))
        self.conf = os.path.join(self.root, "dosbox.conf")
        with open(self.conf, "w") as handle:
            handle.write(dosbox_configuration(self.bbs))
        self.script = os.path.join(self.root, "start-bbs")
        with open(self.script, "w") as handle:
            handle.write(START_SCRIPT)
        os.chmod(self.script, 0o755)
        # The script finds glypher on its PATH, as a sysop's does: here the program under
        # test by that name (a cross-built one is run by its wrapper).
        programs = os.path.join(self.root, "bin")
        os.makedirs(programs)
        os.symlink(os.path.abspath(GLYPHER), os.path.join(programs, "glypher"))
        self.environment = {
            # DOSBox keeps its own settings under HOME: a scratch one.
            "HOME": os.path.join(self.root, "home"),
            "PATH": programs + ":/usr/bin:/bin",
            "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy",
            "BBS": self.bbs, "CONF": self.conf,
        }

    def start(self):
        process = subprocess.Popen([self.script], env=self.environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            output, _ = process.communicate(timeout=DOSBOX_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            self.fail(f"the start script did not end within {DOSBOX_SECONDS} seconds")
        return process.returncode, output

    def test_dosbox_sees_the_new_prompt_character_run_after_run(self):
        with open(os.path.join(self.bbs, "glypher.ctl"), "wb") as handle:
            handle.write("CHARACTERS »►\nCYCLE Y\n".encode("utf-8"))
        config = os.path.join(self.bbs, "RA", "CONFIG.RA")
        with open(config, "wb") as handle:
            handle.write(config_ra(b"DOSBox BBS", b"Sysop", b"Emulated", ord("?")))
        seen = os.path.join(self.bbs, "RA", "SEEN.RA")
        for run, expected in enumerate([0xAF, 0x10, 0xAF]):
            with self.subTest(run=run):
                if os.path.exists(seen):
                    os.remove(seen)
                status, output = self.start()
                if run == 0 and not os.path.exists(seen):
                    self.skipTest("dosbox cannot run here: " + output.decode("latin-1")[-300:])
                self.assertEqual(status, 0, output)
                with open(seen, "rb") as handle:
                    copy = handle.read()
                with open(config, "rb") as handle:
                    self.assertEqual(copy, handle.read())
                self.assertEqual(copy[RA_PROMPT_OFFSET], expected)
        with open(os.path.join(self.bbs, "glypher.log"), "rb") as handle:
            self.assertIn(b" New character - \x10\r\n", handle.read())

    def test_check_names_the_drives_of_the_dosbox_configuration(self):
        with open(os.path.join(self.bbs, "glypher.ctl"), "wb") as handle:
            handle.write(b"CHARACTERS AB\r\nCYCLE Y\r\n")
        with open(os.path.join(self.bbs, "RA", "CONFIG.RA"), "wb") as handle:
            handle.write(config_ra(b"DOSBox BBS", b"Sysop", b"Emulated", ord("?")))
        with open(self.conf, "a") as handle:
            handle.write("imgmount d game.iso -t iso\nmount e\n")
        completed = subprocess.run([GLYPHER, "--check"], cwd=self.bbs, stdin=subprocess.DEVNULL,
                                   env={"GLYPHER_DOSBOX": self.conf, "RA": "C:\\RA"},
                                   stdout=subprocess.PIPE, timeout=30)
        output = completed.stdout.decode("utf-8")
        self.assertEqual(completed.returncode, 0, output)
        self.assertIn(f"  C: {os.path.realpath(self.bbs)} ({self.conf} line 10), the current drive\n", output)
        self.assertIn(f"note: {self.conf} line 14: skipped, a disk image is no host directory: "
                      "imgmount d game.iso -t iso\n", output)
        self.assertIn(f"warning: {self.conf} line 15: not a mount of a drive letter", output)


if __name__ == "__main__":
    unittest.main()
