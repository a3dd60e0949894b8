"""glypher --check: what it says about a setup, its warnings, its exit status (0 when a
run would end normally, 1 when not), and that it changes no file, also where a run
would create, delete or write one."""

import os
import unittest

from bbs_files import config_pro, config_ra
from glypher_harness import ScratchTestCase

UTF8 = "LANG=C.UTF-8"
POINTERS = "CHARACTERS »►\nCYCLE Y\n".encode("utf-8")


def snapshot(root):
    """Every entry of the tree with its bytes, mode and modification time."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            status = os.lstat(full)
            data = None
            if os.path.isfile(full) and not os.path.islink(full):
                with open(full, "rb") as handle:
                    data = handle.read()
            entries[os.path.relpath(full, root)] = (data, status.st_mode, status.st_mtime_ns)
    return entries


class CheckTestCase(ScratchTestCase):
    def good_setup(self, control_file=POINTERS, config=None):
        self.scratch.write("glypher.ctl", control_file)
        self.scratch.write("RA/CONFIG.RA", config if config is not None
                           else config_ra(b"Check BBS", b"Check Sysop", b"Here", ord("?")))

    def check(self, env, args=("--check",), cwd="", status=None, extra_drives=None):
        """Runs the check, asserting that nothing in the scratch tree changed."""
        before = snapshot(self.scratch.root)
        result = self.scratch.run(args=args, env=env, cwd=cwd, extra_drives=extra_drives)
        self.assertEqual(snapshot(self.scratch.root), before)
        self.assertEqual(result.stderr, b"")
        if status is not None:
            self.assertEqual(result.returncode, status, result.stdout.decode("utf-8", "replace"))
        return result.stdout.decode("utf-8")


class GoodSetupTest(CheckTestCase):
    def test_a_good_setup_is_explained_line_by_line(self):
        self.good_setup()
        root = self.scratch.root
        output = self.check([UTF8, "RA=C:\\RA"], status=0)
        self.assertEqual(output, (
            "glypher --check: how a run would go here. Nothing is changed.\n"
            "Drives:\n"
            f"  C: {root} (GLYPHER_DRIVE_C), the current drive\n"
            "  Z: / (the default)\n"
            "Current directory: C:\\\n"
            "GLYPHER= not set (the directory of glypher.ctl)\n"
            "RA=C:\\RA (entry 2, the RemoteAccess directory)\n"
            "PROBOARD= not set (the ProBoard directory)\n"
            "Control file:\n"
            f"  directory (the current one): C:\\ -> {root}: a directory, readable, writable\n"
            f"  control file: glypher.ctl -> {root}/glypher.ctl: a file of 25 bytes, readable, writable\n"
            "  found in the current directory\n"
            "List: »► (line 1, read as UTF-8; 2 characters: AF 10)\n"
            "Mode: cycle, by line 2: CYCLE Y\n"
            "BBS: RemoteAccess, chosen by RA=\n"
            f"  BBS directory: C:\\RA -> {root}/RA: a directory, readable, writable\n"
            f"  configuration file: C:\\RA\\CONFIG.RA -> {root}/RA/CONFIG.RA: a file of 6331 bytes, "
            "readable, writable\n"
            "  BBS name: Check BBS, sysop: Check Sysop, location: Here\n"
            "Prompt character now: ? (3F)\n"
            "Next prompt character: » (AF)\n"
            "\n"
            "No warnings.\n"
            "A run would end normally. Exit status 0.\n"))

    def test_every_spelling_of_the_switch_checks(self):
        self.good_setup()
        for args in (["--check"], ["/CHECK"], ["/check"], [" --Check "]):
            with self.subTest(args=args):
                output = self.check([UTF8, "RA=C:\\RA"], args=args, status=0)
                self.assertTrue(output.startswith("glypher --check:"))

    def test_glyphs_follow_the_terminal_character_set(self):
        self.good_setup()
        output = self.check(["RA=C:\\RA"], status=0)  # no locale: ASCII stand-ins
        self.assertIn("List: >> (line 1, read as UTF-8; 2 characters: AF 10)\n", output)

    def test_a_dos_list_a_byte_order_mark_and_clock_mode(self):
        cases = [
            (b"CHARACTERS \xaf\x10\r\n", "List: »► (line 1, read as code page 437; 2 characters: AF 10)",
             "Mode: clock, no CYCLE line was found"),
            (b"\xef\xbb\xbf" + POINTERS,
             "List: »► (line 1, read as UTF-8, the byte-order mark dropped; 2 characters: AF 10)",
             "Next prompt character: » (AF)"),
            (b"CHARACTERS ABCDEFGHIJK\r\ncycle n\r\n", "Mode: clock, by line 2: cycle n",
             "Next prompt character: picked by the clock from the first 9 of the list"),
        ]
        for control_file, first, second in cases:
            with self.subTest(first):
                self.good_setup(control_file)
                output = self.check([UTF8, "RA=C:\\RA"], status=0)
                self.assertIn(first + "\n", output)
                self.assertIn(second + "\n", output)

    def test_a_search_is_walked_without_listing_files(self):
        self.scratch.write("bbs/ctl/glypher.ctl", POINTERS)
        self.scratch.write("bbs/a/glypher.ctl", b"")  # listed first
        self.scratch.write("RA/CONFIG.RA", config_ra(b"B", b"S", b"L", ord("?")))
        self.scratch.mkdir("work")
        output = self.check([UTF8, "RA=C:\\RA"], cwd="work", status=0)
        self.assertIn("  missing or empty there: a run deletes it and searches the current drive\n", output)
        self.assertIn("  search: attrib C:\\glypher*.ctl/s\n", output)
        self.assertIn(f"  match: C:\\bbs\\a\\glypher.ctl -> {self.scratch.root}/bbs/a/glypher.ctl: a file of 0 bytes, "
                      "readable, writable\n  empty: a run deletes it and searches again\n"
                      f"  match: C:\\bbs\\ctl\\glypher.ctl -> {self.scratch.root}/bbs/ctl/glypher.ctl", output)
        self.assertIn("  found by the search: its first match with content\n", output)
        self.assertIn("List: »► (line 1, read as UTF-8; 2 characters: AF 10)\n", output)
        self.assertFalse(self.scratch.exists("work/glypher.ctl"))


class WarningsTest(CheckTestCase):
    def test_each_surprise_is_warned_about_and_a_run_still_succeeds(self):
        missing = self.scratch.path("nowhere")
        cases = [
            ("empty list", b"CHARACTERS \r\nCYCLE Y\r\n", None, ["RA=C:\\RA"],
             "warning: the list of line 1 is empty: every run writes a blank as the prompt character"),
            ("no list", b"CYCLE Y\r\n", None, ["RA=C:\\RA"],
             "warning: the list is empty (no CHARACTERS line): every run writes a blank as the prompt character"),
            ("invalid utf-8", b"CHARACTERS \xc2\xbb\xaf\r\nCYCLE Y\r\n", None, ["RA=C:\\RA"],
             "warning: the list looks like UTF-8 but is not valid UTF-8, so it is read as code page 437 bytes; "
             "save the file as UTF-8 again"),
            ("utf-8 outside the code page", "CHARACTERS »✓\r\n".encode("utf-8"), None, ["RA=C:\\RA"],
             "warning: the list is valid UTF-8, but code page 437 has no ✓ (E2 9C 93), so the list is read as "
             "code page 437 bytes"),
            ("short configuration", POINTERS, config_ra(size=100), ["RA=C:\\RA"],
             "warning: CONFIG.RA is 100 bytes, too short for the prompt character at byte 2696: a run reads "
             "every field past its end as zero bytes and makes the file longer"),
            ("cycle yes", b"CHARACTERS AB\r\nCYCLE YES\r\n", None, ["RA=C:\\RA"],
             "warning: the CYCLE line 2 is not \"CYCLE Y\": its last character S means clock mode"),
            ("lower-case drive letter", POINTERS, None, ["RA=C:\\RA", "GLYPHER_DRIVE_d=/tmp"],
             "warning: GLYPHER_DRIVE_d=/tmp: not used, a binding is GLYPHER_DRIVE_ with one upper-case letter "
             "A to Z (GLYPHER_DRIVE_C=/srv/bbs)"),
            ("drive that does not exist", POINTERS, None, ["RA=C:\\RA", f"GLYPHER_DRIVE_D={missing}"],
             f"warning: drive D: (GLYPHER_DRIVE_D) is {missing}, which is no directory"),
            ("unexpanded tilde", POINTERS, None, ["RA=C:\\RA", "GLYPHER_DRIVE_D=~/bbs"],
             "warning: drive D: (GLYPHER_DRIVE_D) is ~/bbs, which is no directory (the shell expands no ~ in "
             "quotes: write $HOME)"),
            ("host path", POINTERS, None, ["RA=/RA"],
             f"warning: RA=/RA is written as a host path; glypher reads it as a DOS path on the current drive, "
             f"which is {self.scratch.root}/RA on the host. Write the DOS path the BBS uses (C:\\RA) and bind "
             "its drive (GLYPHER_DRIVE_C= or GLYPHER_DOSBOX=)"),
        ]
        for name, control_file, config, env, warning in cases:
            with self.subTest(name):
                self.good_setup(control_file, config)
                output = self.check([UTF8, *env], status=0)
                self.assertIn("\n" + warning + "\n", output)
                self.assertTrue(output.endswith("A run would end normally. Exit status 0.\n"))


class DosboxConfigurationTest(CheckTestCase):
    def test_a_dosbox_configuration_that_is_no_regular_file_is_warned_about_and_not_read(self):
        # A FIFO would hold the check and the run in their first open; /dev/zero would
        # fill the memory. Neither is read, and the run goes on with the drives it has.
        self.good_setup()
        fifo = self.scratch.path("dosbox.fifo")
        os.mkfifo(fifo)
        for configuration in (fifo, "/dev/zero"):
            with self.subTest(configuration):
                env = [UTF8, "RA=C:\\RA", f"GLYPHER_DOSBOX={configuration}"]
                output = self.check(env, status=0)
                self.assertIn(f"warning: GLYPHER_DOSBOX={configuration}: is no regular file; no drive is taken "
                              "from it\n", output)
                result = self.scratch.run(env=env, timeout=30)
                self.assertEqual(result.returncode, 0)
                self.assertIn(b" New character - ", result.stdout)


class FailingSetupTest(CheckTestCase):
    def test_a_run_that_would_not_end_normally_gives_status_1(self):
        cases = [
            ("no bbs", lambda: self.good_setup(), [],
             "the screen \"RA or PROBOARD enviroment not set in AUTOEXEC.BAT file\""),
            ("no control file", lambda: self.scratch.write("RA/CONFIG.RA", config_ra()), ["RA=C:\\RA"],
             "the screen \"GLYPHER.CTL FILE MISSING\""),
            ("no CONFIG.RA", lambda: (self.scratch.write("glypher.ctl", POINTERS), self.scratch.mkdir("RA")),
             ["RA=C:\\RA"],
             "the screen \" CONFIG.RA file missing!!!\" (a run leaves an empty CONFIG.RA behind)"),
            ("no CONFIG.PRO", lambda: (self.scratch.write("glypher.ctl", POINTERS), self.scratch.mkdir("PB")),
             ["PROBOARD=C:\\PB"],
             "the screen \" CONFIG.PRO file missing!!!\""),
            ("no such GLYPHER= directory", lambda: self.good_setup(), ["RA=C:\\RA", "GLYPHER=C:\\NONE"],
             "the error report \"Path not found\""),
            ("read-only control file", lambda: (self.good_setup(), self.scratch.make_read_only("glypher.ctl")),
             ["RA=C:\\RA"], "the error report \"Path/File access error\""),
            ("keyword alone", lambda: self.good_setup(b"CHARACTERS\r\n"), ["RA=C:\\RA"],
             "the error report \"Illegal function call\""),
            ("read-only CONFIG.PRO", lambda: (self.scratch.write("glypher.ctl", POINTERS),
                                              self.scratch.write("PB/CONFIG.PRO", config_pro(), mode=0o444)),
             ["PROBOARD=C:\\PB"],
             "the error report \"Path/File access error\" when it writes the new character (the file may not be "
             "written)"),
            ("no RA directory", lambda: self.scratch.write("glypher.ctl", POINTERS), ["RA=C:\\RA"],
             "the error report \"Path not found\""),
            # Neither the check nor a run waits on a FIFO or reads a device without end.
            ("FIFO as the control file", lambda: (self.good_setup(), os.unlink(self.scratch.path("glypher.ctl")),
                                                  os.mkfifo(self.scratch.path("glypher.ctl"))),
             ["RA=C:\\RA"], "the error report \"Path/File access error\""),
            ("control file linked to /dev/zero",
             lambda: (self.good_setup(), os.unlink(self.scratch.path("glypher.ctl")),
                      os.symlink("/dev/zero", self.scratch.path("glypher.ctl"))),
             ["RA=C:\\RA"], "the error report \"Path/File access error\""),
            ("FIFO as CONFIG.RA", lambda: (self.good_setup(), os.unlink(self.scratch.path("RA/CONFIG.RA")),
                                           os.mkfifo(self.scratch.path("RA/CONFIG.RA"))),
             ["RA=C:\\RA"], "the error report \"Path/File access error\""),
            ("FIFO as CONFIG.PRO", lambda: (self.scratch.write("glypher.ctl", POINTERS), self.scratch.mkdir("PB"),
                                            os.mkfifo(self.scratch.path("PB/CONFIG.PRO"))),
             ["PROBOARD=C:\\PB"], "the error report \"Path/File access error\""),
        ]
        for name, arrange, env, ending in cases:
            with self.subTest(name):
                self.scratch.remove()
                os.makedirs(self.scratch.root)
                arrange()
                output = self.check([UTF8, *env], status=1)
                self.assertTrue(output.endswith(f"A run would end with {ending}. Exit status 1.\n"), output)

    def test_help_is_also_dash_h(self):
        result = self.scratch.run(args=["-h"])
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith(b"Usage: glypher"))


if __name__ == "__main__":
    unittest.main()
