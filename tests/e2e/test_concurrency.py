"""Copies of the program at once against one CONFIG.RA and one control file in cycle
mode, round after round. Each copy holds a lock on the prompt byte from its read to
its write-back, so that every copy ends with its screen and exit status 0, the file
never holds anything but its own bytes and, at the prompt record, a character of the
list, and no step of the cycle is lost: 32 copies move the character on by 32.

GLYPHER_CONCURRENCY_ROUNDS sets the rounds of 32 copies (300 for the full test;
a few by default, to keep make check quick)."""

import fcntl
import os
import subprocess
import time
import unittest

from glypher_harness import program_for
import glypher_screens as screens
from bbs_files import RA_PROMPT_OFFSET
from reliability_fixtures import ReliabilityCase, config_ra, lchown_tree, shown_ra_fields, snapshot

COPIES = 8
ROUNDS = 100
CHARACTERS = b"ABCDEFGH"
LIST_BYTES = {CHARACTERS[i:i + 1] for i in range(len(CHARACTERS))}
CONTROL_FILE = b"CHARACTERS " + CHARACTERS + b"\r\nCYCLE Y\r\n"


def successor(old):
    return CHARACTERS[(CHARACTERS.index(old) + 1) % len(CHARACTERS):][:1]


LOCKED_COPIES = 32
LOCKED_ROUNDS = int(os.environ.get("GLYPHER_CONCURRENCY_ROUNDS", "10"))
# Seven characters: 32 steps move the character on by four, and a lost step shows.
CYCLE = b"ABCDEFG"
CYCLE_CONTROL_FILE = b"CHARACTERS " + CYCLE + b"\r\nCYCLE Y\r\n"
# Far more than the two seconds that a run waits for a lock held for good.
GENEROUS = 30


class ConcurrencyTest(ReliabilityCase):
    def start(self, scratch, user):
        command = [program_for(user)]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", "--", *command]
        return subprocess.Popen(command, cwd=scratch.root, env={"RA": "C:\\ra", "GLYPHER_DRIVE_C": scratch.root},
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_eight_copies_in_cycle_mode(self):
        # Whichever prompt byte a copy read, its screen shows that byte and its successor.
        normal_screens = {screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), old, successor(old))
                          for old in LIST_BYTES}
        for user, scratch in self.each_user():
            with self.subTest(user=user or "root"):
                scratch.write("glypher.ctl", CONTROL_FILE)
                original = config_ra(3000)
                scratch.write("ra/CONFIG.RA", original)
                if user is not None:
                    lchown_tree(scratch.root, user)
                for round_number in range(ROUNDS):
                    copies = [self.start(scratch, user) for _ in range(COPIES)]
                    outcomes = [(copy.communicate(timeout=60), copy.returncode) for copy in copies]
                    for (stdout, stderr), returncode in outcomes:
                        self.assertEqual(returncode, 0, f"round {round_number}: {stderr!r}")
                        self.assertIn(stdout, normal_screens, f"round {round_number}")
                    after = scratch.read("ra/CONFIG.RA")
                    where = f"round {round_number}"
                    self.assertEqual(len(after), len(original), where)
                    self.assertEqual(after[:RA_PROMPT_OFFSET], original[:RA_PROMPT_OFFSET], where)
                    self.assertEqual(after[RA_PROMPT_OFFSET + 1:], original[RA_PROMPT_OFFSET + 1:], where)
                    self.assertIn(after[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1], LIST_BYTES, where)
                self.assertEqual(scratch.read("glypher.ctl"), CONTROL_FILE)
                self.assertEqual(sorted(snapshot(scratch.root)), ["glypher.ctl", "ra", "ra/CONFIG.RA"])


    def test_thirty_two_copies_lose_no_step_of_the_cycle(self):
        scratch = self.new_scratch(None)
        scratch.write("glypher.ctl", CYCLE_CONTROL_FILE)
        original = config_ra(3000)
        scratch.write("ra/CONFIG.RA", original)
        fields = shown_ra_fields(3000)
        screen_of = {screens.normal_run(b"RemoteAccess", *fields, CYCLE[i:i + 1], CYCLE[(i + 1) % len(CYCLE):][:1]): i
                     for i in range(len(CYCLE))}
        at = 0
        for round_number in range(LOCKED_ROUNDS):
            copies = [self.start(scratch, None) for _ in range(LOCKED_COPIES)]
            outcomes = [(copy.communicate(timeout=GENEROUS * 2), copy.returncode) for copy in copies]
            where = f"round {round_number}"
            olds = []
            for (stdout, stderr), returncode in outcomes:
                self.assertEqual(returncode, 0, f"{where}: {stderr!r}")
                self.assertIn(stdout, screen_of, where)
                olds.append(screen_of[stdout])
            # Each copy read the character the copy before it wrote: the old characters
            # shown are the 32 steps from where the round began, each once.
            self.assertEqual(sorted(olds), sorted((at + i) % len(CYCLE) for i in range(LOCKED_COPIES)), where)
            at = (at + LOCKED_COPIES) % len(CYCLE)
            after = scratch.read("ra/CONFIG.RA")
            self.assertEqual(after[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1], CYCLE[at:at + 1], where)
            self.assertEqual(after[:RA_PROMPT_OFFSET] + after[RA_PROMPT_OFFSET + 1:],
                             original[:RA_PROMPT_OFFSET] + original[RA_PROMPT_OFFSET + 1:], where)
        self.assertEqual(sorted(snapshot(scratch.root)), ["glypher.ctl", "ra", "ra/CONFIG.RA"])

    def test_a_lock_held_for_good_elsewhere_delays_a_run_and_does_not_stop_it(self):
        scratch = self.new_scratch(None)
        scratch.write("glypher.ctl", CYCLE_CONTROL_FILE)
        original = config_ra(3000)
        scratch.write("ra/CONFIG.RA", original)
        # Another program's lock on the prompt byte alone, which it never lets go of.
        with open(scratch.path("ra/CONFIG.RA"), "r+b") as holder:
            fcntl.lockf(holder, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, RA_PROMPT_OFFSET, os.SEEK_SET)
            started = time.monotonic()
            result = scratch.run(env={"RA": "C:\\ra"}, timeout=GENEROUS)
            # Not a speed check: only that the run did not hang on the lock.
            self.assertLess(time.monotonic() - started, GENEROUS)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), b"A", b"B"))
        after = scratch.read("ra/CONFIG.RA")
        self.assertEqual(after, original[:RA_PROMPT_OFFSET] + b"B" + original[RA_PROMPT_OFFSET + 1:])


if __name__ == "__main__":
    unittest.main()
