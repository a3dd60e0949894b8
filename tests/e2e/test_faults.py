"""Faults met by the real program: a full disk, directories and odd names where files
belong, huge and tiny files, a crowded environment and a vanished working directory.
Each run must end with its screen or error report and exit status 0, and no byte of any
file may change except the one prompt record."""

import os
import resource
import signal
import unittest

import glypher_screens as screens
from bbs_files import PB_PROMPT_OFFSET, RA_PROMPT_OFFSET
from glypher_harness import CONTROL_FILE
from reliability_fixtures import (ReliabilityCase, config_pro, config_ra, shown_pro_fields, shown_ra_fields,
                                  snapshot)

RA = "RA=C:\\ra"
PROBOARD = "PROBOARD=C:\\pb"
# The screen of a normal run on config_ra(3000), whose prompt character A becomes B.
NORMAL_RA_RUN = screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), b"A", b"B")


def next_in_list(old):
    """The cycle-mode successor in CONTROL_FILE's list ABC of a prompt byte."""
    return {b"A": b"B", b"B": b"C"}.get(old, b"A")


class FaultTest(ReliabilityCase):
    def test_full_disk_at_the_write_back(self):
        # The prompt record of a 3000-byte CONFIG.RA lies past a file size limit of 2048,
        # so the write-back's one byte is refused as a disk that is full.
        def file_size_limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))

        for user, scratch in self.each_user():
            with self.subTest(user=user or "root"):
                scratch.write("glypher.ctl", CONTROL_FILE)
                scratch.write("ra/CONFIG.RA", config_ra(3000))
                before = snapshot(scratch.root)
                result = self.run_as(scratch, user, env=[RA], preexec_fn=file_size_limit)
                shown = screens.BANNER + screens.information_block(b"RemoteAccess", *shown_ra_fields(3000))
                self.assertReport(result.stdout, shown, b"Disk full")
                self.assertUnchanged(before, snapshot(scratch.root))

    def test_directories_where_files_belong(self):
        cases = [
            ("CONFIG.RA is a directory", "ra/CONFIG.RA", [RA]),
            ("CONFIG.PRO is a directory", "pb/CONFIG.PRO", [PROBOARD]),
            ("glypher.ctl in the current directory is a directory", "glypher.ctl", [RA]),
            ("glypher.ctl in the named directory is a directory", "ctl/glypher.ctl", ["GLYPHER=C:\\ctl", RA]),
        ]
        files = {"glypher.ctl": CONTROL_FILE, "ra/CONFIG.RA": config_ra(3000), "pb/CONFIG.PRO": config_pro(2000)}
        for label, directory, env in cases:
            with self.subTest(label):
                for user, scratch in self.each_user():
                    with self.subTest(user=user or "root"):
                        for path, data in files.items():
                            if path != directory:
                                scratch.write(path, data)
                        scratch.write(directory + "/inside", b"kept")
                        before = snapshot(scratch.root)
                        result = self.run_as(scratch, user, env=env)
                        self.assertReport(result.stdout, screens.BANNER, b"Path/File access error")
                        self.assertUnchanged(before, snapshot(scratch.root))

    def test_control_directory_with_forbidden_characters(self):
        names = ["C:\\a+b", "C:\\a,b", "C:\\a;b", "C:\\a<b", "C:\\a=b", "C:\\a>b", "C:\\a[b", "C:\\a]b",
                 "C:\\a|b", "C:\\a\"b", "C:\\a\x01b", "C:\\a\tb", "C:\\a:b", "C:\\a*", "C:\\a?b",
                 "C:\\" + "d" * 120]
        for name in names:
            with self.subTest(glypher=name):
                for user, scratch in self.each_user():
                    with self.subTest(user=user or "root"):
                        scratch.write("glypher.ctl", CONTROL_FILE)
                        scratch.write("ra/CONFIG.RA", config_ra(3000))
                        before = snapshot(scratch.root)
                        result = self.run_as(scratch, user, env=["GLYPHER=" + name, RA])
                        self.assertReport(result.stdout, screens.BANNER, b"Bad file name")
                        self.assertUnchanged(before, snapshot(scratch.root))

    def test_control_file_of_100_mb_in_one_line(self):
        characters = b"ABCDEFGHIJ" * 10_000_000
        for user, scratch in self.each_user():
            with self.subTest(user=user or "root"):
                scratch.write("glypher.ctl", b"CYCLE Y\r\nCHARACTERS " + characters)
                scratch.write("ra/CONFIG.RA", config_ra(3000))
                before = snapshot(scratch.root)
                result = self.run_as(scratch, user, env=[RA], timeout=120)
                self.assertEqual(result.stdout, NORMAL_RA_RUN)
                after = snapshot(scratch.root)
                self.assertOnlyPromptChanged(before, after, "ra/CONFIG.RA", RA_PROMPT_OFFSET, b"B")
                os.remove(scratch.path("glypher.ctl"))

    def test_config_file_lengths(self):
        packages = [
            (b"RemoteAccess", RA, "ra/CONFIG.RA", config_ra, (0, 1, 2695, 2696, 1_000_000),
             screens.CONFIG_RA_MISSING, shown_ra_fields, RA_PROMPT_OFFSET),
            (b"ProBoard", PROBOARD, "pb/CONFIG.PRO", config_pro, (0, 1, 1390, 1391, 1_000_000),
             screens.CONFIG_PRO_MISSING, shown_pro_fields, PB_PROMPT_OFFSET),
        ]
        for mode, entry, path, make_config, sizes, missing_screen, shown_fields, prompt_offset in packages:
            for size in sizes:
                with self.subTest(mode=mode, size=size):
                    for user, scratch in self.each_user():
                        with self.subTest(user=user or "root"):
                            scratch.write("glypher.ctl", CONTROL_FILE)
                            scratch.write(path, make_config(size))
                            before = snapshot(scratch.root)
                            result = self.run_as(scratch, user, env=[entry])
                            after = snapshot(scratch.root)
                            if size == 0:
                                self.assertEqual(result.stdout, missing_screen)
                                self.assertUnchanged(before, after)
                                continue
                            if size <= prompt_offset:
                                # Too short to hold the prompt record: shown, then left as
                                # it is rather than grown into a file the BBS cannot read.
                                self.assertReport(result.stdout,
                                                  screens.BANNER + screens.information_block(mode, *shown_fields(size)),
                                                  b"Bad record number")
                                self.assertUnchanged(before, after)
                                continue
                            new = next_in_list(b"A")
                            self.assertEqual(result.stdout,
                                             screens.normal_run(mode, *shown_fields(size), b"A", new))
                            self.assertOnlyPromptChanged(before, after, path, prompt_offset, new)

    def test_environment_of_254_and_255_entries(self):
        # The harness adds the entry that binds drive C:, so the list holds one fewer.
        for count in (254, 255):
            with self.subTest(entries=count):
                for user, scratch in self.each_user():
                    with self.subTest(user=user or "root"):
                        scratch.write("glypher.ctl", CONTROL_FILE)
                        scratch.write("ra/CONFIG.RA", config_ra(3000))
                        env = [RA] + [f"FILLER{index:03}=x" for index in range(count - 2)]
                        before = snapshot(scratch.root)
                        result = self.run_as(scratch, user, env=env)
                        after = snapshot(scratch.root)
                        if count == 254:
                            self.assertEqual(result.stdout, NORMAL_RA_RUN)
                            self.assertOnlyPromptChanged(before, after, "ra/CONFIG.RA", RA_PROMPT_OFFSET, b"B")
                        else:
                            self.assertReport(result.stdout, screens.BANNER, b"Illegal function call")
                            self.assertUnchanged(before, after)

    def test_working_directory_that_was_deleted(self):
        cases = [
            # The control file's relative name needs the current directory.
            ("relative control file", [RA], "Device unavailable"),
            # Named directories need none, so the run is a normal one.
            ("named directories", ["GLYPHER=C:\\ctl", RA], None),
            # The search's temporary files are relative names again.
            ("search from a named directory without a control file", ["GLYPHER=C:\\empty", RA],
             "Device unavailable"),
        ]
        for label, env, message in cases:
            with self.subTest(label):
                for user, scratch in self.each_user():
                    with self.subTest(user=user or "root"):
                        scratch.write("glypher.ctl", CONTROL_FILE)
                        scratch.write("ctl/glypher.ctl", CONTROL_FILE)
                        scratch.mkdir("empty")
                        scratch.write("ra/CONFIG.RA", config_ra(3000))
                        gone = scratch.mkdir("gone")
                        before = snapshot(scratch.root)
                        del before["gone"]
                        result = self.run_as(scratch, user, env=env, cwd="gone", preexec_fn=lambda: os.rmdir(gone))
                        after = snapshot(scratch.root)
                        if message is None:
                            self.assertEqual(result.stdout, NORMAL_RA_RUN)
                            self.assertOnlyPromptChanged(before, after, "ra/CONFIG.RA", RA_PROMPT_OFFSET, b"B")
                        else:
                            self.assertReport(result.stdout, screens.BANNER, message.encode())
                            self.assertUnchanged(before, after)


if __name__ == "__main__":
    unittest.main()
