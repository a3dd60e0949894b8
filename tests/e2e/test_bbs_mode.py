"""The real program choosing its BBS package and checking that the configuration
file is there."""

import os
import unittest

from glypher_harness import ControlledRunTestCase
from glypher_screens import report_message


class BbsModeTest(ControlledRunTestCase):
    def test_neither_package_set(self):
        result = self.run_glypher(["RAX=C:\\ra", "ra=C:\\ra", "proboard=C:\\pb"])
        self.assertTrue(result.stdout.endswith(b"RA or PROBOARD enviroment not set in AUTOEXEC.BAT file\r\n"),
                        result.stdout)

    def test_missing_config_ra_made_by_the_presence_test_is_removed(self):
        # A BBS started next must find no empty configuration the run made.
        self.scratch.mkdir("ra")
        result = self.run_glypher(["RA=C:\\ra"])
        self.assertTrue(result.stdout.endswith(b"\r\n CONFIG.RA file missing!!!\r\n\r\n"), result.stdout)
        self.assertEqual(os.listdir(self.scratch.path("ra")), [])

    def test_missing_config_pro_creates_nothing(self):
        self.scratch.mkdir("pb")
        result = self.run_glypher(["PROBOARD=C:\\pb"])
        self.assertTrue(result.stdout.endswith(b"\r\n CONFIG.PRO file missing!!!\r\n\r\n"), result.stdout)
        self.assertEqual(os.listdir(self.scratch.path("pb")), [])

    def test_config_starting_with_end_mark_counts_as_empty(self):
        cases = [("RA=C:\\ra", "ra/CONFIG.RA", b" CONFIG.RA file missing!!!"),
                 ("PROBOARD=C:\\pb", "pb/CONFIG.PRO", b" CONFIG.PRO file missing!!!")]
        contents = b"\x1a" + b"x" * 3000
        for env, path, message in cases:
            with self.subTest(path=path):
                self.scratch.write(path, contents)
                result = self.run_glypher([env])
                self.assertTrue(result.stdout.endswith(b"\r\n" + message + b"\r\n\r\n"), result.stdout)
                self.assertEqual(self.scratch.read(path), contents)

    def test_directory_that_does_not_exist(self):
        for env in ("RA=C:\\nowhere", "PROBOARD=C:\\nowhere"):
            with self.subTest(env=env):
                result = self.run_glypher([env])
                self.assertEqual(report_message(result.stdout), b"Path not found", result.stdout)
                self.assertFalse(self.scratch.exists("nowhere"))


if __name__ == "__main__":
    unittest.main()
