"""The Windows program under wine, started with an exact environment block: what only
Windows has (names in the OEM code page, the system's own command interpreter, links
on a wine drive), with the exact redirected output and the bytes of every file
afterwards. The cases that Linux shares are in tests/lib/shared_cases.py."""

import os
import re
import shutil
import subprocess
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

import glypher_screens as screens
from bbs_files import PB_PROMPT_OFFSET, RA_PROMPT_OFFSET, config_pro, config_ra
from wine_harness import WINE, WineTestCase, run_glypher, windows_path

CONTROL = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
WINE_CMD = "C:\\windows\\system32\\cmd.exe"
BYTE_HOLDER = os.environ.get("GLYPHER_BYTE_HOLDER", "")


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


class Names(WindowsRunTestCase):
    def test_names_are_bytes_of_the_dos_code_page(self):
        # Byte 129 is u with diaeresis in code page 437; the host keeps the name in UTF-8.
        self.drive.write("BBS/CTL\u00fc/glypher.ctl", b"CHARACTERS \x81\x82\r\nCYCLE Y\r\n")
        self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"\x81"))
        result, before = self.run_in_bbs(b"GLYPHER=" + self.drive.dos("BBS\\CTL").encode() + b"\x81",
                                         "RA=" + self.drive.dos("RA"))
        self.assertIn(b" New character - \x82\r\n", result.stdout)
        self.assertChangedOnly(before, "RA/CONFIG.RA", RA_PROMPT_OFFSET, b"\x82")

    def test_environment_values_with_accents_and_blanks_name_their_directories(self):
        # Windows keeps the environment in Unicode: the value is the sysop's text, whose
        # letters the file calls take in the console's code page, not the ANSI one.
        self.drive.write("Caf\u00e9 BBS/CTL \u00fc/glypher.ctl", CONTROL)
        self.drive.write("Caf\u00e9 BBS/R\u00fc A/CONFIG.RA", config_ra(prompt=b"A"))
        for names in (("GLYPHER=", "RA="), ("glypher=", "Ra=")):
            with self.subTest(names=names):
                result, before = self.run_in_bbs(names[0] + self.drive.dos("Caf\u00e9 BBS\\CTL \u00fc"),
                                                 names[1] + self.drive.dos("Caf\u00e9 BBS\\R\u00fc A"))
                self.assertIn(b" New character - B\r\n", result.stdout)
                self.assertChangedOnly(before, "Caf\u00e9 BBS/R\u00fc A/CONFIG.RA", RA_PROMPT_OFFSET, b"B")
                self.drive.write("Caf\u00e9 BBS/R\u00fc A/CONFIG.RA", config_ra(prompt=b"A"))

    def test_proboard_directory_with_an_accent(self):
        self.drive.write("BBS/glypher.ctl", CONTROL)
        self.drive.write("Pro \u00e9/CONFIG.PRO", config_pro(b"Sysop", b"Board", b"Here", prompt=b"B"))
        result, before = self.run_in_bbs("PROBOARD=" + self.drive.dos("Pro \u00e9"))
        self.assertIn(b" New character - C\r\n", result.stdout)
        self.assertChangedOnly(before, "Pro \u00e9/CONFIG.PRO", PB_PROMPT_OFFSET, b"C")


    def test_an_interpreter_in_a_directory_with_an_accent_and_a_blank_starts(self):
        # wine's cmd, copied there, runs the search (and its attrib finds nothing); an
        # interpreter that could not be started would end with the error report.
        self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"A"))
        os.makedirs(self.drive.path("Caf\u00e9 \u00fc"))
        shutil.copy(os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32", "cmd.exe"),
                    self.drive.path("Caf\u00e9 \u00fc/shell.exe"))
        result, _ = self.run_in_bbs("COMSPEC=" + self.drive.dos("Caf\u00e9 \u00fc\\shell.exe"),
                                    "RA=" + self.drive.dos("RA"))
        self.assertEqual(result.stdout, screens.MISSING_CONTROL_FILE)


class TextLines(WindowsRunTestCase):
    def test_help_and_check_end_their_lines_with_cr_lf(self):
        # Windows' text ends its lines with CR LF (Notepad before Windows 10 showed LF
        # alone as one long line); the screens' bytes keep their own.
        self.drive.write("BBS/glypher.ctl", CONTROL)
        self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"A"))
        for tail in ("/?", "-h", "--check"):
            with self.subTest(tail=tail):
                result = run_glypher(self.drive.dos("BBS"), ["RA=" + self.drive.dos("RA")], tail=tail)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertGreater(result.stdout.count(b"\r\n"), 3, result.stdout)
                self.assertTrue(result.stdout.endswith(b"\r\n"), result.stdout)
                self.assertNotIn(b"\r\r", result.stdout)
                self.assertIsNone(re.search(b"(?<!\r)\n", result.stdout), result.stdout)


