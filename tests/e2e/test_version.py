"""The command tail: "/V" asks for the version screen, every other tail for a normal run."""

import os
import re
import subprocess
import unittest

from glypher_harness import GLYPHER, SOURCE_DIR, ScratchTestCase
from glypher_screens import VERSION_SCREEN, ENVIRONMENT_NOT_SET


class VersionScreenTest(ScratchTestCase):
    def test_version_tails_show_the_version_screen_and_touch_nothing(self):
        for args in (["/V"], ["/v"], ["  /v"], ["", "/V"]):
            with self.subTest(args=args):
                result = self.scratch.run(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, VERSION_SCREEN)
                self.assertEqual(result.stderr, b"")
        # No control file anywhere and no BBS environment: nothing was created or read.
        self.assertEqual(os.listdir(self.scratch.path()), [])

    def test_other_tails_give_a_normal_run(self):
        # A control file is there, but no BBS environment: the run goes past the tail
        # test and ends with the environment-not-set screen.
        self.scratch.write("glypher.ctl", b"CHARACTERS ABC\r\n")
        for args in ([], ["/V "], ["/V", "x"], ["-V"], ["V"], ["\t/V"], ["/VV"]):
            with self.subTest(args=args):
                result = self.scratch.run(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, ENVIRONMENT_NOT_SET)

    def test_the_screens_version_is_the_packages(self):
        # The screens' version text is the program's own; the package's is the build's.
        with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as handle:
            package = re.search(r"project\(glypher VERSION ([0-9.]+)", handle.read()).group(1)
        self.assertIn(b"Version " + package.encode() + b"\r\n", self.scratch.run(["/V"]).stdout)

    def test_a_reader_that_went_away_does_not_change_the_exit_status(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            completed = subprocess.run([GLYPHER, "/V"], stdout=write_end, stderr=subprocess.PIPE,
                                       env={"GLYPHER_DRIVE_C": self.scratch.root}, timeout=30)
        finally:
            os.close(write_end)
        self.assertEqual(completed.returncode, 0)


if __name__ == "__main__":
    unittest.main()
