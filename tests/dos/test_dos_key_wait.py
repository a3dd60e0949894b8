"""The error report's key wait inside DOSBox, which no one can type at: KEYFEED.COM
(tests/dos/keyfeed.S) types a key before the run and another some timer ticks later
(again as many ticks on, until a run was waiting for it), and tells how often it typed
the later key, whether a run was waiting in the BIOS keyboard when it came last, the
last key the BIOS gave, how many it gave and how many were left in the buffer. Each
run fails with the error report (RA= names no directory)."""

import os
import unittest

import glypher_screens as screens
from dosbox_session import DosboxTestCase, set_environment

CONTROL = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
KEY_A, KEY_B, KEY_UP = "1E41", "3042", "4800"
# Three seconds after the run starts: far past its start and the key wait's pause.
LATER = 54
# Three quarters of a second, as a person answers the report: past the short pause.
SOON = 14
# Twenty seconds: a key that only ends a run that wrongly waits, so that the session
# does not hang on it.
RESCUE = 364

# (what, redirection, key typed before the run, later key and its ticks, KEYFEED's report)
CASES = [
    ("on the console a key typed before the report is discarded; the later one ends the wait",
     "", KEY_A, (KEY_B, LATER), "put 0001 waiting 0001 read 3042 reads 0002 left 0000"),
    ("on the console an extended key ends the wait", "", None, (KEY_UP, LATER),
     "put 0001 waiting 0001 read 4800 reads 0001 left 0000"),
    # A pause timed by the DOS clock's hundredths lasted 20 timer ticks, and took this
    # key for one typed before the report.
    ("on the console a key a moment after the report ends the wait", "", None, (KEY_B, SOON),
     "put 0001 waiting 0001 read 3042 reads 0001 left 0000"),
    ("output redirected: no key wait, the key typed before stays", ">D:\\OUT\\{number}.TXT", KEY_A,
     (KEY_B, RESCUE), "put 0000 waiting 0000 read 0000 reads 0000 left 0001"),
    ("input from NUL: no key wait, the key typed before stays", "<NUL", KEY_A, (KEY_B, RESCUE),
     "put 0000 waiting 0000 read 0000 reads 0000 left 0001"),
]


class KeyWait(DosboxTestCase):
    tools = ("KEYFEED.COM",)

    def test_the_report_waits_only_on_the_console_and_only_for_a_key_after_the_pause(self):
        session = self.new_session()
        drive = session.drive("C")
        os.makedirs(os.path.join(drive, "BBS"))
        with open(os.path.join(drive, "BBS", "glypher.ctl"), "wb") as handle:
            handle.write(CONTROL)
        session.add(*set_environment(["RA=C:\\NOPE"]), "c:", "cd \\BBS")
        for number, (_, redirection, before, (later, ticks), _) in enumerate(CASES):
            if before:
                session.add(f"D:\\KEYFEED.COM N {before}")
            session.add(f"D:\\KEYFEED.COM L {ticks} {later}",
                        f"D:\\GLYPHER.EXE {redirection.format(number=number)}".rstrip(),
                        f"if errorlevel 1 md D:\\OUT\\BAD{number}",
                        f"D:\\KEYFEED.COM R D:\\OUT\\{number}.KEY")
            # What is left in the buffer does not reach the next case.
            session.add("D:\\KEYFEED.COM L 0 0000", "D:\\KEYFEED.COM E")
        log = session.run()
        for number, (what, redirection, _, _, report) in enumerate(CASES):
            with self.subTest(what):
                self.assertFalse(os.path.exists(session.out(f"BAD{number}")), "exit status not 0")
                path = session.out(f"{number}.KEY")
                self.assertTrue(os.path.exists(path), log)
                with open(path, "rb") as handle:
                    self.assertEqual(handle.read().decode().strip(), report)
                if redirection.startswith(">"):
                    with open(session.out(f"{number}.TXT"), "rb") as handle:
                        output = handle.read()
                    self.assertEqual(screens.report_message(output, screens.BANNER), b"Path not found", output)
                    self.assertNotIn(b"Hit any key", output)


if __name__ == "__main__":
    unittest.main()
