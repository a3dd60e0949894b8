"""The DOS program on a line of the BBS's own batch loop inside DOSBox: each pass of the
loop gives the next prompt character, as each caller would see it."""

import os
import unittest

import glypher_screens as screens
from bbs_files import RA_PROMPT_OFFSET, config_ra
from dosbox_session import DosboxTestCase

# The loop a sysop writes, with a copy of CONFIG.RA after each pass where the BBS would run.
LOOP = b"""@echo off
:loop
D:\\GLYPHER.EXE >>D:\\OUT\\LOG.TXT
if not exist D:\\OUT\\SEEN1.RA goto first
if not exist D:\\OUT\\SEEN2.RA goto second
copy C:\\RA\\CONFIG.RA D:\\OUT\\SEEN3.RA >NUL
goto end
:first
copy C:\\RA\\CONFIG.RA D:\\OUT\\SEEN1.RA >NUL
goto loop
:second
copy C:\\RA\\CONFIG.RA D:\\OUT\\SEEN2.RA >NUL
goto loop
:end
""".replace(b"\n", b"\r\n")


class BatchLoop(DosboxTestCase):
    def test_three_passes_give_the_next_character_each_time(self):
        session = self.new_session()
        bbs = session.drive("C")
        os.makedirs(os.path.join(bbs, "RA"))
        ra = config_ra(name=b"The Board", sysop=b"Sysop Name", location=b"Somewhere", prompt=b"A")
        with open(os.path.join(bbs, "RA", "CONFIG.RA"), "wb") as handle:
            handle.write(ra)
        with open(os.path.join(bbs, "glypher.ctl"), "wb") as handle:
            handle.write(b"CHARACTERS ABC\r\nCYCLE Y\r\n")
        with open(os.path.join(bbs, "BBS.BAT"), "wb") as handle:
            handle.write(LOOP)
        session.add("set RA=C:\\RA", "c:", "call BBS.BAT")
        log = session.run()
        seen = []
        for number in (1, 2, 3):
            path = session.out(f"SEEN{number}.RA")
            self.assertTrue(os.path.exists(path), log)
            with open(path, "rb") as handle:
                data = handle.read()
            self.assertEqual(len(data), len(ra))
            seen.append(data[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1])
        self.assertEqual(seen, [b"B", b"C", b"A"])
        fields = (b"RemoteAccess", b"The Board", b"Sysop Name", b"Somewhere")
        with open(session.out("LOG.TXT"), "rb") as handle:
            self.assertEqual(handle.read(), screens.normal_run(*fields, b"A", b"B")
                             + screens.normal_run(*fields, b"B", b"C") + screens.normal_run(*fields, b"C", b"A"))


if __name__ == "__main__":
    unittest.main()
