"""--help, /? and --version, and the end of the command tail at a carriage return."""

import os
import unittest

from bbs_files import config_pro
from glypher_harness import ScratchTestCase
from glypher_screens import ENVIRONMENT_NOT_SET, VERSION_SCREEN

CONTROL_FILE = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
BBS_ENV = ["PROBOARD=C:\\pb"]


class AskingTailTestCase(ScratchTestCase):
    """A complete ProBoard set-up, so that a run that went on would change the prompt byte."""

    def setUp(self):
        super().setUp()
        self.scratch.write("glypher.ctl", CONTROL_FILE)
        self.scratch.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere"))

    def tree(self):
        """Every file under the drive with its bytes and its modification time."""
        files = {}
        for directory, _, names in os.walk(self.scratch.root):
            for name in names:
                path = os.path.join(directory, name)
                with open(path, "rb") as handle:
                    files[os.path.relpath(path, self.scratch.root)] = (handle.read(), os.stat(path).st_mtime_ns)
        return files

    def run_unchanging(self, args):
        """Runs with the tail; the run must end with status 0, nothing on standard error
        and no byte of any file changed, none added and none removed."""
        before = self.tree()
        result = self.scratch.run(args, env=BBS_ENV)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.tree(), before)
        return result.stdout


class HelpTest(AskingTailTestCase):

    def test_help_prints_the_usage_as_lines_and_touches_nothing(self):
        for args in (["--help"], ["-h"], ["/?"], ["  --HELP "], ["", "/?"]):
            with self.subTest(args=args):
                usage = self.run_unchanging(args)
                self.assertTrue(usage.startswith(b"Usage: glypher"), usage)
                self.assertIn(b"man glypher", usage)
                for entry in (b"RA=", b"PROBOARD=", b"GLYPHER=", b"glypher.ctl"):
                    self.assertIn(entry, usage)
                # Plain Unix lines: no CR, no colour, nothing of the screen.
                self.assertTrue(usage.endswith(b"\n"))
                self.assertNotIn(b"\r", usage)
                self.assertNotIn(b"\x1b", usage)
                self.assertNotIn(b"GLYPHER.EXE", usage)

    def test_version_tails_show_the_version_screen_and_touch_nothing(self):
        for args in (["--version"], [" --Version  "], ["/V"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_unchanging(args), VERSION_SCREEN)

    def test_near_misses_give_a_normal_run(self):
        for args in (["--help", "x"], ["-help"], ["--versions"]):
            with self.subTest(args=args):
                self.scratch.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere"))
                result = self.scratch.run(args, env=BBS_ENV)
                self.assertEqual(result.returncode, 0)
                self.assertIn(b" New character - B\r\n", result.stdout)


class TailEndTest(ScratchTestCase):

    def test_the_tail_ends_at_a_carriage_return(self):
        for args in (["/V\rjunk"], ["/v\r", "more"], ["  /V\r/X"]):
            with self.subTest(args=args):
                result = self.scratch.run(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, VERSION_SCREEN)
        self.assertEqual(os.listdir(self.scratch.path()), [])

    def test_what_stands_before_the_carriage_return_is_the_whole_tail(self):
        # "/V " with its blank is a normal run: no BBS is set, so the environment-not-set screen.
        self.scratch.write("glypher.ctl", CONTROL_FILE)
        for args in (["/V \r"], ["/V", "\r"], ["\r/V"]):
            with self.subTest(args=args):
                result = self.scratch.run(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, ENVIRONMENT_NOT_SET)


if __name__ == "__main__":
    unittest.main()
