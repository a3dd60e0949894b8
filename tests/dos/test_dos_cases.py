"""The cases shared with the Linux and Windows programs (tests/lib/shared_cases.py), run
by the DOS program inside DOSBox: the same redirected output, the same files after,
several cases to one DOSBox start, each on a drive of its own."""

import os
import unittest

import glypher_screens as screens
from bbs_files import config_ra
from dosbox_session import RUN_LETTERS, DosboxTestCase, listing, set_environment
from shared_cases import CASES, Outcome, Report

# What DOS cannot express, by the case's name.
NOT_ON_DOS = {
    "the last of two PROBOARD= entries counts": "DOS's SET keeps one entry of a name",
    "RA= with no value": "DOS's SET with no value removes the entry",
    "names in lower case": "DOS's SET writes names in capitals",
    "GLYPHER= in mixed case": "DOS's SET writes names in capitals",
    "RAX=, ra= and proboard= name no package": "DOS's SET writes names in capitals",
    "the tail ends at a carriage return": "a command line cannot hold a carriage return",
    "a tab before /V is no blank": "DOSBox's command line turns a tab into a blank",
    "a blank after /V": "DOSBox's command line drops the blanks that end it",
    "an empty glypher.ctl is deleted without its GLYPHER.CTL twin, which the search finds":
        "a DOS drive holds no two names that differ in case only",
    "a read-only control file": "DOSBox has no ATTRIB +R and, as root, writes any host file",
    "a read-only control file found by the search": "DOSBox has no ATTRIB +R and, as root, writes any host file",
    "a read-only CONFIG.RA, refused by the presence check": "DOSBox has no ATTRIB +R and, as root, writes any host file",
    "a read-only CONFIG.PRO is shown, then refused at the write-back":
        "DOSBox has no ATTRIB +R and, as root, writes any host file",
    "255 environment entries": "DOSBox's environment has room for about 1 KB: 88 such entries",
}

# DOSBox's ATTRIB lists nothing, so a drive search there finds no control file.
FOUND_NOTHING = Outcome(screens.MISSING_CONTROL_FILE)
ON_DOSBOX = {
    "GLYPHER= names a directory without the file: the drive is searched": FOUND_NOTHING,
    "the search skips GLYPHER1.CTL, deletes an empty match and takes the next": FOUND_NOTHING,
    "an empty control file in the current directory is deleted before the search":
        Outcome(screens.MISSING_CONTROL_FILE, deleted=("BBS/glypher.ctl",)),
}


