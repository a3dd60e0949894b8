"""The Windows program under wine, started with an exact environment block: normal
runs of both packages, the failure screens, the error report and the drive search,
with the exact redirected output and the bytes of every file afterwards."""

import os
import re
import unittest

import glypher_screens as screens
from bbs_files import PB_PROMPT_OFFSET, RA_PROMPT_OFFSET, config_pro, config_ra
from wine_harness import WineTestCase, run_glypher

ERROR_ADDRESS = rb" in module GLYFX    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n\Z"
CONTROL = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
WINE_CMD = "C:\\windows\\system32\\cmd.exe"


class WindowsRunTestCase(WineTestCase):
    """A BBS on the test's drive; the program runs in its BBS directory."""

    def setUp(self):
        super().setUp()
        self.drive.mkdir("BBS")

    def run_in_bbs(self, *entries, tail=""):
        before = self.drive.listing()
        result = run_glypher(self.drive.dos("BBS"), list(entries), tail=tail)
        self.assertEqual(result.returncode, 0, result.stderr)
        # drv and where.ctl never outlast an orderly run.
        self.assertFalse(self.drive.exists("BBS/drv"))
        self.assertFalse(self.drive.exists("BBS/where.ctl"))
        return result, before

    def assertChangedOnly(self, before, path, offset, byte):
        after = self.drive.listing()
        expected = dict(before)
        data = bytearray(expected[path])
        data[offset] = byte[0]
        expected[path] = bytes(data)
        self.assertEqual(after, expected)


class NormalRuns(WindowsRunTestCase):
    def test_remoteaccess_and_proboard(self):
        ra = config_ra(name=b"The Board", sysop=b"Sysop Name", location=b"Somewhere", prompt=b"A")
        pro = config_pro(sysop=b"Pro Sysop", name=b"Pro Board", location=b"Elsewhere", prompt=b"B")
        cases = [
            ("RA", "CONFIG.RA", ra, RA_PROMPT_OFFSET, b"RemoteAccess",
             (b"The Board", b"Sysop Name", b"Somewhere"), b"A", b"B"),
            ("PROBOARD", "CONFIG.PRO", pro, PB_PROMPT_OFFSET, b"ProBoard",
             (b"Pro Board", b"Pro Sysop", b"Elsewhere"), b"B", b"C"),
        ]
        for variable, name, data, offset, mode, fields, old, new in cases:
            with self.subTest(package=mode):
                self.drive.write("BBS/glypher.ctl", CONTROL)
                self.drive.write(f"{variable}/{name}", data)
                result, before = self.run_in_bbs(f"{variable}={self.drive.dos(variable)}")
                self.assertEqual(result.stdout, screens.normal_run(mode, *fields, old, new))
                self.assertChangedOnly(before, f"{variable}/{name}", offset, new)

    def test_version_screen(self):
        result, before = self.run_in_bbs(tail=" /v")
        self.assertEqual(result.stdout, screens.VERSION_SCREEN)
        self.assertEqual(self.drive.listing(), before)

    def test_the_tail_ends_at_a_carriage_return_and_only_blanks_come_off_its_start(self):
        self.drive.write("BBS/glypher.ctl", CONTROL)
        for tail, screen in [("/V\rjunk", screens.VERSION_SCREEN), ("  /v", screens.VERSION_SCREEN),
                             ("\t/V", screens.ENVIRONMENT_NOT_SET), ("/V\t", screens.ENVIRONMENT_NOT_SET)]:
            with self.subTest(tail=tail):
                result, before = self.run_in_bbs(tail=tail)
                self.assertEqual(result.stdout, screen)
                self.assertEqual(self.drive.listing(), before)

    def test_names_are_bytes_of_the_dos_code_page(self):
        # Byte 129 is u with diaeresis in code page 437; the host keeps the name in UTF-8.
        self.drive.write("BBS/CTL\u00fc/glypher.ctl", CONTROL)
        self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"A"))
        result, before = self.run_in_bbs("GLYPHER=" + self.drive.dos("BBS\\CTL\x81"), "RA=" + self.drive.dos("RA"))
        self.assertIn(b" New character - B\r\n", result.stdout)
        self.assertChangedOnly(before, "RA/CONFIG.RA", RA_PROMPT_OFFSET, b"B")


