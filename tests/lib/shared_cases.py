"""The end-to-end cases that mean the same on Linux and on Windows, in one table that
both suites run: tests/e2e/test_shared_cases.py against the Linux program on a
scratch drive C:, tests/windows/test_shared_cases.py against each Windows program on
a wine drive. Each case states its fixtures once; paths are below the drive's root
with "/" between parts, and "{drive}" in an environment entry or a tail stands for
the drive's letter ("{root}", in a case for Linux only, for the drive's host
directory). The program always runs in BBS, with standard output redirected,
so its exact bytes are compared, with every file on the drive afterwards and the
exit status, which is always 0.

Before the run, each case runs "--check" on the same drive (a case with a tail of its
own excepted, as the check's tail is "--check"): it must name the end that the run
then reaches, give status 1 exactly when that end is not a normal one (or the run
writes a blank from an empty list), and change no byte.

Where the two systems differ on purpose (names in the environment are matched in any
case on Windows only), a case gives the other system's expectation as well.
"""

import os
from dataclasses import dataclass, field
from typing import Optional, Union

import glypher_screens as screens
from bbs_files import PB_PROMPT_OFFSET, RA_PROMPT_OFFSET, config_pro, config_ra

CONTROL = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
CRLF = screens.CRLF
RA = config_ra(name=b"The Board", sysop=b"Sysop Name", location=b"Somewhere", prompt=b"A")
PRO = config_pro(sysop=b"Pro Sysop", name=b"Pro Board", location=b"Elsewhere", prompt=b"B")
RA_FIELDS = (b"RemoteAccess", b"The Board", b"Sysop Name", b"Somewhere")
PRO_FIELDS = (b"ProBoard", b"Pro Board", b"Pro Sysop", b"Elsewhere")


@dataclass(frozen=True)
class Report:
    """An error report with this message ends the output; after, when given, is all
    that stands before it."""
    message: bytes
    after: Optional[bytes] = None


@dataclass(frozen=True)
class Outcome:
    stdout: Union[bytes, Report]
    # Single bytes written, as path: (offset, byte); files created and deleted.
    written: dict = field(default_factory=dict)
    created: dict = field(default_factory=dict)
    deleted: tuple = ()

    def files_after(self, before):
        after = dict(before)
        for path, (offset, byte) in self.written.items():
            data = bytearray(after[path])
            data[offset] = byte[0]
            after[path] = bytes(data)
        after.update(self.created)
        for path in self.deleted:
            del after[path]
        return after


@dataclass(frozen=True)
class Case:
    what: str
    files: dict
    environment: tuple = ()
    tail: str = ""
    read_only: tuple = ()
    directories: tuple = ()
    # FIFOs, and symbolic links by path to their targets ("/dev/zero"), made on the
    # drive's host side.
    fifos: tuple = ()
    links: dict = field(default_factory=dict)
    outcome: Outcome = None
    # Where Windows differs on purpose.
    on_windows: Optional[Outcome] = None
    # Symbolic links to make, as path: target (Linux only).
    links: dict = field(default_factory=dict)
    linux_only: bool = False

    def expected(self, windows):
        return self.on_windows if windows and self.on_windows else self.outcome


def ra_run(old=b"A", new=b"B", fields=RA_FIELDS, path="RA/CONFIG.RA"):
    return Outcome(screens.normal_run(*fields, old, new), written={path: (RA_PROMPT_OFFSET, new)})


def pro_run(old=b"B", new=b"C"):
    return Outcome(screens.normal_run(*PRO_FIELDS, old, new), written={"PRO/CONFIG.PRO": (PB_PROMPT_OFFSET, new)})


def unchanged(stdout):
    return Outcome(stdout)


