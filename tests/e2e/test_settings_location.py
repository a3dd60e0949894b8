"""The drive search where the Linux program alone can be tried: directories whose
names differ only in case, and an interpreter whose listing has another form. The
other ways of finding the control file, and of failing to, are rows of the shared
case table (tests/lib/shared_cases.py)."""

import os
import subprocess
import unittest

from bbs_files import RA_PROMPT_OFFSET, config_ra
from glypher_harness import GLYPHER, ScratchTestCase
from glypher_screens import report_message


class SettingsTestCase(ScratchTestCase):
    """A RemoteAccess BBS in C:\\RA and an empty current directory C:\\WORK."""

    def setUp(self):
        super().setUp()
        self.scratch.write("RA/CONFIG.RA", config_ra(prompt=b"P", size=RA_PROMPT_OFFSET + 1))
        self.scratch.mkdir("WORK")

    def run_glypher(self, *entries):
        result = self.scratch.run(env=["RA=C:\\RA", *entries], cwd="WORK")
        self.assertEqual(result.returncode, 0)
        return result

    def new_prompt(self):
        return self.scratch.read("RA/CONFIG.RA")[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1]

    def assert_ran_with(self, result, new_char):
        self.assertIn(b" New character - " + new_char + b"\r\n", result.stdout)
        self.assertEqual(self.new_prompt(), new_char)

    def assert_no_temporary_files(self):
        self.assertFalse(self.scratch.exists("WORK/drv"))
        self.assertFalse(self.scratch.exists("WORK/where.ctl"))

    def assert_error_report(self, result, message):
        self.assertEqual(report_message(result.stdout), message, result.stdout)
        self.assertEqual(self.new_prompt(), b"P")


class DriveSearch(SettingsTestCase):
    """What the shared case table (tests/lib/shared_cases.py) cannot hold: a drive
    with directories whose names differ only in case, which only a case-sensitive
    drive can have."""

    def test_lower_case_path_is_used_as_listed(self):
        # Upper-casing the listed path would name LOWER\GLYPHER.CTL, which is not there.
        self.scratch.write("LOWER/readme.txt", b"x")
        self.scratch.write("lower/glypher.ctl", b"CHARACTERS PQ\r\nCYCLE Y\r\n")
        self.assert_ran_with(self.run_glypher(), b"Q")
        self.assertEqual(os.listdir(self.scratch.path("LOWER")), ["readme.txt"])
        self.assert_no_temporary_files()

    def test_an_unbound_current_drive_is_not_searched(self):
        # Started outside every bound drive, the current drive is the host's root, bound
        # by no one: searching it would walk the whole machine and could take a
        # stranger's control file. The BBS's own drive D: stays as it was.
        self.scratch.write("D/RA/CONFIG.RA", config_ra(prompt=b"P", size=RA_PROMPT_OFFSET + 1))
        self.scratch.write("WORK/A/GLYPHER.CTL", b"CHARACTERS PX\r\nCYCLE Y\r\n")
        completed = subprocess.run([GLYPHER], cwd=self.scratch.path("WORK"), timeout=60,
                                   env={"RA": "D:\\RA", "GLYPHER_DRIVE_D": self.scratch.path("D")},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(completed.returncode, 0)
        self.assertIn(b"GLYPHER.CTL FILE MISSING\r\n", completed.stdout)
        self.assertEqual(sorted(os.listdir(self.scratch.path("WORK"))), ["A"])
        self.assertEqual(self.scratch.read("D/RA/CONFIG.RA")[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1], b"P")


class ListingOfAnotherForm(SettingsTestCase):
    """An interpreter whose listing puts the path inside the first eight columns."""

    def setUp(self):
        super().setUp()
        self.scratch.write("C/GLYPHER.CTL", b"CHARACTERS PQ\r\nCYCLE Y\r\n")
        self.scratch.write("TOOLS/shell", (
            "#!/bin/sh\n"
            "case \"$2\" in\n"
            "  'cd>drv') printf 'C:\\\\WORK\\r\\n' > drv ;;\n"
            "  attrib*) printf 'A C:\\\\C\\\\GLYPHER.CTL\\r\\n' > where.ctl ;;\n"
            "esac\n"), mode=0o755)

    def test_search_that_repeats_a_path_ends_with_the_missing_control_file_screen(self):
        result = self.run_glypher("COMSPEC=C:\\TOOLS\\shell")
        self.assertIn(b"GLYPHER.CTL FILE MISSING\r\n", result.stdout)
        self.assertEqual(self.new_prompt(), b"P")
        # The shortened name was created and deleted again on both passes.
        self.assertEqual(os.listdir(self.scratch.path("WORK")), [])


if __name__ == "__main__":
    unittest.main()