class FailureScreens(WindowsRunTestCase):
    def test_each_failure_screen_leaves_the_files_as_they_were(self):
        self.drive.write("RA/CONFIG.RA", config_ra())
        # Directories without their configuration file.
        self.drive.mkdir("NORA")
        self.drive.mkdir("NOPRO")
        cases = [
            ("control file missing everywhere", False, ["RA=" + self.drive.dos("RA")], screens.MISSING_CONTROL_FILE),
            ("no RA= and no PROBOARD=", True, [], screens.ENVIRONMENT_NOT_SET),
            ("CONFIG.RA missing", True, ["RA=" + self.drive.dos("NORA")], screens.CONFIG_RA_MISSING),
            ("CONFIG.PRO missing", True, ["PROBOARD=" + self.drive.dos("NOPRO")], screens.CONFIG_PRO_MISSING),
        ]
        for what, with_control, entries, screen in cases:
            with self.subTest(what):
                if with_control:
                    self.drive.write("BBS/glypher.ctl", CONTROL)
                result, before = self.run_in_bbs(*entries)
                self.assertEqual(result.stdout, screen)
                after = self.drive.listing()
                # The presence check leaves an empty configuration file where there was none.
                for created in ("NORA/CONFIG.RA", "NOPRO/CONFIG.PRO"):
                    if created in after and created not in before:
                        self.assertEqual(after.pop(created), b"")
                self.assertEqual(after, before)


class ErrorReport(WindowsRunTestCase):
    def test_named_directory_that_does_not_exist(self):
        self.drive.write("RA/CONFIG.RA", config_ra())
        result, before = self.run_in_bbs("GLYPHER=" + self.drive.dos("NOPE"), "RA=" + self.drive.dos("RA"))
        self.assertTrue(result.stdout.startswith(screens.BANNER), result.stdout)
        self.assertRegex(result.stdout, re.escape(b"\r\nPath not found") + ERROR_ADDRESS)
        self.assertEqual(self.drive.listing(), before)

    def test_read_only_configuration_file(self):
        # The attribute is the layer's own rule, so this holds for root as well.
        self.drive.write("BBS/glypher.ctl", CONTROL)
        self.drive.write("RA/CONFIG.RA", config_ra())
        self.drive.make_read_only("RA/CONFIG.RA")
        result, before = self.run_in_bbs("RA=" + self.drive.dos("RA"))
        self.assertRegex(result.stdout, re.escape(b"\r\nPath/File access error") + ERROR_ADDRESS)
        self.assertEqual(self.drive.listing(), before)


class DriveSearch(WindowsRunTestCase):
    def setUp(self):
        super().setUp()
        self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"A"))
        self.drive.write("DEEP/ER/GLYPHER.CTL", b"CHARACTERS AZ\r\nCYCLE Y\r\n")

    def test_built_in_interpreter_finds_the_control_file(self):
        # Windows names its entry "ComSpec=": no "COMSPEC=" entry, so the built-in
        # interpreter serves.
        result, before = self.run_in_bbs("ComSpec=" + WINE_CMD, "RA=" + self.drive.dos("RA"))
        self.assertIn(b" New character - Z\r\n", result.stdout)
        self.assertChangedOnly(before, "RA/CONFIG.RA", RA_PROMPT_OFFSET, b"Z")

    def test_through_wine_cmd_ends_with_the_missing_control_file_screen(self):
        # wine's attrib takes no switch glued to its argument, so its search finds nothing.
        result, before = self.run_in_bbs("COMSPEC=" + WINE_CMD, "RA=" + self.drive.dos("RA"))
        self.assertEqual(result.stdout, screens.MISSING_CONTROL_FILE)
        self.assertEqual(self.drive.listing(), before)

    def test_built_in_search_enters_no_linked_directory(self):
        # A loop back to the root and a link off the drive: neither is walked.
        os.symlink(self.drive.root, self.drive.path("DEEP/LOOP"))
        os.symlink("/", self.drive.path("BBS/OFF"))
        self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"A"))
        result, before = self.run_in_bbs("RA=" + self.drive.dos("RA"))
        self.assertIn(b" New character - Z\r\n", result.stdout)
        self.assertChangedOnly(before, "RA/CONFIG.RA", RA_PROMPT_OFFSET, b"Z")


if __name__ == "__main__":
    unittest.main()