class DriveSearch(WindowsRunTestCase):
    def setUp(self):
        super().setUp()
        self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"A"))
        self.drive.write("DEEP/ER/GLYPHER.CTL", b"CHARACTERS AZ\r\nCYCLE Y\r\n")

    def test_windows_own_comspec_entry_leaves_the_search_to_the_built_in_interpreter(self):
        # Windows always sets ComSpec=; only an entry written exactly COMSPEC= names
        # the interpreter, so this search is the built-in one and finds the file.
        for entry in ("ComSpec=" + WINE_CMD, "comspec=" + WINE_CMD):
            with self.subTest(entry=entry):
                result, before = self.run_in_bbs(entry, "RA=" + self.drive.dos("RA"))
                self.assertIn(b" New character - Z\r\n", result.stdout)
                self.assertChangedOnly(before, "RA/CONFIG.RA", RA_PROMPT_OFFSET, b"Z")
                self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"A"))

    def test_through_wine_cmd_ends_with_the_missing_control_file_screen(self):
        # wine's attrib takes no switch glued to its argument, so a search through
        # its cmd finds nothing.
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


class RunsAtOnce(WindowsRunTestCase):
    def test_copies_at_once_lose_no_step_of_the_cycle(self):
        # Each copy locks the prompt byte (LockFileEx) from its read to its write-back,
        # and reads and writes through that lock: seven characters, eight copies a round,
        # so a lost step shows in the byte the round leaves.
        cycle = b"ABCDEFG"
        copies, rounds = 8, 3
        self.drive.write("BBS/glypher.ctl", b"CHARACTERS " + cycle + b"\r\nCYCLE Y\r\n")
        original = config_ra(prompt=b"A")
        self.drive.write("RA/CONFIG.RA", original)
        entries = ["RA=" + self.drive.dos("RA")]
        at = 0
        with ThreadPoolExecutor(copies) as pool:
            for round_number in range(rounds):
                results = list(pool.map(lambda _: run_glypher(self.drive.dos("BBS"), entries), range(copies)))
                for result in results:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn(b" New character - ", result.stdout)
                at = (at + copies) % len(cycle)
                after = self.drive.read("RA/CONFIG.RA")
                self.assertEqual(after[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1], cycle[at:at + 1], f"round {round_number}")
                self.assertEqual(after[:RA_PROMPT_OFFSET] + after[RA_PROMPT_OFFSET + 1:],
                                 original[:RA_PROMPT_OFFSET] + original[RA_PROMPT_OFFSET + 1:])


class PromptByteHeldElsewhere(WindowsRunTestCase):
    """Another program holds the prompt byte locked (LockFileEx), as another run would
    for a moment, or a stuck program for good."""

    def setUp(self):
        super().setUp()
        if not BYTE_HOLDER or not os.path.exists(BYTE_HOLDER):
            self.fail("GLYPHER_BYTE_HOLDER must name the byte holder of the Windows build")
        self.drive.write("BBS/glypher.ctl", CONTROL)
        self.drive.write("RA/CONFIG.RA", config_ra(prompt=b"A"))

    def run_while_held(self, milliseconds):
        """Runs glypher once the holder holds the byte for the milliseconds; gives its
        result, the drive before it and the seconds from the hold to its end."""
        holder = subprocess.Popen([WINE, BYTE_HOLDER, windows_path(self.drive.path("RA/CONFIG.RA")),
                                   str(RA_PROMPT_OFFSET), str(milliseconds)],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait, 60)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.kill)  # a lock held for good goes with its holder
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        held = time.monotonic()
        result, before = self.run_in_bbs("RA=" + self.drive.dos("RA"))
        return result, before, time.monotonic() - held

    def test_a_byte_held_for_a_moment_is_waited_for(self):
        # The run cannot be over before the holder lets go, 1.5 s after it holds the byte.
        result, before, seconds = self.run_while_held(1500)
        self.assertGreaterEqual(seconds, 1.5)
        self.assertIn(b" New character - B\r\n", result.stdout)
        self.assertChangedOnly(before, "RA/CONFIG.RA", RA_PROMPT_OFFSET, b"B")

    def test_a_byte_held_for_good_is_waited_for_two_seconds_and_then_the_run_goes_on(self):
        # A lock held past the wait is a stuck program's: the run goes on without the
        # lock. Windows itself then refuses the locked byte to every other handle and
        # the run ends with "Permission denied"; wine does not hold byte locks against
        # reads and writes, so there the run writes its byte, and nothing else.
        result, before, seconds = self.run_while_held(10000)
        self.assertGreaterEqual(seconds, 2.0)
        self.assertIn(b" New character - B\r\n", result.stdout)
        self.assertChangedOnly(before, "RA/CONFIG.RA", RA_PROMPT_OFFSET, b"B")


if __name__ == "__main__":
    unittest.main()
