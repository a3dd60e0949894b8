"""The exact byte stream of a normal run when standard output is redirected."""

import unittest

from bbs_files import config_ra
from glypher_harness import ScratchTestCase
from glypher_screens import BANNER, CLOSING_LINES, CRLF, character_report, information_block, normal_run


class NormalRunOutputTest(ScratchTestCase):
    def run_ra(self, name=b"The Board", sysop=b"A Sysop", location=b"A Town", prompt=ord("A")):
        self.scratch.write("RA/CONFIG.RA", config_ra(name, sysop, location, prompt))
        self.scratch.write("BBS/glypher.ctl", b"; prompts\r\nCHARACTERS ABC\r\nCYCLE Y\r\n")
        result = self.scratch.run(env=["RA=C:\\RA"], cwd="BBS")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        return result.stdout

    def test_normal_run_is_banner_information_report_and_closing_lines(self):
        self.assertEqual(self.run_ra(),
                         normal_run(b"RemoteAccess", b"The Board", b"A Sysop", b"A Town", b"A", b"B"))

    def test_a_value_too_long_for_its_row_starts_on_the_next_line(self):
        fits, too_long = b"F" * 65, b"L" * 66
        self.assertEqual(self.run_ra(name=fits),
                         normal_run(b"RemoteAccess", fits, b"A Sysop", b"A Town", b"A", b"B"))
        expected = (BANNER + b" Mode : RemoteAccess" + CRLF + CRLF
                    + b" Running on  : " + CRLF + too_long + CRLF
                    + b" Sysop       : A Sysop" + CRLF
                    + b" Location    : A Town" + CRLF + CRLF
                    + character_report(b"A", b"B") + CLOSING_LINES)
        self.assertEqual(self.run_ra(name=too_long), expected)

    def test_an_old_character_13_acts_as_a_line_end(self):
        expected = (BANNER + information_block(b"RemoteAccess", b"The Board", b"A Sysop", b"A Town")
                    + b" Old character - " + CRLF + CRLF
                    + b" New character - A" + CRLF + CLOSING_LINES)
        self.assertEqual(self.run_ra(prompt=13), expected)

    def test_zero_bytes_are_left_out_and_other_bytes_pass_unchanged(self):
        output = self.run_ra(name=b"A\x00B\x08\xb0", prompt=0)
        self.assertIn(b" Running on  : AB\x08\xb0" + CRLF, output)
        self.assertIn(b" Old character - " + CRLF, output)


if __name__ == "__main__":
    unittest.main()
