"""The control file found through GLYPHER=, in the current directory and by the
drive search, and the ways in which finding it fails."""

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


class NamedAndCurrentDirectory(SettingsTestCase):
    def setUp(self):
        super().setUp()
        # P is followed by Q in the named directory's list and by Z in the current one's.
        self.scratch.write("BBS/glypher.ctl", b"CHARACTERS PQR\r\nCYCLE Y\r\n")
        self.scratch.write("WORK/glypher.ctl", b"CHARACTERS PZ\r\nCYCLE Y\r\n")

    def test_named_directory_with_and_without_trailing_backslash(self):
        for value in ("C:\\BBS", "C:\\BBS\\"):
            with self.subTest(value=value):
                self.scratch.write("RA/CONFIG.RA", config_ra(prompt=b"P", size=RA_PROMPT_OFFSET + 1))
                self.assert_ran_with(self.run_glypher("GLYPHER=" + value), b"Q")
                self.assert_no_temporary_files()

    def test_current_directory_when_no_directory_is_named(self):
        result = self.run_glypher()
        self.assert_ran_with(result, b"Z")
        self.assertEqual(sorted(os.listdir(self.scratch.path("WORK"))), ["glypher.ctl"])

    def test_named_directory_that_does_not_exist(self):
        result = self.run_glypher("GLYPHER=C:\\NOPE")
        self.assert_error_report(result, b"Path not found")
        self.assertNotIn(b"FILE MISSING", result.stdout)
        self.assertFalse(self.scratch.exists("NOPE"))
        self.assertEqual(sorted(os.listdir(self.scratch.path("WORK"))), ["glypher.ctl"])

    def test_read_only_control_file(self):
        self.scratch.make_read_only("WORK/glypher.ctl")
        result = self.run_glypher()
        self.assert_error_report(result, b"Path/File access error")
        self.assertEqual(self.scratch.read("WORK/glypher.ctl"), b"CHARACTERS PZ\r\nCYCLE Y\r\n")


class DriveSearch(SettingsTestCase):
    def test_skips_glypher1_deletes_an_empty_match_and_finds_the_next(self):
        self.scratch.write("A/GLYPHER1.CTL", b"CHARACTERS PX\r\nCYCLE Y\r\n")
        self.scratch.write("B/GLYPHER.CTL", b"")
        self.scratch.write("C/GLYPHER.CTL", b"CHARACTERS PQ\r\nCYCLE Y\r\n")
        self.scratch.write("D/GLYPHER.CTL", b"CHARACTERS PD\r\nCYCLE Y\r\n")
        result = self.run_glypher()
        self.assert_ran_with(result, b"Q")
        self.assertFalse(self.scratch.exists("B/GLYPHER.CTL"))
        self.assertTrue(self.scratch.exists("A/GLYPHER1.CTL"))
        self.assertEqual(os.listdir(self.scratch.path("WORK")), [])

    def test_empty_control_file_in_the_current_directory_is_deleted_before_the_search(self):
        self.scratch.write("WORK/glypher.ctl", b"\x1aCHARACTERS PZ\r\n")
        self.scratch.write("C/GLYPHER.CTL", b"CHARACTERS PQ\r\nCYCLE Y\r\n")
        self.assert_ran_with(self.run_glypher(), b"Q")
        self.assertEqual(os.listdir(self.scratch.path("WORK")), [])

    def test_lower_case_path_is_used_as_listed(self):
        # Upper-casing the listed path would name LOWER\GLYPHER.CTL, which is not there.
        self.scratch.write("LOWER/readme.txt", b"x")
        self.scratch.write("lower/glypher.ctl", b"CHARACTERS PQ\r\nCYCLE Y\r\n")
        self.assert_ran_with(self.run_glypher(), b"Q")
        self.assertEqual(os.listdir(self.scratch.path("LOWER")), ["readme.txt"])
        self.assert_no_temporary_files()

    def test_named_directory_without_the_file_falls_back_to_the_search(self):
        self.scratch.mkdir("BBS")
        self.scratch.write("C/GLYPHER.CTL", b"CHARACTERS PQ\r\nCYCLE Y\r\n")
        self.assert_ran_with(self.run_glypher("GLYPHER=C:\\BBS"), b"Q")
        self.assertEqual(os.listdir(self.scratch.path("BBS")), [])
        self.assert_no_temporary_files()

    def test_nothing_found_shows_the_missing_control_file_screen(self):
        self.scratch.write("A/GLYPHER1.CTL", b"CHARACTERS PX\r\n")
        result = self.run_glypher()
        self.assertIn(b"GLYPHER.CTL FILE MISSING\r\n", result.stdout)
        self.assertIn(b"\x07", result.stdout)
        self.assertNotIn(b"New character", result.stdout)
        self.assertEqual(self.new_prompt(), b"P")
        self.assertEqual(os.listdir(self.scratch.path("WORK")), [])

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

    def test_found_file_that_is_read_only(self):
        self.scratch.write("C/GLYPHER.CTL", b"CHARACTERS PQ\r\n")
        self.scratch.make_read_only("C/GLYPHER.CTL")
        result = self.run_glypher()
        self.assert_error_report(result, b"Path/File access error")
        self.assertEqual(self.scratch.read("C/GLYPHER.CTL"), b"CHARACTERS PQ\r\n")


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
