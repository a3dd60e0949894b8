"""The cases shared with the Windows programs (tests/lib/shared_cases.py), run against
the Linux program on a scratch drive C:."""

import unittest

from glypher_harness import GLYPHER, Scratch
from shared_cases import SharedCases


class SharedCasesOnLinux(SharedCases, unittest.TestCase):
    def setUp(self):
        if not GLYPHER:
            self.fail("GLYPHER_BIN does not name the built program")

    def fresh_drive(self):
        drive = Scratch()
        drive.letter = "C"
        return drive

    def drop_drive(self, drive):
        drive.cleanup()

    def run_case(self, drive, entries, tail):
        return drive.run(args=[tail] if tail else [], env=entries, cwd="BBS")


if __name__ == "__main__":
    unittest.main()