RA_BBS = {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": RA}
RA_ENTRY = ("RA={drive}:\\RA",)

CASES = [
    # Normal runs and the choice of the package.
    Case("RemoteAccess", RA_BBS, RA_ENTRY, outcome=ra_run()),
    Case("ProBoard", {"BBS/glypher.ctl": CONTROL, "PRO/CONFIG.PRO": PRO}, ("PROBOARD={drive}:\\PRO",),
         outcome=pro_run()),
    Case("RA= wins over PROBOARD=", {**RA_BBS, "PRO/CONFIG.PRO": PRO},
         ("PROBOARD={drive}:\\PRO", "RA={drive}:\\RA"), outcome=ra_run()),
    Case("the last of two PROBOARD= entries counts", {"BBS/glypher.ctl": CONTROL, "PRO/CONFIG.PRO": PRO},
         ("PROBOARD={drive}:\\NOPE", "PROBOARD={drive}:\\PRO"), outcome=pro_run()),
    Case("the cycle wraps from the last character to the first",
         {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": config_ra(name=b"The Board", sysop=b"Sysop Name",
                                                                location=b"Somewhere", prompt=b"C")},
         RA_ENTRY, outcome=ra_run(old=b"C", new=b"A")),
    Case("a control file with LF line ends", {**RA_BBS, "BBS/glypher.ctl": b"; menu\nCHARACTERS ABC\ncycle y\n"},
         RA_ENTRY, outcome=ra_run()),
    # A blank and a byte above 127 are characters like any other, also in a list with LF
    # line ends, and the cycle wraps there too.
    Case("LF line ends: a blank is followed by the next character",
         {"BBS/glypher.ctl": b"; menu\nCHARACTERS *> }\xaf\nCYCLE Y\n",
          "RA/CONFIG.RA": config_ra(name=b"The Board", sysop=b"Sysop Name", location=b"Somewhere", prompt=b" ")},
         RA_ENTRY, outcome=ra_run(old=b" ", new=b"}")),
    Case("LF line ends: a byte above 127 wraps to the first character",
         {"BBS/glypher.ctl": b"; menu\nCHARACTERS *> }\xaf\nCYCLE Y\n",
          "RA/CONFIG.RA": config_ra(name=b"The Board", sysop=b"Sysop Name", location=b"Somewhere", prompt=b"\xaf")},
         RA_ENTRY, outcome=ra_run(old=b"\xaf", new=b"*")),

    # What the screen shows of the values.
    Case("a BBS name of 65 bytes still fits its row",
         {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": config_ra(name=b"F" * 65, sysop=b"Sysop Name",
                                                                location=b"Somewhere")},
         RA_ENTRY, outcome=ra_run(fields=(b"RemoteAccess", b"F" * 65, b"Sysop Name", b"Somewhere"))),
    Case("a BBS name of 66 bytes starts on the next line",
         {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": config_ra(name=b"L" * 66, sysop=b"Sysop Name",
                                                                location=b"Somewhere")},
         RA_ENTRY, outcome=Outcome(
             screens.BANNER + b" Mode : RemoteAccess" + CRLF + CRLF + b" Running on  : " + CRLF + b"L" * 66 + CRLF
             + b" Sysop       : Sysop Name" + CRLF + b" Location    : Somewhere" + CRLF + CRLF
             + screens.character_report(b"A", b"B") + screens.CLOSING_LINES,
             written={"RA/CONFIG.RA": (RA_PROMPT_OFFSET, b"B")})),
    Case("an old character 13 acts as a line end",
         {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": config_ra(name=b"The Board", sysop=b"Sysop Name",
                                                                location=b"Somewhere", prompt=13)},
         RA_ENTRY, outcome=Outcome(
             screens.BANNER + screens.information_block(*RA_FIELDS) + b" Old character - " + CRLF + CRLF
             + b" New character - A" + CRLF + screens.CLOSING_LINES,
             written={"RA/CONFIG.RA": (RA_PROMPT_OFFSET, b"A")})),
    Case("zero bytes are left out, other bytes pass unchanged",
         {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": config_ra(name=b"A\x00B\x08\xb0", sysop=b"Sysop Name",
                                                                location=b"Somewhere", prompt=0)},
         RA_ENTRY, outcome=ra_run(old=b"", new=b"A", fields=(b"RemoteAccess", b"AB\x08\xb0", b"Sysop Name",
                                                             b"Somewhere"))),

    # Clock mode, where the clock cannot change the outcome.
    Case("clock mode with an empty list gives a blank", {**RA_BBS, "BBS/glypher.ctl": b"CHARACTERS \r\nCYCLE N\r\n"},
         RA_ENTRY, outcome=ra_run(new=b" ")),
    Case("clock mode with one character waits for its digit", {**RA_BBS, "BBS/glypher.ctl": b"CHARACTERS P\r\n"},
         RA_ENTRY, outcome=ra_run(new=b"P")),

    # The command tail.
    Case("/V shows the version screen and reads nothing", RA_BBS, RA_ENTRY, tail="/V",
         outcome=unchanged(screens.VERSION_SCREEN)),
    Case("blanks before /v", RA_BBS, RA_ENTRY, tail="  /v", outcome=unchanged(screens.VERSION_SCREEN)),
    Case("the tail ends at a carriage return", RA_BBS, RA_ENTRY, tail="/V\rjunk",
         outcome=unchanged(screens.VERSION_SCREEN)),
    Case("a tab before /V is no blank", RA_BBS, RA_ENTRY, tail="\t/V", outcome=ra_run()),
    Case("a blank after /V", RA_BBS, RA_ENTRY, tail="/V ", outcome=ra_run()),
    Case("another word after /V", RA_BBS, RA_ENTRY, tail="/V x", outcome=ra_run()),
    Case("-V", RA_BBS, RA_ENTRY, tail="-V", outcome=ra_run()),

    # The environment.
    Case("neither RA= nor PROBOARD=", {"BBS/glypher.ctl": CONTROL}, ("PATH=C:\\DOS",),
         outcome=unchanged(screens.ENVIRONMENT_NOT_SET)),
    Case("RA= with no value", RA_BBS, ("RA=",), outcome=unchanged(screens.ENVIRONMENT_NOT_SET)),
    Case("RAD= is not RA=", RA_BBS, ("RAD={drive}:\\RA",), outcome=unchanged(screens.ENVIRONMENT_NOT_SET)),
    Case("RAX=, ra= and proboard= name no package", {**RA_BBS, "PRO/CONFIG.PRO": PRO},
         ("RAX={drive}:\\RA", "ra={drive}:\\RA", "proboard={drive}:\\PRO"),
         outcome=unchanged(screens.ENVIRONMENT_NOT_SET), on_windows=ra_run()),
    Case("names in lower case", RA_BBS, ("ra={drive}:\\RA",), outcome=unchanged(screens.ENVIRONMENT_NOT_SET),
         on_windows=ra_run()),
    Case("GLYPHER= in mixed case", {"RA/CONFIG.RA": RA, "CTL/glypher.ctl": CONTROL, "BBS/glypher.ctl": b"CHARACTERS AZ\r\nCYCLE Y\r\n"},
         ("Glypher={drive}:\\CTL", "RA={drive}:\\RA"), outcome=ra_run(new=b"Z"), on_windows=ra_run()),

    # Where the control file is found.
    Case("GLYPHER= names its directory", {"RA/CONFIG.RA": RA, "CTL/glypher.ctl": b"CHARACTERS AZ\r\nCYCLE Y\r\n",
                                           "BBS/glypher.ctl": CONTROL},
         ("GLYPHER={drive}:\\CTL", "RA={drive}:\\RA"), outcome=ra_run(new=b"Z")),
    Case("GLYPHER= with a trailing backslash", {"RA/CONFIG.RA": RA, "CTL/glypher.ctl": b"CHARACTERS AZ\r\nCYCLE Y\r\n"},
         ("GLYPHER={drive}:\\CTL\\", "RA={drive}:\\RA"), directories=("BBS",), outcome=ra_run(new=b"Z")),
    Case("GLYPHER= names a directory that does not exist", RA_BBS, ("GLYPHER={drive}:\\NOPE", "RA={drive}:\\RA"),
         outcome=unchanged(Report(b"Path not found", after=screens.BANNER))),
    Case("GLYPHER= names a directory without the file: the drive is searched",
         {"RA/CONFIG.RA": RA, "DEEP/ER/GLYPHER.CTL": b"CHARACTERS AZ\r\nCYCLE Y\r\n"},
         ("GLYPHER={drive}:\\CTL", "RA={drive}:\\RA"), directories=("BBS", "CTL"), outcome=ra_run(new=b"Z")),
    Case("the search skips GLYPHER1.CTL, deletes an empty match and takes the next",
         {"RA/CONFIG.RA": RA, "A/GLYPHER1.CTL": b"CHARACTERS AX\r\nCYCLE Y\r\n", "B/GLYPHER.CTL": b"",
          "C/GLYPHER.CTL": b"CHARACTERS AQ\r\nCYCLE Y\r\n", "D/GLYPHER.CTL": b"CHARACTERS AD\r\nCYCLE Y\r\n"},
         RA_ENTRY, directories=("BBS",), outcome=Outcome(ra_run(new=b"Q").stdout,
                                                         written={"RA/CONFIG.RA": (RA_PROMPT_OFFSET, b"Q")},
                                                         deleted=("B/GLYPHER.CTL",))),
    Case("an empty control file in the current directory is deleted before the search",
         {"RA/CONFIG.RA": RA, "BBS/glypher.ctl": b"\x1aCHARACTERS AZ\r\n", "C/GLYPHER.CTL": b"CHARACTERS AQ\r\n"
          b"CYCLE Y\r\n"},
         RA_ENTRY, outcome=Outcome(ra_run(new=b"Q").stdout, written={"RA/CONFIG.RA": (RA_PROMPT_OFFSET, b"Q")},
                                   deleted=("BBS/glypher.ctl",))),
    # A directory of a case-sensitive drive (wine's too) can hold both spellings: only the
    # empty file goes, and the search finds its twin.
    Case("an empty glypher.ctl is deleted without its GLYPHER.CTL twin, which the search finds",
         {"RA/CONFIG.RA": RA, "BBS/glypher.ctl": b"", "BBS/GLYPHER.CTL": b"CHARACTERS AQ\r\nCYCLE Y\r\n"},
         RA_ENTRY, outcome=Outcome(ra_run(new=b"Q").stdout, written={"RA/CONFIG.RA": (RA_PROMPT_OFFSET, b"Q")},
                                   deleted=("BBS/glypher.ctl",))),
    Case("no control file anywhere on the drive", {"RA/CONFIG.RA": RA, "A/GLYPHER1.CTL": b"CHARACTERS AX\r\n"},
         RA_ENTRY, directories=("BBS",), outcome=unchanged(screens.MISSING_CONTROL_FILE)),
    Case("a read-only control file", RA_BBS, RA_ENTRY, read_only=("BBS/glypher.ctl",),
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("a read-only control file found by the search", {"RA/CONFIG.RA": RA, "C/GLYPHER.CTL": b"CHARACTERS AQ\r\n"},
         RA_ENTRY, read_only=("C/GLYPHER.CTL",), directories=("BBS",),
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    # Only a regular file is a control file: a FIFO would hold the run in its open, a
    # device would give bytes without end.
    Case("a FIFO as the control file", {"RA/CONFIG.RA": RA}, RA_ENTRY, fifos=("BBS/glypher.ctl",),
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("a FIFO as the control file in the GLYPHER= directory", {"RA/CONFIG.RA": RA},
         ("GLYPHER={drive}:\\CTL", "RA={drive}:\\RA"), directories=("BBS",), fifos=("CTL/glypher.ctl",),
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("the control file linked to /dev/zero", {"RA/CONFIG.RA": RA}, RA_ENTRY,
         links={"BBS/glypher.ctl": "/dev/zero"},
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("CHARACTERS and nothing after it", {**RA_BBS, "BBS/glypher.ctl": b"CHARACTERS\r\nCYCLE Y\r\n"}, RA_ENTRY,
         outcome=unchanged(Report(b"Illegal function call", after=screens.BANNER))),

    # The configuration file.
    Case("CONFIG.RA missing", {"BBS/glypher.ctl": CONTROL}, RA_ENTRY, directories=("RA",),
         outcome=unchanged(screens.CONFIG_RA_MISSING)),
    Case("CONFIG.PRO missing", {"BBS/glypher.ctl": CONTROL}, ("PROBOARD={drive}:\\PRO",), directories=("PRO",),
         outcome=unchanged(screens.CONFIG_PRO_MISSING)),
    Case("CONFIG.PRO empty", {"BBS/glypher.ctl": CONTROL, "PRO/CONFIG.PRO": b""}, ("PROBOARD={drive}:\\PRO",),
         outcome=unchanged(screens.CONFIG_PRO_MISSING)),
    Case("CONFIG.RA that begins with the end mark counts as empty",
         {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": b"\x1a" + b"x" * 3000}, RA_ENTRY,
         outcome=unchanged(screens.CONFIG_RA_MISSING)),
    Case("CONFIG.PRO that begins with the end mark counts as empty",
         {"BBS/glypher.ctl": CONTROL, "PRO/CONFIG.PRO": b"\x1a" + b"x" * 3000}, ("PROBOARD={drive}:\\PRO",),
         outcome=unchanged(screens.CONFIG_PRO_MISSING)),
    Case("PROBOARD= names a directory that does not exist", {"BBS/glypher.ctl": CONTROL}, ("PROBOARD={drive}:\\NOPE",),
         outcome=unchanged(Report(b"Path not found", after=screens.BANNER))),
    Case("a read-only CONFIG.RA, refused by the presence check", RA_BBS, RA_ENTRY, read_only=("RA/CONFIG.RA",),
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("a read-only CONFIG.PRO is shown, then refused at the write-back",
         {"BBS/glypher.ctl": CONTROL, "PRO/CONFIG.PRO": PRO}, ("PROBOARD={drive}:\\PRO",),
         read_only=("PRO/CONFIG.PRO",),
         outcome=unchanged(Report(b"Path/File access error",
                                  after=screens.BANNER + screens.information_block(*PRO_FIELDS)))),
    Case("a FIFO as CONFIG.RA", {"BBS/glypher.ctl": CONTROL}, RA_ENTRY, fifos=("RA/CONFIG.RA",),
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("a FIFO as CONFIG.PRO", {"BBS/glypher.ctl": CONTROL}, ("PROBOARD={drive}:\\PRO",), fifos=("PRO/CONFIG.PRO",),
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("CONFIG.RA linked to /dev/zero", {"BBS/glypher.ctl": CONTROL}, RA_ENTRY, directories=("RA",),
         links={"RA/CONFIG.RA": "/dev/zero"},
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("RA= names a directory that does not exist", {"BBS/glypher.ctl": CONTROL}, ("RA={drive}:\\NOPE",),
         outcome=unchanged(Report(b"Path not found", after=screens.BANNER))),
    Case("a 22-byte text file saved as CONFIG.RA", {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": b"not a configuration\r\n"},
         RA_ENTRY, outcome=unchanged(Report(b"Bad record number"))),
    Case("CONFIG.RA a dangling link", {"BBS/glypher.ctl": CONTROL}, RA_ENTRY, directories=("RA",),
         links={"RA/CONFIG.RA": "nowhere"}, linux_only=True,
         outcome=unchanged(Report(b"Path/File access error", after=screens.BANNER))),
    Case("a DOSBox mount line of 100 KB", {**RA_BBS, "dosbox.conf": b"[autoexec]\r\nmount d /" + b"x" * 100_000 + b"\r\n"},
         ("GLYPHER_DOSBOX={root}/dosbox.conf", "RA=D:\\RA"), linux_only=True,
         outcome=unchanged(Report(b"Bad file name"))),
    Case("255 environment entries", RA_BBS,
         RA_ENTRY + tuple(f"FILLER{n:03}=x" for n in range(254)),
         outcome=unchanged(Report(b"Illegal function call"))),
]


ENDING_SCREENS = {
    screens.MISSING_CONTROL_FILE: b'the screen "GLYPHER.CTL FILE MISSING"',
    screens.ENVIRONMENT_NOT_SET: b'the screen "RA or PROBOARD enviroment not set in AUTOEXEC.BAT file"',
    screens.CONFIG_RA_MISSING: b'the screen " CONFIG.RA file missing!!!"',
    screens.CONFIG_PRO_MISSING: b'the screen " CONFIG.PRO file missing!!!"',
}


def check_ending(outcome):
    """The last line of "--check" for a run that ends as the outcome says."""
    if isinstance(outcome.stdout, Report):
        return b'A run would end with the error report "' + outcome.stdout.message + b'". Exit status 1.'
    if outcome.stdout in ENDING_SCREENS:
        return b"A run would end with " + ENDING_SCREENS[outcome.stdout] + b". Exit status 1."
    if any(byte == b" " for _, byte in outcome.written.values()):
        return b"A run would end normally, but write a blank as the prompt character: the list of line 1 of " \
               b"glypher.ctl is empty; write the characters after CHARACTERS. Exit status 1."
    return b"A run would end normally. Exit status 0."


class SharedCases:
    """Mixed into a suite's TestCase. The suite gives fresh_drive() (a ScratchTree with
    .letter), drop_drive(drive), run_case(drive, entries, tail) returning a Result, and
    windows (True for the Windows programs)."""

    windows = False

    def test_each_shared_case(self):
        for case in CASES:
            if case.linux_only and self.windows:
                continue
            with self.subTest(case.what):
                drive = self.fresh_drive()
                try:
                    self.check_case(case, drive)
                finally:
                    self.drop_drive(drive)

    def check_case(self, case, drive):
        for path, data in case.files.items():
            drive.write(path, data)
        for path in case.directories:
            drive.mkdir(path)
        for path, target in case.links.items():
            drive.symlink(path, target)
        for path in case.read_only:
            drive.make_read_only(path)
        for path in case.fifos:
            os.makedirs(os.path.dirname(drive.path(path)), exist_ok=True)
            os.mkfifo(drive.path(path))
        before = drive.listing()
        entries = [entry.replace("{drive}", drive.letter) for entry in case.environment]
        if case.linux_only:
            entries = [entry.replace("{root}", drive.root) for entry in entries]
        expected = case.expected(self.windows)
        if not case.tail:
            checked = self.run_case(drive, entries, "--check")
            self.assertEqual(drive.listing(), before, "--check changed a file")
            output = checked.stdout.replace(b"\r\n", b"\n")
            self.assertEqual(output.rstrip(b"\n").split(b"\n")[-1], check_ending(expected),
                             output.decode("utf-8", "replace"))
            self.assertEqual(checked.returncode, 1 if b"Exit status 1." in check_ending(expected) else 0)
        result = self.run_case(drive, entries, case.tail.replace("{drive}", drive.letter))
        self.assertEqual(result.returncode, 0, (result.stdout, result.stderr))
        if isinstance(expected.stdout, Report):
            self.assertEqual(screens.report_message(result.stdout, expected.stdout.after),
                             expected.stdout.message, result.stdout)
        else:
            self.assertEqual(result.stdout, expected.stdout)
        self.assertEqual(drive.listing(), expected.files_after(before))
