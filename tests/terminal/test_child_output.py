"""What a command interpreter writes to the console during the drive search, seen in an
80x25 terminal: glypher captures it and draws it into its own screen, where it stays
among the program's texts."""

import os
import unittest

from bbs_files import config_pro
from glypher_harness import GLYPHER, ScratchTestCase
from tmux_screen import TmuxSession

WHITE_ON_BLACK = (7, 0)

# Stands in for COMMAND.COM: says what it does on standard output and standard error
# (a code page 437 byte among them), and leaves the answers of "cd" and "attrib" in the
# files that their redirections name.
INTERPRETER = rb"""#!/bin/sh
case "$2" in
cd*)
    printf 'Interpreter: cd\r\n'
    printf 'C:\\BBS\r\n' > drv ;;
attrib*)
    printf 'Interpreter: attrib \260\r\n' >&2
    printf '  A          C:\\CTL\\GLYPHER.CTL\r\n' > where.ctl ;;
esac
"""


class ChildOutputTest(ScratchTestCase):

    def test_interpreter_output_stands_between_the_banner_and_the_information_block(self):
        self.scratch.write("bin/shell", INTERPRETER, mode=0o755)
        self.scratch.write("CTL/GLYPHER.CTL", b"CHARACTERS ABC\r\nCYCLE Y\r\n")
        self.scratch.write("pb/CONFIG.PRO", config_pro(b"The Sysop", b"PB Board", b"Somewhere"))
        self.scratch.mkdir("BBS")
        env = [f"GLYPHER_DRIVE_C={self.scratch.root}", "COMSPEC=C:\\bin\\shell", "PROBOARD=C:\\pb"]
        with TmuxSession(GLYPHER, env=env, cwd=self.scratch.path("BBS")) as session:
            self.assertEqual(session.wait_until_ended(), 0)
            screen = session.capture()
        dump = "\n" + screen.dump()
        # The banner fills rows 1 to 6; the information block follows the captured lines
        # instead of being written over them.
        self.assertEqual(screen.text(7), "Interpreter: cd".ljust(80), dump)
        self.assertEqual(screen.text(8), "Interpreter: attrib \u2591".ljust(80), dump)
        self.assertEqual(screen.colours(7) | screen.colours(8), {WHITE_ON_BLACK}, dump)
        self.assertEqual(screen.text(9, 1, 16), " Mode : ProBoard", dump)
        self.assertEqual(screen.text(11, 1, 23), " Running on  : PB Board", dump)
        self.assertFalse(os.path.exists(self.scratch.path("BBS/drv")))
        self.assertFalse(os.path.exists(self.scratch.path("BBS/where.ctl")))


if __name__ == "__main__":
    unittest.main()
