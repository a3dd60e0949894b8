"""A normal run and the error report with its key wait, as seen in an 80x25 terminal."""

import unittest

from bbs_files import config_pro
from glypher_harness import GLYPHER, ScratchTestCase
from glypher_screens import CLOSING_CONTACT, EMAIL, ERROR_REPORT_ROW
from tmux_screen import TmuxSession

WHITE_ON_BLACK = (7, 0)
GREEN_ON_BLACK = (2, 0)
YELLOW_ON_BLACK = (14, 0)
KEY_WAIT_TEXT = "Hit any key to return to system"


class RunScreenTestCase(ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.scratch.write("glypher.ctl", b"CHARACTERS ABC\r\nCYCLE Y\r\n")

    def session(self):
        env = [f"GLYPHER_DRIVE_C={self.scratch.root}", "PROBOARD=C:\\pb"]
        return TmuxSession(GLYPHER, env=env, cwd=self.scratch.path())


class NormalRunTest(RunScreenTestCase):

    def test_code_page_437_glyphs_in_the_information_block(self):
        self.scratch.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"\x01 Board \xb0\xc9\xcd\x7f", b"Somewhere"))
        with self.session() as session:
            self.assertEqual(session.wait_until_ended(), 0)
            screen = session.capture()
        dump = "\n" + screen.dump()
        self.assertEqual(screen.text(9, 1, 27), " Running on  : \u263a Board \u2591\u2554\u2550\u2302", dump)
        self.assertEqual(screen.colours(9, 1, 15), {GREEN_ON_BLACK}, dump)
        self.assertEqual(screen.colours(9, 16, 27), {YELLOW_ON_BLACK}, dump)
        self.assertEqual(screen.colours(9, 28, 80), {WHITE_ON_BLACK}, "the rest of the row is as cleared" + dump)
        self.assertEqual(screen.text(13, 1, 18), " Old character - A", dump)
        self.assertEqual(screen.text(14, 1, 18), " New character - B", dump)
        self.assertEqual(screen.cursor, (22, 1), dump)

    def test_scrolling_moves_rows_1_to_24_only(self):
        # Each byte 10 in the name is a line end: the closing lines scroll the window by 8 rows.
        self.scratch.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"Top" + b"\n" * 10 + b"Bottom", b"Somewhere"))
        with self.session() as session:
            self.assertEqual(session.wait_until_ended(), 0)
            screen = session.capture()
        dump = "\n" + screen.dump()
        self.assertEqual(screen.text(1, 1, 18), " Running on  : Top", dump)
        self.assertEqual(screen.text(11, 1, 6), "Bottom", dump)
        self.assertEqual(screen.text(12, 1, 24), " Sysop       : The Sysop", dump)
        self.assertEqual(screen.text(21, 1, 60), CLOSING_CONTACT.decode(), dump)
        self.assertEqual(screen.text(22, 1, 35), EMAIL.decode(), dump)
        self.assertEqual(screen.colours(22), {WHITE_ON_BLACK}, dump)
        for row in (23, 24, 25):
            self.assertEqual(screen.text(row), " " * 80, f"row {row}{dump}")
            self.assertEqual(screen.colours(row), {WHITE_ON_BLACK}, f"row {row}{dump}")
        self.assertEqual(screen.cursor, (24, 1), dump)


class ErrorReportTest(RunScreenTestCase):

    def setUp(self):
        super().setUp()
        # A read-only CONFIG.PRO, in place before the session starts the program: the
        # run fails at the write-back and waits for a key.
        self.scratch.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere"))
        self.scratch.make_read_only("pb/CONFIG.PRO")

    def test_report_stands_below_the_information_block_and_waits_for_one_key(self):
        with self.session() as session:
            screen = session.wait_for_text(KEY_WAIT_TEXT)
            dump = "\n" + screen.dump()
            report_row = ERROR_REPORT_ROW.match(screen.text(14).rstrip())
            self.assertIsNotNone(report_row, dump)
            self.assertEqual(report_row.group("message"), "Path/File access error", dump)
            # The report takes the colours its cells already have: white on black here.
            self.assertEqual(screen.colours(14), {WHITE_ON_BLACK}, dump)
            self.assertEqual(screen.text(15), " " * 80, dump)
            self.assertEqual(screen.text(16, 1, 31), KEY_WAIT_TEXT, dump)
            self.assertEqual(screen.cursor, (16, 32), dump)
            self.assertEqual(screen.text(11, 1, 24), " Location    : Somewhere", dump)

            self.assertFalse(session.has_ended(), "the run did not wait for a key")
            self.assertTrue(session.answer_key_wait("Up"), "the run did not end on a key")
            self.assertEqual(session.wait_until_ended(), 0)
            after = session.capture()
            before_mode, after_mode = session.terminal_modes()
        dump = "\n" + after.dump()
        self.assertEqual([after.text(row) for row in range(1, 26)],
                         [screen.text(row) for row in range(1, 26)], "the key was echoed" + dump)
        self.assertEqual(after.cursor, (17, 1), dump)
        self.assertEqual(after_mode, before_mode)

    def test_ctrl_c_at_the_key_wait_is_the_key(self):
        with self.session() as session:
            session.wait_for_text(KEY_WAIT_TEXT)
            self.assertTrue(session.answer_key_wait("C-c"), "the run did not end on Ctrl-C")
            status = session.wait_until_ended()
            before_mode, after_mode = session.terminal_modes()
        self.assertEqual(status, 0, "Ctrl-C ends the run as any key does")
        self.assertEqual(after_mode, before_mode)


if __name__ == "__main__":
    unittest.main()