class DosDrive:
    """A run's drive: the shared table's fixtures written below its host directory."""

    def __init__(self, letter, path):
        self.letter = letter
        self.path = path

    def write(self, relative, data):
        full = os.path.join(self.path, *relative.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as handle:
            handle.write(data)

    def mkdir(self, relative):
        os.makedirs(os.path.join(self.path, *relative.split("/")), exist_ok=True)


class SharedCasesOnDos(DosboxTestCase):
    def test_each_shared_case(self):
        # A FIFO or a link stands only on the host: DOSBox's drive shows neither. The
        # Linux program's own cases (DOSBox's configuration read from the host) are not
        # the DOS program's.
        cases = [case for case in CASES
                 if case.what not in NOT_ON_DOS and not case.fifos and not case.links and not case.linux_only]
        for first in range(0, len(cases), len(RUN_LETTERS)):
            self.run_batch(cases[first:first + len(RUN_LETTERS)])

    def test_the_cases_left_out_are_in_the_table(self):
        names = {case.what for case in CASES}
        self.assertEqual(set(NOT_ON_DOS) - names, set())
        self.assertEqual(set(ON_DOSBOX) - names, set())

    def test_check_is_not_part_of_the_dos_program(self):
        session = self.new_session()
        drive = session.drive("C")
        session.add("c:", ">D:\\OUT\\CHECK.TXT D:\\GLYPHER.EXE --check")
        log = session.run()
        with open(session.out("CHECK.TXT"), "rb") as handle:
            self.assertEqual(handle.read(), b"The check of the setup (--check) is not part of the DOS program.\r\n", log)
        self.assertEqual(listing(drive), {})

    def test_a_list_larger_than_the_memory_of_the_dos_program(self):
        # 60,000 characters do not fit the DOS program's 64 KB data segment twice over:
        # the run reports it and changes nothing.
        session = self.new_session()
        drive = DosDrive("C", session.drive("C"))
        drive.write("BBS/glypher.ctl", b"CHARACTERS " + b"AB" * 30000 + b"\r\nCYCLE Y\r\n")
        drive.write("RA/CONFIG.RA", config_ra(name=b"The Board", prompt=b"A"))
        before = listing(drive.path)
        session.add(*set_environment(["RA=C:\\RA"]), "c:", "cd \\BBS", ">D:\\OUT\\MEMORY.TXT D:\\GLYPHER.EXE")
        log = session.run()
        with open(session.out("MEMORY.TXT"), "rb") as handle:
            output = handle.read()
        self.assertEqual(screens.report_message(output, screens.BANNER), b"Out of memory", log)
        self.assertEqual(listing(drive.path), before)

    def test_entries_anywhere_in_a_long_environment(self):
        # The program reads the environment block in pieces of 256 bytes: with fillers of
        # 12 lengths in a row, an entry at one of the piece ends is cut in two, and
        # RA= and GLYPHER= are found whatever stands before them.
        session = self.new_session()
        drive = DosDrive("C", session.drive("C"))
        drive.write("CTL/glypher.ctl", b"CHARACTERS AB\r\nCYCLE Y\r\n")
        drive.write("RA/CONFIG.RA", config_ra(name=b"The Board", prompt=b"A"))
        lengths = range(200, 212)
        for length in lengths:
            session.add(*set_environment(["F1=" + "x" * 120, "F2=" + "y" * length, "RA=C:\\RA", "GLYPHER=C:\\CTL"]),
                        "c:", f">D:\\OUT\\E{length}.TXT D:\\GLYPHER.EXE")
        log = session.run()
        for length in lengths:
            with open(session.out(f"E{length}.TXT"), "rb") as handle:
                output = handle.read()
            self.assertIn(b"The Board", output, (length, log))
        with open(os.path.join(drive.path, "RA", "CONFIG.RA"), "rb") as handle:
            self.assertEqual(handle.read()[2695:2696], b"A", log)  # 12 steps of AB

    def run_batch(self, cases):
        session = self.new_session()
        prepared = []
        for number, (case, letter) in enumerate(zip(cases, RUN_LETTERS)):
            drive = DosDrive(letter, session.drive(letter))
            for path, data in case.files.items():
                drive.write(path, data)
            for path in case.directories:
                drive.mkdir(path)
            before = listing(drive.path)
            entries = [entry.replace("{drive}", letter) for entry in case.environment]
            tail = case.tail.replace("{drive}", letter)
            session.add(*set_environment(entries))
            # The redirection comes first: what stands before it would end the tail.
            session.add(f"{letter}:", "cd \\BBS", f">D:\\OUT\\{number}.TXT D:\\GLYPHER.EXE{' ' + tail if tail else ''}")
            prepared.append((case, drive, before, number))
        log = session.run()
        for case, drive, before, number in prepared:
            with self.subTest(case.what):
                expected = ON_DOSBOX.get(case.what, case.outcome)
                output_path = session.out(f"{number}.TXT")
                self.assertTrue(os.path.exists(output_path), log)
                with open(output_path, "rb") as handle:
                    output = handle.read()
                if isinstance(expected.stdout, Report):
                    self.assertEqual(screens.report_message(output, expected.stdout.after),
                                     expected.stdout.message, output)
                else:
                    self.assertEqual(output, expected.stdout)
                self.assertEqual(listing(drive.path), expected.files_after(before))


if __name__ == "__main__":
    unittest.main()
