"""glypher --check: what it says about a setup, its warnings, its exit status (0 when a
run would end normally, 1 when not), and that it changes no file, also where a run
would create, delete or write one."""

import os
import subprocess
import unittest

from bbs_files import config_pro, config_ra
from glypher_harness import GLYPHER, UNPRIVILEGED_UID, ScratchTestCase, unprivileged_available
from glypher_screens import report_message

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
            "glypher --check: a run here, with every change it makes held back. Nothing is changed.\n"
            "Drives:\n"
            f"  C: {root} (GLYPHER_DRIVE_C), the current drive\n"
            "  Z: / (the default)\n"
            "Current directory: C:\\\n"
            "GLYPHER= not set (the directory of glypher.ctl)\n"
            "RA=C:\\RA (entry 2, the RemoteAccess directory)\n"
            "PROBOARD= not set (the ProBoard directory)\n"
            "What the run did with files:\n"
            f"  opens glypher.ctl ({root}/glypher.ctl) to read and write\n"
            f"  opens glypher.ctl ({root}/glypher.ctl) to read\n"
            f"  opens C:\\RA\\CONFIG.RA ({root}/RA/CONFIG.RA) to read and write\n"
            f"  opens C:\\RA\\CONFIG.RA ({root}/RA/CONFIG.RA) to read\n"
            f"  opens C:\\RA\\CONFIG.RA ({root}/RA/CONFIG.RA) to write\n"
            f"  writes 1 byte at offset 2695 of C:\\RA\\CONFIG.RA ({root}/RA/CONFIG.RA), held back\n"
            f"Control file: glypher.ctl ({root}/glypher.ctl), found in the current directory\n"
            "List: »► (line 1, read as UTF-8; 2 characters: AF 10)\n"
            "Mode: cycle, by line 2: CYCLE Y\n"
            "BBS: RemoteAccess, chosen by RA=\n"
            f"  configuration file: C:\\RA\\CONFIG.RA ({root}/RA/CONFIG.RA)\n"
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
             ", picked by the clock: another moment may pick another of the first 9"),
        ]
        for control_file, first, second in cases:
            with self.subTest(first):
                self.good_setup(control_file)
                output = self.check([UTF8, "RA=C:\\RA"], status=0)
                self.assertIn(first + "\n", output)
                self.assertIn(second + "\n", output)

    def test_a_search_writes_its_listing_files_into_memory_only(self):
        self.scratch.write("bbs/ctl/glypher.ctl", POINTERS)
        self.scratch.write("bbs/a/glypher.ctl", b"")  # listed first
        self.scratch.write("RA/CONFIG.RA", config_ra(b"B", b"S", b"L", ord("?")))
        self.scratch.mkdir("work")
        root = self.scratch.root
        output = self.check([UTF8, "RA=C:\\RA"], cwd="work", status=0)
        self.assertIn(f"  creates glypher.ctl ({root}/work/glypher.ctl) empty, held back\n", output)
        self.assertIn("  runs the command attrib C:\\glypher*.ctl/s>where.ctl\n"
                      f"  puts the command's output (72 bytes) into where.ctl ({root}/work/where.ctl), held back\n",
                      output)
        # The empty match is deleted, held back, and the next pass's listing leaves it out.
        self.assertIn(f"  deletes C:\\bbs\\a\\glypher.ctl ({root}/bbs/a/glypher.ctl), held back\n", output)
        self.assertIn(f"  puts the command's output (37 bytes) into where.ctl ({root}/work/where.ctl), held back\n",
                      output)
        self.assertIn(f"Control file: C:\\bbs\\ctl\\glypher.ctl ({root}/bbs/ctl/glypher.ctl), found by the search "
                      "of drive C:\n", output)
        self.assertTrue(output.endswith("A run would end normally. Exit status 0.\n"))


