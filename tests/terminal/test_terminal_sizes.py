"""Terminals smaller and larger than 80x25: at 60x20 the screen comes as lines, at
100x30 as the positioned 80x25 screen. Either way every text can be read in order,
nothing stands over anything, and the shell's prompt comes after the screen."""

import os
import unittest

from bbs_files import config_pro
from glypher_harness import GLYPHER, ScratchTestCase
from glypher_screens import (ADVERTISEMENT, CLOSING_CONTACT, CREDIT, EMAIL, ERROR_REPORT_ROW, FIRST_CONTACT,
                             SECOND_CONTACT)
from tmux_screen import TmuxSession

PROMPT = "prompt$ "
KEY_WAIT_TEXT = "Hit any key to return to system"
GREEN = (2, 0)
YELLOW = (14, 0)
YELLOW_ON_RED = (14, 4)
SIZES = ((60, 20), (100, 30))

BANNER_TEXTS = ["  GLYPHER.EXE  V1.10" + CREDIT.decode().rstrip(), FIRST_CONTACT.decode().rstrip(),
                SECOND_CONTACT.decode().rstrip()]
INFORMATION_TEXTS = [" Mode : ProBoard", " Running on  : PB Board", " Sysop       : The Sysop",
                     " Location    : Somewhere"]


class TerminalSizeTestCase(ScratchTestCase):

    read_only = False

    def session(self, columns, rows):
        """A run in a pane of that size; each run of a test finds the prompt byte an A."""
        if self.scratch.exists("pb/CONFIG.PRO"):
            os.chmod(self.scratch.path("pb/CONFIG.PRO"), 0o644)
        self.scratch.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere"))
        if self.read_only:
            self.scratch.make_read_only("pb/CONFIG.PRO")
        env = [f"GLYPHER_DRIVE_C={self.scratch.root}", "PROBOARD=C:\\pb"]
        return TmuxSession(GLYPHER, env=env, cwd=self.scratch.path(), columns=columns, rows=rows,
                           prompt=PROMPT)

    def assertLinesInOrder(self, lines, texts):
        """Each text is a whole line of its own (trailing blanks aside), below the one
        before it, and the prompt begins the line after the last of them."""
        dump = "\n" + lines.dump()
        row = 0
        for text in texts:
            following = [r for r in range(row + 1, lines.rows + 1) if lines.text(r).rstrip() == text]
            self.assertTrue(following, f"{text!r} is not a line of its own below line {row}{dump}")
            row = following[0]
        prompt_rows = [r for r in range(1, lines.rows + 1) if lines.text(r).startswith(PROMPT)]
        self.assertTrue(prompt_rows, "no shell prompt" + dump)
        self.assertGreater(prompt_rows[0], row, "the prompt stands above the screen's text" + dump)
        return row


class NormalRunTest(TerminalSizeTestCase):

    def test_every_text_in_order_and_the_prompt_after_it(self):
        self.scratch.write("glypher.ctl", b"CHARACTERS ABC\r\nCYCLE Y\r\n")
        for columns, rows in SIZES:
            with self.subTest(size=f"{columns}x{rows}"), self.session(columns, rows) as session:
                self.assertEqual(session.wait_until_ended(), 0)
                lines = session.capture_lines()
                dump = "\n" + lines.dump()
                self.assertLinesInOrder(lines, BANNER_TEXTS + INFORMATION_TEXTS + [
                    " Old character - A", " New character - B", "Thank you for using GLYPHER.EXE",
                    ADVERTISEMENT.decode(), CLOSING_CONTACT.decode(), EMAIL.decode()])
                # The colours stay with the texts.
                banner = lines.find("GLYPHER.EXE")[0]
                self.assertEqual(lines.colours(banner, 1, len(BANNER_TEXTS[0])), {YELLOW_ON_RED}, dump)
                label = lines.find(" Running on  : ")[0]
                self.assertEqual(lines.colours(label, 1, 15), {GREEN}, dump)
                self.assertEqual(lines.colours(label, 16, 23), {YELLOW}, dump)


class FailureScreenTest(TerminalSizeTestCase):

    def test_the_missing_control_file_screen_after_a_drive_search(self):
        for columns, rows in SIZES:
            with self.subTest(size=f"{columns}x{rows}"), self.session(columns, rows) as session:
                self.assertEqual(session.wait_until_ended(), 0)
                lines = session.capture_lines()
                row = self.assertLinesInOrder(lines, [" GLYPHER.CTL FILE MISSING"])
                self.assertEqual(lines.colours(row, 1, 25), {YELLOW_ON_RED}, "\n" + lines.dump())


class ErrorReportTest(TerminalSizeTestCase):

    # A read-only CONFIG.PRO: the run fails at the write-back and waits for a key.
    read_only = True

    def test_the_report_and_the_key_wait_stand_below_the_screen(self):
        self.scratch.write("glypher.ctl", b"CHARACTERS ABC\r\nCYCLE Y\r\n")
        for columns, rows in SIZES:
            with self.subTest(size=f"{columns}x{rows}"), self.session(columns, rows) as session:
                session.wait_for_text(KEY_WAIT_TEXT)
                self.assertFalse(session.has_ended(), "the run did not wait for a key")
                # Ctrl-C answers the wait as any key does.
                self.assertTrue(session.answer_key_wait("C-c"), "the run did not end on Ctrl-C")
                self.assertEqual(session.wait_until_ended(), 0)
                before_mode, after_mode = session.terminal_modes()
                self.assertEqual(after_mode, before_mode)
                lines = session.capture_lines()
                dump = "\n" + lines.dump()
                row = self.assertLinesInOrder(lines, BANNER_TEXTS + INFORMATION_TEXTS + [KEY_WAIT_TEXT])
                report = [r for r in range(1, row) if lines.text(r).startswith("Path/File access error in module")]
                self.assertEqual(len(report), 1, dump)
                report_row = ERROR_REPORT_ROW.match(lines.text(report[0]).rstrip())
                self.assertIsNotNone(report_row, dump)
                self.assertEqual(report_row.group("message"), "Path/File access error", dump)
                self.assertGreater(report[0], lines.find(" Location    : ")[0], dump)


if __name__ == "__main__":
    unittest.main()
