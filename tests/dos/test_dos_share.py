"""The prompt byte's lock through SHARE's function 5Ch inside DOSBox, which has no SHARE:
FAKESHR.COM (tests/dos/fakeshr.S) stands in for it, refusing a region locked already
and every read and write of a locked region through another file entry, and counts the
locks taken, released and still held, the locks it refused and the reads and writes it
denied. A denied read or write is a critical error (int 24h), as on a real PC with SHARE:
the run answers it itself, so the system's handler (the fake's stand-in for
COMMAND.COM's "Abort, Retry, Fail?") is never asked, and is the system's again after the
run. It can hold the prompt byte itself, as another program would, for a while or for
good."""

import os
import unittest

import glypher_screens as screens
from bbs_files import PB_PROMPT_OFFSET, RA_PROMPT_OFFSET, config_pro, config_ra
from dosbox_session import RUN_LETTERS, DosboxTestCase, listing, set_environment

CONTROL = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
# Each fixture: the environment entry's name, the configuration file, its bytes, the
# prompt byte's offset, the mode the screen shows.
FIXTURES = {
    "RemoteAccess": ("RA", "RA/CONFIG.RA", config_ra(name=b"The Board", sysop=b"Sysop Name",
                                                      location=b"Somewhere", prompt=b"A"),
                     RA_PROMPT_OFFSET, b"RemoteAccess"),
    "ProBoard": ("PROBOARD", "PB/CONFIG.PRO", config_pro(b"Sysop Name", b"The Board", b"Somewhere", prompt=b"A"),
                 PB_PROMPT_OFFSET, b"ProBoard"),
    # Too short for the prompt byte: the run ends with the report after taking the lock.
    "short": ("RA", "RA/CONFIG.RA", config_ra(name=b"The Board", size=100), RA_PROMPT_OFFSET, b"RemoteAccess"),
}
FOR_GOOD = 0
# A second: well within the two seconds a run waits for the lock, and longer than the
# run takes to reach it.
A_WHILE = 18

# (what, fixture, how long the other program holds the prompt byte, or None)
CASES = [
    ("a RemoteAccess run", "RemoteAccess", None),
    ("a ProBoard run", "ProBoard", None),
    ("a run that ends with the report after taking the lock lets go of it", "short", None),
    ("the byte held for a while: the run waits, then takes the lock", "RemoteAccess", A_WHILE),
    ("the byte held for good: the run waits, then the read fails at its critical error", "RemoteAccess", FOR_GOOD),
]
FIELDS = ("taken", "released", "held", "refused", "denied", "bad", "asked", "odd", "standin")
STATES = ("held", "standin")  # what the report gives as it stands, not counted


def counts(path):
    with open(path, "rb") as handle:
        words = handle.read().decode().split()
    return {name: int(value, 16) for name, value in zip(words[0::2], words[1::2])}


class ShareLocks(DosboxTestCase):
    tools = ("FAKESHR.COM",)

    def test_runs_under_share(self):
        session = self.new_session()
        letters = iter(RUN_LETTERS)
        runs = []

        def run(fixture, hold, fake):
            letter = next(letters)
            drive = session.drive(letter)
            package, path, data, offset, _ = FIXTURES[fixture]
            for relative, content in ((path, data), ("BBS/glypher.ctl", CONTROL)):
                os.makedirs(os.path.join(drive, os.path.dirname(relative)), exist_ok=True)
                with open(os.path.join(drive, relative), "wb") as handle:
                    handle.write(content)
            directory = path.split("/")[0]
            session.add(*set_environment([f"{package}={letter}:\\{directory}"]), f"{letter}:", "cd \\BBS")
            if hold is not None:
                session.add(f"D:\\FAKESHR.COM H {offset} {hold} {letter}:\\{path.replace('/', chr(92))}")
            session.add(f">D:\\OUT\\{letter}.TXT D:\\GLYPHER.EXE")
            if fake:
                session.add(f"D:\\FAKESHR.COM R D:\\OUT\\{letter}.LCK")
            runs.append(letter)
            return letter, drive, listing(drive)

        # The same runs without SHARE first: what each must give with it too.
        plain = {fixture: run(fixture, None, False) for fixture in FIXTURES}
        session.add("D:\\FAKESHR.COM I", "D:\\FAKESHR.COM R D:\\OUT\\START.LCK")
        shared = [(what, fixture, hold, run(fixture, hold, True)) for what, fixture, hold in CASES]
        log = session.run()

        def output(letter):
            with open(session.out(f"{letter}.TXT"), "rb") as handle:
                return handle.read()

        before = counts(session.out("START.LCK"))
        self.assertEqual(before, {**dict.fromkeys(FIELDS, 0), "standin": 1}, log)
        for what, fixture, hold, (letter, drive, files) in shared:
            with self.subTest(what):
                after = counts(session.out(f"{letter}.LCK"))
                seen = {name: after[name] if name in STATES else after[name] - before[name] for name in FIELDS}
                before = after
                # The run's critical errors answered by the run alone, and the system's
                # handler back after it.
                self.assertEqual((seen["asked"], seen["odd"], seen["standin"]), (0, 0, 1), seen)
                _, path, data, offset, mode = FIXTURES[fixture]
                plain_letter, plain_drive, _ = plain[fixture]
                if hold == FOR_GOOD:
                    # The run goes on without the lock after its wait, and SHARE denies it the
                    # byte: the read fails, its extended error is lock violation, and the
                    # report is that of a sharing violation; nothing changed.
                    self.assertEqual(screens.report_message(output(letter), screens.BANNER), b"Permission denied")
                    self.assertEqual(listing(drive), files)
                    self.assertEqual((seen["taken"], seen["released"], seen["held"], seen["bad"]), (0, 0, 0, 0), seen)
                    self.assertGreater(seen["refused"], 1, "the run did not try again")
                    self.assertGreater(seen["denied"], 0, seen)
                    continue
                self.assertEqual(output(letter), output(plain_letter))
                self.assertEqual(listing(drive), listing(plain_drive))
                if fixture == "short":
                    self.assertEqual(screens.report_message(output(letter)), b"Bad record number")
                    self.assertEqual(listing(drive), files)
                else:
                    self.assertEqual(output(letter), screens.normal_run(mode, b"The Board", b"Sysop Name",
                                                                        b"Somewhere", b"A", b"B"))
                    self.assertEqual(listing(drive)[path], data[:offset] + b"B" + data[offset + 1:])
                # One lock, let go of; every read and write of the byte through the lock.
                self.assertEqual({name: seen[name] for name in ("taken", "released", "held", "denied", "bad")},
                                 {"taken": 1, "released": 1, "held": 0, "denied": 0, "bad": 0}, seen)
                if hold is None:
                    self.assertEqual(seen["refused"], 0, seen)
                else:
                    self.assertGreater(seen["refused"], 0, "the other's lock was not met")


if __name__ == "__main__":
    unittest.main()
