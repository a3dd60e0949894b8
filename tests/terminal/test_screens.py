"""Every screen of a run as a person sees it in an 80x25 terminal: the normal
screen row by row, and the four failure screens over the whole screen."""

import unittest

from bbs_files import config_ra
from glypher_harness import GLYPHER, ScratchTestCase
from glypher_screens import ADVERTISEMENT, CLOSING_CONTACT, CREDIT, EMAIL, FIRST_CONTACT, SECOND_CONTACT
from tmux_screen import TmuxSession

WHITE = (7, 0)
YELLOW_ON_RED = (14, 4)
GREEN = (2, 0)
YELLOW = (14, 0)


class ScreenTestCase(ScratchTestCase):
    def run_in_terminal(self, env, cwd=""):
        env = [f"GLYPHER_DRIVE_C={self.scratch.root}", *env]
        with TmuxSession(GLYPHER, env=env, cwd=self.scratch.path(cwd)) as session:
            self.assertEqual(session.wait_until_ended(), 0)
            return session.capture()

    def assertRow(self, screen, row, spans):
        """spans: (first column, text, colours) in order; every other cell of the row is a
        white-on-black blank."""
        dump = "\n" + screen.dump()
        column = 1
        for first, text, colours in spans:
            if first > column:
                self.assertEqual(screen.text(row, column, first - 1), " " * (first - column), f"row {row}{dump}")
                self.assertEqual(screen.colours(row, column, first - 1), {WHITE}, f"row {row}{dump}")
            last = first + len(text) - 1
            self.assertEqual(screen.text(row, first, last), text, f"row {row}{dump}")
            self.assertEqual(screen.colours(row, first, last), {colours}, f"row {row}{dump}")
            column = last + 1
        if column <= 80:
            self.assertEqual(screen.text(row, column, 80), " " * (81 - column), f"row {row}{dump}")
            self.assertEqual(screen.colours(row, column, 80), {WHITE}, f"row {row}{dump}")


class NormalScreenTest(ScreenTestCase):
    def test_every_row_of_a_normal_run(self):
        self.scratch.write("RA/CONFIG.RA", config_ra(b"The Board", b"A Sysop", b"A Town", ord(">")))
        self.scratch.write("BBS/glypher.ctl", b"CHARACTERS >:]}!\r\nCYCLE Y\r\n")
        screen = self.run_in_terminal(["RA=C:\\RA"], cwd="BBS")
        banner_row = " " * 56
        rows = {
            1: [(1, banner_row, YELLOW_ON_RED)],
            2: [(1, "  GLYPHER.EXE  V1.10" + CREDIT.decode(), YELLOW_ON_RED)],
            3: [(1, FIRST_CONTACT.decode(), YELLOW_ON_RED)],
            4: [(1, SECOND_CONTACT.decode(), YELLOW_ON_RED)],
            5: [(1, banner_row, YELLOW_ON_RED)],
            7: [(1, " Mode : ", GREEN), (9, "RemoteAccess", YELLOW)],
            9: [(1, " Running on  : ", GREEN), (16, "The Board", YELLOW)],
            10: [(1, " Sysop       : ", GREEN), (16, "A Sysop", YELLOW)],
            11: [(1, " Location    : ", GREEN), (16, "A Town", YELLOW)],
            13: [(1, " Old character - ", GREEN), (18, ">", YELLOW)],
            14: [(1, " New character - ", GREEN), (18, ":", YELLOW)],
            16: [(1, "Thank you for using GLYPHER.EXE", WHITE)],
            17: [(1, ADVERTISEMENT.decode(), WHITE)],
            19: [(1, CLOSING_CONTACT.decode(), WHITE)],
            20: [(1, EMAIL.decode(), WHITE)],
        }
        for row in range(1, 26):
            with self.subTest(row=row):
                self.assertRow(screen, row, rows.get(row, []))
        self.assertEqual(screen.cursor, (22, 1), screen.dump())


class FailureScreenTest(ScreenTestCase):
    def assertFailureScreen(self, screen, row, column, text, cursor):
        dump = "\n" + screen.dump()
        for r in range(1, 26):
            self.assertEqual(screen.colours(r), {YELLOW_ON_RED}, f"row {r}{dump}")
            expected = " " * 80
            if r == row:
                expected = " " * (column - 1) + text + " " * (81 - column - len(text))
            self.assertEqual(screen.text(r), expected, f"row {r}{dump}")
        self.assertEqual(screen.cursor, cursor, dump)

    def test_missing_control_file(self):
        self.scratch.mkdir("BBS")
        screen = self.run_in_terminal([], cwd="BBS")
        self.assertFailureScreen(screen, 5, 2, "GLYPHER.CTL FILE MISSING", (8, 1))

    def test_environment_not_set(self):
        self.scratch.write("glypher.ctl", b"CHARACTERS AB\r\n")
        screen = self.run_in_terminal([])
        self.assertFailureScreen(screen, 5, 2, "RA or PROBOARD enviroment not set in AUTOEXEC.BAT file", (10, 1))

    def test_config_files_missing(self):
        self.scratch.write("glypher.ctl", b"CHARACTERS AB\r\n")
        self.scratch.mkdir("RA")
        self.scratch.mkdir("PB")
        for env, text in ((["RA=C:\\RA"], " CONFIG.RA file missing!!!"),
                          (["PROBOARD=C:\\PB"], " CONFIG.PRO file missing!!!")):
            with self.subTest(text=text):
                screen = self.run_in_terminal(env)
                self.assertFailureScreen(screen, 2, 1, text, (4, 1))


if __name__ == "__main__":
    unittest.main()
