"""The built program under valgrind's memcheck: a normal run, a run that searches the
drive for its control file, and a run that ends with the error report must read no
uninitialised memory, touch nothing out of bounds and leak nothing."""

import os
import shutil
import subprocess
import unittest

from glypher_harness import CONTROL_FILE, EMULATOR, GLYPHER, ScratchTestCase, sanitizer_build
import glypher_screens as screens
from reliability_fixtures import config_ra, shown_ra_fields

VALGRIND_ERROR = 99


@unittest.skipIf(shutil.which("valgrind") is None, "valgrind is not installed")
@unittest.skipIf(GLYPHER and os.path.exists(GLYPHER) and sanitizer_build(), "a sanitizer build cannot run under valgrind")
@unittest.skipIf(EMULATOR, "valgrind runs programs of the host's architecture only, not one under qemu")
class ValgrindTest(ScratchTestCase):
    def memcheck(self, env, cwd=""):
        command = ["valgrind", "--quiet", f"--error-exitcode={VALGRIND_ERROR}", "--leak-check=full",
                   "--track-origins=yes", GLYPHER]
        environment = dict(entry.split("=", 1) for entry in env)
        environment["GLYPHER_DRIVE_C"] = self.scratch.root
        completed = subprocess.run(command, cwd=self.scratch.path(cwd), env=environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        report = completed.stderr.decode(errors="replace")
        self.assertEqual(completed.returncode, 0, report)
        # The built-in command interpreter is a forked child whose exit status nobody
        # examines; its findings show only in valgrind's own lines.
        self.assertNotRegex(report, r"==\d+==", report)
        return completed.stdout

    def test_normal_run(self):
        self.scratch.write("glypher.ctl", CONTROL_FILE)
        self.scratch.write("ra/CONFIG.RA", config_ra(3000))
        stdout = self.memcheck(["RA=C:\\ra"])
        self.assertEqual(stdout, screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), b"A", b"B"))

    def test_search_run(self):
        self.scratch.write("bbs/deep/glypher.ctl", CONTROL_FILE)
        self.scratch.write("ra/CONFIG.RA", config_ra(3000))
        stdout = self.memcheck(["RA=C:\\ra"])
        self.assertEqual(stdout, screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), b"A", b"B"))
        self.assertFalse(self.scratch.exists("drv") or self.scratch.exists("where.ctl"))

    def test_error_report_run(self):
        self.scratch.write("glypher.ctl", b"CHARACTERS\r\n")
        stdout = self.memcheck(["RA=C:\\ra"])
        self.assertEqual(screens.report_message(stdout, screens.BANNER), b"Illegal function call", stdout)


if __name__ == "__main__":
    unittest.main()
