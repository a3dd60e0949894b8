"""The Windows program in wine's console inside an 80x25 tmux pane: what a person
sees, cell by cell, and the error report's key wait."""

import os
import subprocess
import tempfile
import time
import unittest

import glypher_screens as screens
from bbs_files import config_pro
from tmux_screen import COLUMNS, ROWS, TmuxSession
from wine_harness import GLYPHER, WineTestCase, launch_command, windows_path

CONTROL = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
KEY_WAIT_TEXT = "Hit any key to return to system"
LINUX_HELP_LINE = "Help: see man glypher or the README"
PROMPT = "prompt$ "
# The Linux program, when it is built beside this one, draws the reference screens.
LINUX_GLYPHER = os.environ.get("GLYPHER_LINUX_BIN", "")


def seen_colours(cell):
    """A cell's colours with the terminal's default read as the console's white on
    black: wine's console leaves the default colours to the terminal."""
    return (7 if cell.fg is None else cell.fg, 0 if cell.bg is None else cell.bg)


def cells_of(screen):
    return [[(screen.cell(row, column).char, seen_colours(screen.cell(row, column)))
             for column in range(1, COLUMNS + 1)] for row in range(1, ROWS + 1)]


class ConsoleTestCase(WineTestCase):
    def setUp(self):
        super().setUp()
        self.requests = tempfile.mkdtemp(prefix="glypher-wine-request-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.requests])

    def session(self, entries, columns=COLUMNS, rows=ROWS, prompt=None, tail="", output_code_page=None):
        command = launch_command(windows_path(GLYPHER), self.drive.dos("BBS"), "glypher" + (" " + tail if tail else ""),
                                 entries, self.requests, output_code_page=output_code_page)
        wine_environment = [f"{name}={os.environ[name]}" for name in ("WINEPREFIX", "HOME", "WINEDEBUG")
                            if name in os.environ]
        return TmuxSession(command[0], args=command[1:], env=wine_environment + ["PATH=/usr/bin:/bin"],
                           cwd=self.drive.root, columns=columns, rows=rows, prompt=prompt)

    def linux_screen(self, files, entries):
        """The same run of the Linux program, in a scratch drive C: of its own."""
        scratch = tempfile.mkdtemp(prefix="glypher-linux-reference-")
        self.addCleanup(subprocess.run, ["rm", "-rf", scratch])
        for relative, data in files.items():
            full = os.path.join(scratch, relative)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as handle:
                handle.write(data)
        with TmuxSession(LINUX_GLYPHER, env=[f"GLYPHER_DRIVE_C={scratch}", *entries],
                         cwd=os.path.join(scratch, "BBS")) as session:
            self.assertEqual(session.wait_until_ended(), 0)
            return session.capture()

    def assertSameAsLinux(self, screen, files, linux_entries):
        if not LINUX_GLYPHER or not os.path.exists(LINUX_GLYPHER):
            return  # the checks of the test itself stand alone
        reference = self.linux_screen(files, linux_entries)
        expected = cells_of(reference)
        # The one line that differs on purpose: Windows has no man, so its help line
        # names the README.TXT of the zip.
        for row in expected:
            if "".join(char for char, _ in row).startswith(LINUX_HELP_LINE):
                row[:len(screens.EMAIL)] = [(chr(byte), colours) for byte, (_, colours)
                                            in zip(screens.EMAIL, row[:len(screens.EMAIL)])]
        self.assertEqual(cells_of(screen), expected,
                         "\nWindows:\n" + screen.dump() + "\nLinux:\n" + reference.dump())
        self.assertEqual(screen.cursor, reference.cursor)


class Screens(ConsoleTestCase):
    def test_normal_run_shows_every_cell_as_on_linux(self):
        files = {"BBS/glypher.ctl": CONTROL,
                 "pb/CONFIG.PRO": config_pro(b"The Sysop", b"\x01 Board \xb0\xc9\xcd\x7f", b"Somewhere")}
        for relative, data in files.items():
            self.drive.write(relative, data)
        with self.session(["PROBOARD=" + self.drive.dos("pb")]) as session:
            self.assertEqual(session.wait_until_ended(timeout=60), 0)
            screen = session.capture()
        dump = "\n" + screen.dump()
        self.assertEqual(screen.text(2, 1, 20), "  GLYPHER.EXE  V1.10", dump)
        # Bytes 1 to 31 and 127 show as their code page 437 glyphs.
        self.assertEqual(screen.text(9, 1, 27), " Running on  : \u263a Board \u2591\u2554\u2550\u2302", dump)
        self.assertEqual({seen_colours(screen.cell(9, c)) for c in range(1, 16)}, {(2, 0)}, dump)
        self.assertEqual({seen_colours(screen.cell(9, c)) for c in range(16, 28)}, {(14, 0)}, dump)
        self.assertEqual(screen.text(14, 1, 18), " New character - B", dump)
        self.assertEqual(screen.cursor, (22, 1), dump)
        self.assertSameAsLinux(screen, files, ["PROBOARD=C:\\pb"])

    def test_missing_control_file_screen_as_on_linux(self):
        files = {"BBS/keep.txt": b"x"}
        self.drive.write("BBS/keep.txt", b"x")
        with self.session(["PROBOARD=" + self.drive.dos("pb")]) as session:
            self.assertEqual(session.wait_until_ended(timeout=60), 0)
            screen = session.capture()
        dump = "\n" + screen.dump()
        self.assertIsNotNone(screen.find("GLYPHER.CTL FILE MISSING"), dump)
        self.assertSameAsLinux(screen, files, ["PROBOARD=C:\\pb"])


class CheckOnTheConsole(ConsoleTestCase):
    def test_the_check_shows_glyphs_whatever_the_console_code_page(self):
        # Under "chcp 65001" the bytes of code page 437 would be read as UTF-8: the
        # report shows its glyphs in every code page, as the screen does.
        self.drive.write("BBS/glypher.ctl", b"CHARACTERS \x10\xb0\xaf>\r\nCYCLE Y\r\n")
        self.drive.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere", prompt=b"\x10"))
        for code_page in (None, 65001, 1252):
            with self.subTest(code_page=code_page):
                with self.session(["PROBOARD=" + self.drive.dos("pb")], tail="--check", prompt=PROMPT,
                                  output_code_page=code_page) as session:
                    self.assertEqual(session.wait_until_ended(timeout=60), 0)
                    lines = session.capture_lines()
                dump = "\n" + lines.dump()
                self.assertIsNotNone(lines.find("List: \u25ba\u2591\u00bb>"), dump)
                self.assertIsNotNone(lines.find("Prompt character now: \u25ba (10)"), dump)


class SmallConsole(ConsoleTestCase):
    def test_a_console_smaller_than_80x25_gets_the_screen_as_coloured_lines(self):
        self.drive.write("BBS/glypher.ctl", CONTROL)
        self.drive.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere"))
        with self.session(["PROBOARD=" + self.drive.dos("pb")], columns=60, rows=20, prompt=PROMPT) as session:
            self.assertEqual(session.wait_until_ended(timeout=60), 0)
            lines = session.capture_lines()
        dump = "\n" + lines.dump()
        texts = ["  GLYPHER.EXE  V1.10" + screens.CREDIT.decode().rstrip(), " Mode : ProBoard",
                 " Running on  : PB Board", " Sysop       : The Sysop", " Location    : Somewhere",
                 " Old character - A", " New character - B", "Thank you for using GLYPHER.EXE",
                 screens.ADVERTISEMENT.decode(), screens.EMAIL.decode()]
        # Each text a whole line of its own, below the one before it (wine's console
        # wraps a longer one onto the next rows), and the prompt after them.
        row = 0
        for text in texts:
            wrapped = [text[start:start + 60] for start in range(0, len(text), 60)]
            below = [r for r in range(row + 1, lines.rows + 2 - len(wrapped))
                     if [lines.text(r + i).rstrip() for i in range(len(wrapped))] == wrapped]
            self.assertTrue(below, f"{text!r} is not a line of its own below line {row}{dump}")
            row = below[0] + len(wrapped) - 1
        self.assertTrue(any(lines.text(r).startswith(PROMPT) for r in range(row + 1, lines.rows + 1)), dump)
        banner = lines.find("GLYPHER.EXE")[0]
        self.assertEqual({seen_colours(lines.cell(banner, c)) for c in range(1, 21)}, {(14, 4)}, dump)
        label = lines.find(" Running on  : ")[0]
        self.assertEqual({seen_colours(lines.cell(label, c)) for c in range(1, 16)}, {(2, 0)}, dump)
        self.assertEqual({seen_colours(lines.cell(label, c)) for c in range(16, 24)}, {(14, 0)}, dump)


    def test_the_lines_are_out_before_the_key_wait(self):
        self.drive.write("BBS/glypher.ctl", CONTROL)
        self.drive.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere"))
        self.drive.make_read_only("pb/CONFIG.PRO")
        with self.session(["PROBOARD=" + self.drive.dos("pb")], columns=60, rows=20, prompt=PROMPT) as session:
            screen = session.wait_for_text(KEY_WAIT_TEXT, timeout=60)
            dump = "\n" + screen.dump()
            self.assertIsNotNone(screen.find(" Location    : Somewhere"), dump)
            self.assertIsNotNone(screen.find("Path/File access error in module GLYFX    at address "), dump)
            self.assertTrue(session.answer_key_wait("x"), "the run did not end on a key")
            self.assertEqual(session.wait_until_ended(timeout=30), 0)
            lines = session.capture_lines()
        rows = [lines.text(r).rstrip() for r in range(1, lines.rows + 1)]
        self.assertLess(rows.index(" Location    : Somewhere"), rows.index(KEY_WAIT_TEXT), "\n" + lines.dump())
        self.assertEqual(rows[-1], PROMPT.rstrip(), "\n" + lines.dump())


class KeyWait(ConsoleTestCase):
    def test_error_report_ends_on_one_key_and_echoes_nothing(self):
        self.drive.write("BBS/glypher.ctl", CONTROL)
        self.drive.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere"))
        self.drive.make_read_only("pb/CONFIG.PRO")
        with self.session(["PROBOARD=" + self.drive.dos("pb")]) as session:
            screen = session.wait_for_text(KEY_WAIT_TEXT, timeout=60)
            dump = "\n" + screen.dump()
            self.assertTrue(screen.text(14).startswith("Path/File access error in module GLYFX    at address "), dump)
            # A key typed at once falls in the pause and is dropped.
            session.send_keys("q", literal=True)
            time.sleep(1.0)
            self.assertFalse(session.has_ended(), "a key typed during the pause ended the wait")
            session.send_keys("x", literal=True)
            self.assertEqual(session.wait_until_ended(timeout=30), 0)
            after = session.capture()
        dump = "\n" + after.dump()
        self.assertEqual(after.text(16, 1, 31), KEY_WAIT_TEXT, dump)
        for row in range(1, ROWS + 1):
            self.assertNotIn("x", after.text(row).replace("xt", ""), f"row {row} shows the key{dump}")
            self.assertNotIn("q", after.text(row), f"row {row} shows the key{dump}")


if __name__ == "__main__":
    unittest.main()
