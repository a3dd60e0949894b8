"""The banner and the version screen as a person sees them in an 80x25 terminal."""

import unittest

from glypher_harness import GLYPHER, ScratchTestCase
from tmux_screen import TmuxSession

YELLOW_ON_RED = (14, 4)
WHITE_ON_BLACK = (7, 0)


class VersionScreenTest(ScratchTestCase):

    def run_version_screen(self, extra_env=(), term="tmux-256color"):
        env = [f"GLYPHER_DRIVE_C={self.scratch.root}", *extra_env]
        with TmuxSession(GLYPHER, ["/V"], env=env, cwd=self.scratch.path(), term=term) as session:
            status = session.wait_until_ended()
            return status, session.capture()

    def check_version_screen(self, status, screen):
        dump = "\n" + screen.dump()
        self.assertEqual(status, 0)
        for row in range(1, 6):
            self.assertEqual(screen.colours(row, 1, 56), {YELLOW_ON_RED}, f"banner row {row}{dump}")
            self.assertEqual(screen.colours(row, 57, 80), {WHITE_ON_BLACK}, f"beside the banner, row {row}{dump}")
            self.assertEqual(screen.text(row, 57, 80), " " * 24, dump)
        self.assertTrue(screen.text(2).startswith("  GLYPHER.EXE  V1.10"), dump)
        self.assertEqual(screen.text(1, 1, 56), " " * 56, dump)
        self.assertEqual(screen.text(5, 1, 56), " " * 56, dump)

        self.assertEqual(screen.text(6, 3, 14), "Version 1.10", dump)
        self.assertEqual(screen.colours(6, 3, 14), {YELLOW_ON_RED}, dump)
        self.assertEqual(screen.colours(6, 1, 2) | screen.colours(6, 15, 80), {WHITE_ON_BLACK}, dump)
        self.assertEqual(screen.text(6, 1, 2) + screen.text(6, 15, 80), " " * 68, dump)

        contact = screen.text(8, 3, 34)
        self.assertEqual(screen.colours(8, 3, 34), {YELLOW_ON_RED}, dump)
        self.assertNotEqual(contact[0], " ", dump)
        self.assertNotEqual(contact[-1], " ", dump)
        self.assertEqual(screen.colours(8, 1, 2) | screen.colours(8, 35, 80), {WHITE_ON_BLACK}, dump)

        for row in [7, *range(9, 26)]:
            self.assertEqual(screen.text(row), " " * 80, f"row {row}{dump}")
            self.assertEqual(screen.colours(row), {WHITE_ON_BLACK}, f"row {row}{dump}")
        self.assertFalse(any(cell.blink for row in screen.cells for cell in row), dump)
        self.assertEqual(screen.cursor, (18, 1), dump)

    def test_version_screen(self):
        cases = [
            ("16 colours", (), "tmux-256color"),
            ("TERM=screen", (), "screen"),
            ("truecolor", ("COLORTERM=truecolor",), "tmux-256color"),
        ]
        for name, extra_env, term in cases:
            with self.subTest(name):
                self.check_version_screen(*self.run_version_screen(extra_env, term))


if __name__ == "__main__":
    unittest.main()
