"""A control file saved as UTF-8 (or UTF-16) by today's editors: its list is read back
as the code page 437 bytes it spells, with or without a byte-order mark; a list written
for DOS reads exactly as it always did."""

import unittest

from bbs_files import RA_PROMPT_OFFSET, config_ra
from glypher_harness import ScratchTestCase


class Utf8ControlFileTest(ScratchTestCase):
    def walk(self, control_file, expected_walk):
        self.scratch.write("glypher.ctl", control_file)
        original = config_ra(b"Utf8 BBS", b"Sysop", b"Here", ord("?"))
        self.scratch.write("RA/CONFIG.RA", original)
        for run, new in enumerate(expected_walk):
            with self.subTest(run=run):
                result = self.scratch.run(env=["RA=C:\\RA"])
                self.assertEqual(result.returncode, 0)
                after = self.scratch.read("RA/CONFIG.RA")
                self.assertEqual(after[RA_PROMPT_OFFSET], new)
                self.assertEqual(after[:RA_PROMPT_OFFSET] + after[RA_PROMPT_OFFSET + 1:],
                                 original[:RA_PROMPT_OFFSET] + original[RA_PROMPT_OFFSET + 1:])
        self.assertEqual(self.scratch.read("glypher.ctl"), control_file)

    def test_lists_cycle_through_the_code_page_bytes_they_spell(self):
        utf8_pointers = "CHARACTERS »►\r\nCYCLE Y\r\n".encode("utf-8")
        cases = [
            ("utf-8", utf8_pointers, [0xAF, 0x10, 0xAF]),
            ("utf-8 with a byte-order mark", b"\xef\xbb\xbf" + utf8_pointers, [0xAF, 0x10, 0xAF]),
            ("utf-8 with lf line ends", "CHARACTERS »►\nCYCLE Y\n".encode("utf-8"), [0xAF, 0x10, 0xAF]),
            ("dos bytes", b"CHARACTERS \xaf\x10\r\nCYCLE Y\r\n", [0xAF, 0x10, 0xAF]),
            # Box corners whose two bytes happen to be valid UTF-8 for U+027B, which code
            # page 437 does not have: the list stays two DOS characters.
            ("dos bytes that read as utf-8 outside the code page", b"CHARACTERS \xc9\xbb\r\nCYCLE Y\r\n",
             [0xC9, 0xBB, 0xC9]),
            # A stray DOS byte after UTF-8 characters: not valid UTF-8, so read as DOS.
            ("invalid utf-8", b"CHARACTERS \xc2\xbb\xaf\r\nCYCLE Y\r\n", [0xC2, 0xBB, 0xAF, 0xC2]),
            # Notepad's "Unicode": UTF-16 with its byte-order mark, either byte order.
            ("utf-16 little-endian", "\ufeff; menu\r\nCHARACTERS »►\r\nCYCLE Y\r\n".encode("utf-16-le"),
             [0xAF, 0x10, 0xAF]),
            ("utf-16 big-endian", "\ufeffCHARACTERS »►\ncycle y\n".encode("utf-16-be"), [0xAF, 0x10, 0xAF]),
            ("utf-16 outside the basic plane", "\ufeffCHARACTERS A\U0001F600\r\nCYCLE Y\r\n".encode("utf-16-le"),
             [0x41, 0xF0, 0x9F, 0x98, 0x80, 0x41]),
        ]
        for name, control_file, walk in cases:
            with self.subTest(name):
                self.walk(control_file, walk)


if __name__ == "__main__":
    unittest.main()
