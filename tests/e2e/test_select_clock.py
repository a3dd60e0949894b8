"""Clock mode: the new character is one of the first nine of the list, picked by
the clock, whatever the old one was; an empty list gives a blank at once."""

import time
import unittest

from bbs_files import RA_PROMPT_OFFSET, config_ra
from glypher_harness import ScratchTestCase

TWELVE = b"ABCDEFGHIJKL"


class ClockModeTest(ScratchTestCase):
    def run_once(self):
        result = self.scratch.run(env=["RA=C:\\RA"], timeout=30)
        self.assertEqual(result.returncode, 0)
        after = self.scratch.read("RA/CONFIG.RA")
        self.assertEqual(after[:RA_PROMPT_OFFSET], self.original[:RA_PROMPT_OFFSET])
        self.assertEqual(after[RA_PROMPT_OFFSET + 1:], self.original[RA_PROMPT_OFFSET + 1:])
        return after[RA_PROMPT_OFFSET]

    def start(self, control_file):
        self.scratch.write("glypher.ctl", control_file)
        self.original = config_ra(b"Clock Test BBS", b"Test Sysop", b"Test location", ord("#"))
        self.scratch.write("RA/CONFIG.RA", self.original)

    def test_only_the_first_nine_of_twelve_are_picked(self):
        self.start(b"CHARACTERS " + TWELVE + b"\r\nCYCLE N\r\n")
        seen = set()
        for run in range(200):
            new = self.run_once()
            self.assertIn(new, TWELVE[:9], f"run {run}")
            seen.add(new)
            if len(seen) >= 3 and run >= 30:
                break
            time.sleep(0.003)
        # The runs are spread over many hundredths of a second: the clock varies.
        self.assertGreaterEqual(len(seen), 3)

    def test_a_short_list_waits_for_a_digit_in_range(self):
        # No CYCLE line at all is clock mode too.
        self.start(b"CHARACTERS PQR\r\n")
        for run in range(10):
            self.assertIn(self.run_once(), b"PQR", f"run {run}")

    def test_an_empty_list_gives_a_blank(self):
        self.start(b"CHARACTERS \r\nCYCLE N\r\n")
        self.assertEqual(self.run_once(), ord(" "))


if __name__ == "__main__":
    unittest.main()