class WarningsTest(CheckTestCase):
    def test_each_surprise_is_warned_about_and_a_run_still_succeeds(self):
        missing = self.scratch.path("nowhere")
        cases = [
            ("invalid utf-8", b"CHARACTERS \xc2\xbb\xaf\r\nCYCLE Y\r\n", None, ["RA=C:\\RA"],
             "warning: the list looks like UTF-8 but is not valid UTF-8, so it is read as code page 437 bytes; "
             "save the file as UTF-8 again"),
            ("utf-8 outside the code page", "CHARACTERS »✓\r\n".encode("utf-8"), None, ["RA=C:\\RA"],
             "warning: the list is valid UTF-8, but code page 437 has no ✓ (E2 9C 93), so the list is read as "
             "code page 437 bytes"),
            ("near miss of CYCLE", b"CHARACTERS AB\r\nCYCEL Y\r\n", None, ["RA=C:\\RA"],
             "warning: line 2 of glypher.ctl, \"CYCEL Y\", is read as no keyword: a keyword begins its line, "
             "spelt CHARACTERS or CYCLE"),
            ("another near miss of CYCLE", b"CHARACTERS AB\r\nCYLCE Y\r\n", None, ["RA=C:\\RA"],
             "warning: line 2 of glypher.ctl, \"CYLCE Y\", is read as no keyword: a keyword begins its line, "
             "spelt CHARACTERS or CYCLE"),
            ("near miss of CHARACTERS", b"CHARACTERS AB\r\nCHARACTRES XY\r\nCYCLE Y\r\n", None, ["RA=C:\\RA"],
             "warning: line 2 of glypher.ctl, \"CHARACTRES XY\", is read as no keyword: a keyword begins its "
             "line, spelt CHARACTERS or CYCLE"),
            ("lower-case name", POINTERS, None, ["RA=C:\\RA", "glypher=C:\\"],
             "warning: glypher=C:\\ (entry 3) is not read: names are exact on this system, and glypher reads "
             "GLYPHER=; write the name in capitals"),
            ("lower-case binding", POINTERS, None, ["RA=C:\\RA", "glypher_drive_d=/tmp"],
             "warning: glypher_drive_d=/tmp (entry 3) is not read: names are exact on this system, and glypher "
             "reads GLYPHER_DRIVE_D=; write the name in capitals"),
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

    def test_blanks_after_a_value_are_warned_about(self):
        for env in (["RA=C:\\RA  "], ["RA=C:\\RA", "GLYPHER=C:\\ "], ["PROBOARD=C:\\PB "]):
            with self.subTest(env=env):
                self.good_setup()
                output = self.check([UTF8, *env])
                entry = env[-1]
                self.assertIn(f"\nwarning: {entry} (entry {len(env) + 1}) ends in blanks, which a run takes as part "
                              "of the directory's name: remove them\n", output)

    def test_a_dosbox_configuration_that_mounts_nothing(self):
        self.good_setup()
        self.scratch.write("dosbox.conf", b"[autoexec]\r\nC:\r\nglypher\r\n")
        conf = self.scratch.path("dosbox.conf")
        output = self.check([UTF8, "RA=C:\\RA", f"GLYPHER_DOSBOX={conf}"], status=0)
        self.assertIn(f"\nwarning: GLYPHER_DOSBOX={conf} mounts no directory in its [autoexec] section (a line such "
                      "as mount C /srv/bbs): no drive is taken from it\n", output)

    def test_a_read_only_control_file_is_named_with_its_mend(self):
        self.good_setup()
        self.scratch.make_read_only("glypher.ctl")
        output = self.check([UTF8, "RA=C:\\RA"], status=1)
        self.assertIn(f"\nwarning: glypher.ctl ({self.scratch.root}/glypher.ctl) is read-only, and a run opens it "
                      "for writing as the DOS program did: make it writable\n", output)

    def test_an_unbound_current_drive_is_not_searched(self):
        # Started outside every bound drive: the current drive is the host's root.
        self.scratch.write("BBS/RA/CONFIG.RA", config_ra())
        self.scratch.mkdir("work")
        before = snapshot(self.scratch.root)
        completed = subprocess.run([GLYPHER, "--check"], cwd=self.scratch.path("work"), timeout=60,
                                   env={"RA": "D:\\RA", "GLYPHER_DRIVE_D": self.scratch.path("BBS")},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(snapshot(self.scratch.root), before)
        self.assertEqual(completed.returncode, 1)
        output = completed.stdout.decode()
        self.assertIn("\nwarning: the current drive C: is bound by no one (it is the host's root), and a run "
                      "searches no such drive for glypher.ctl: bind the BBS's drive (GLYPHER_DRIVE_C= or "
                      "GLYPHER_DOSBOX=) and start glypher in its tree, or set GLYPHER= to the directory of "
                      "glypher.ctl\n", output)
        self.assertTrue(output.endswith("A run would end with the screen \"GLYPHER.CTL FILE MISSING\". "
                                        "Exit status 1.\n"), output)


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


class BlankPromptTest(CheckTestCase):
    """A list that is empty makes every run write a blank: the run does so, and the
    check gives status 1 with the line to mend."""

    def test_an_empty_list_gives_status_1_and_the_line_to_mend(self):
        cases = [
            ("comments only", b"; CHARACTERS AB\r\n; CYCLE Y\r\n",
             "the list is empty, as glypher.ctl has no CHARACTERS line at the start of a line; add one "
             "(CHARACTERS followed by the characters)"),
            ("an indented CHARACTERS", b"  CHARACTERS AB\r\nCYCLE Y\r\n",
             "the list is empty, as glypher.ctl has no CHARACTERS line at the start of a line; add one "
             "(CHARACTERS followed by the characters)"),
            ("blanks after CHARACTERS", b"CHARACTERS    \r\nCYCLE Y\r\n",
             "the list of line 1 of glypher.ctl is empty; write the characters after CHARACTERS"),
            ("nothing after its separator", b"CHARACTERS \r\nCYCLE Y\r\n",
             "the list of line 1 of glypher.ctl is empty; write the characters after CHARACTERS"),
        ]
        for name, control_file, mend in cases:
            with self.subTest(name):
                self.good_setup(control_file)
                output = self.check([UTF8, "RA=C:\\RA"], status=1)
                self.assertTrue(output.endswith("A run would end normally, but write a blank as the prompt "
                                                f"character: {mend}. Exit status 1.\n"), output)
                # The run itself keeps its behaviour: a blank, status 0.
                result = self.scratch.run(env=[UTF8, "RA=C:\\RA"])
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.scratch.read("RA/CONFIG.RA")[2695:2696], b" ")
        self.good_setup(b"  CHARACTERS AB\r\n")
        self.assertIn("\nwarning: line 1 of glypher.ctl, \"  CHARACTERS AB\", is read as no keyword",
                      self.check([UTF8, "RA=C:\\RA"]))


class SameEndAsTheRunTest(CheckTestCase):
    """Setups that need a user or a mount of their own: the check names the end that
    the run after it reaches, and changes nothing."""

    def check_then_run(self, env, cwd="", user=None):
        before = snapshot(self.scratch.root)
        checked = self.scratch.run(args=["--check"], env=env, cwd=cwd, user=user)
        self.assertEqual(snapshot(self.scratch.root), before)
        result = self.scratch.run(env=env, cwd=cwd, user=user)
        return checked, result

    @unittest.skipUnless(unprivileged_available(), "needs root and setpriv to run as another user")
    def test_a_search_as_a_user_who_cannot_write_the_current_directory(self):
        self.scratch.write("C/GLYPHER.CTL", POINTERS)
        self.scratch.write("RA/CONFIG.RA", config_ra())
        self.scratch.mkdir("work")
        self.scratch.chown_all(UNPRIVILEGED_UID)
        os.chmod(self.scratch.root, 0o755)
        os.chown(self.scratch.path("work"), 0, 0)
        checked, result = self.check_then_run(["RA=C:\\RA"], cwd="work", user=UNPRIVILEGED_UID)
        self.assertEqual(report_message(result.stdout), b"Path/File access error", result.stdout)
        self.assertTrue(checked.stdout.endswith(b'A run would end with the error report "Path/File access error". '
                                                b"Exit status 1.\n"), checked.stdout)
        self.assertEqual(checked.returncode, 1)

    def test_a_read_only_bind_mount(self):
        self.good_setup()
        self.scratch.mkdir("ro")
        mounted = subprocess.run(["mount", "--bind", "-o", "ro", self.scratch.root, self.scratch.path("ro")],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            self.skipTest("cannot make a read-only bind mount here (needs root and mount rights)")
        self.addCleanup(subprocess.run, ["umount", self.scratch.path("ro")])
        env = ["RA=C:\\RA", "GLYPHER_DRIVE_C=" + self.scratch.path("ro")]
        checked = self.scratch.run(args=["--check"], env=env, cwd="ro")
        result = self.scratch.run(env=env, cwd="ro")
        message = report_message(result.stdout)
        self.assertEqual(message, b"Permission denied", result.stdout)
        self.assertTrue(checked.stdout.endswith(b'A run would end with the error report "' + message +
                                                b'". Exit status 1.\n'), checked.stdout)
        self.assertEqual(checked.returncode, 1)


class FailingSetupTest(CheckTestCase):
    def test_a_run_that_would_not_end_normally_gives_status_1(self):
        cases = [
            ("no bbs", lambda: self.good_setup(), [],
             "the screen \"RA or PROBOARD enviroment not set in AUTOEXEC.BAT file\""),
            ("no control file", lambda: self.scratch.write("RA/CONFIG.RA", config_ra()), ["RA=C:\\RA"],
             "the screen \"GLYPHER.CTL FILE MISSING\""),
            ("no CONFIG.RA", lambda: (self.scratch.write("glypher.ctl", POINTERS), self.scratch.mkdir("RA")),
             ["RA=C:\\RA"],
             "the screen \" CONFIG.RA file missing!!!\""),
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
             "the error report \"Path/File access error\""),
            ("short configuration", lambda: self.good_setup(config=config_ra(size=100)), ["RA=C:\\RA"],
             "the error report \"Bad record number\""),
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
