"""Eight copies of the program at once against one CONFIG.RA and one control file in
cycle mode, round after round. The program locks nothing, so the copies race; what
must hold is that every copy ends with its screen and exit status 0 and that the file
never holds anything but its own bytes and, at the prompt record, a character of the
list."""

import subprocess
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


if __name__ == "__main__":
    unittest.main()
