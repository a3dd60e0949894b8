"""The cases shared with the Linux program (tests/lib/shared_cases.py), run against
the Windows program under wine on a drive of the prefix."""

import unittest

from shared_cases import SharedCases
from wine_harness import Drive, WineTestCase, run_glypher


class SharedCasesOnWindows(SharedCases, WineTestCase):
    windows = True

    def fresh_drive(self):
        return Drive()

    def drop_drive(self, drive):
        drive.release()

    def run_case(self, drive, entries, tail):
        return run_glypher(drive.dos("BBS"), entries, tail=tail)


if __name__ == "__main__":
    unittest.main()
