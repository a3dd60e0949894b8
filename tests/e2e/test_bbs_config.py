"""The real program against CONFIG.RA and CONFIG.PRO: what it shows from them and
the one byte that it writes back."""

import os
import shutil
import unittest

from bbs_files import PB_PROMPT_OFFSET, RA_PROMPT_OFFSET, config_pro, config_ra, filler
from glypher_harness import (CONTROL_FILE, ControlledRunTestCase, PEER_SAMPLES, Scratch, UNPRIVILEGED_UID,
                             unprivileged_available)
from glypher_screens import ERROR_REPORT, information_block, report_message


def changed_offsets(before, after):
    return [offset for offset in range(max(len(before), len(after)))
            if before[offset:offset + 1] != after[offset:offset + 1]]


class ConfigFileTest(ControlledRunTestCase):
    def test_each_package_changes_only_its_prompt_byte(self):
        cases = [
            ("RA=C:\\ra", "ra/CONFIG.RA", config_ra(b"Blue Moon  ", b"Ann\0Sysop", b"Lakeside", b"A", fill=True),
             b"RemoteAccess", (b"Blue Moon  ", b"AnnSysop", b"Lakeside"), RA_PROMPT_OFFSET),
            ("PROBOARD=C:\\pb\\", "pb/CONFIG.PRO", config_pro(b"  Joe Sysop  ", b"Night Owl", b"Harbour", b"A"),
             b"ProBoard", (b"Night Owl", b"  Joe Sysop", b"Harbour"), PB_PROMPT_OFFSET),
        ]
        for env, path, before, mode, shown, offset in cases:
            with self.subTest(mode=mode):
                self.scratch.write(path, before)
                result = self.run_glypher([env])
                after = self.scratch.read(path)
                self.assertEqual(changed_offsets(before, after), [offset])
                self.assertEqual(after[offset:offset + 1], b"B")
                # The zero byte inside a CONFIG.RA text is left out of redirected output.
                self.assertIn(information_block(mode, *shown), result.stdout)
                self.assertIn(b" Old character - A\r\n New character - B\r\n", result.stdout)

    def test_short_config_file_is_left_as_it_is(self):
        # A file too short to hold the prompt record is not grown into one the BBS
        # cannot read: the run shows it, then ends with the report.
        before = bytes(filler(100))
        self.scratch.write("pb/CONFIG.PRO", before)
        result = self.run_glypher(["PROBOARD=C:\\pb"])
        self.assertEqual(report_message(result.stdout), b"Bad record number")
        self.assertEqual(self.scratch.read("pb/CONFIG.PRO"), before)

    def test_a_config_file_linked_into_place_is_written_where_it_lies(self):
        before = config_ra(b"Linked", b"Sysop", b"Here", b"A", fill=True)
        self.scratch.write("store/CONFIG.RA", before)
        self.scratch.mkdir("ra")
        os.symlink("../store/CONFIG.RA", self.scratch.path("ra/CONFIG.RA"))
        self.run_glypher(["RA=C:\\ra"])
        self.assertTrue(os.path.islink(self.scratch.path("ra/CONFIG.RA")))
        self.assertEqual(changed_offsets(before, self.scratch.read("store/CONFIG.RA")), [RA_PROMPT_OFFSET])

    def test_shipped_config_pro(self):
        sample = os.path.join(PEER_SAMPLES, "CONFIG.PRO")
        if not os.path.exists(sample):
            self.skipTest("the shared CONFIG.PRO sample (../shared/peer-samples) is not beside the work tree")
        self.scratch.mkdir("pb")
        shutil.copyfile(sample, self.scratch.path("pb/CONFIG.PRO"))
        before = self.scratch.read("pb/CONFIG.PRO")
        result = self.run_glypher(["PROBOARD=C:\\pb"])
        self.assertIn(information_block(b"ProBoard", b"TheBest BBS", b"Joe Sysop", b"Somewhere, USA"),
                      result.stdout)
        self.assertIn(b" Old character - #\r\n New character - A\r\n", result.stdout)
        after = self.scratch.read("pb/CONFIG.PRO")
        self.assertEqual(changed_offsets(before, after), [PB_PROMPT_OFFSET])
        self.assertEqual(after[PB_PROMPT_OFFSET:PB_PROMPT_OFFSET + 1], b"A")


class ReadOnlyConfigTest(unittest.TestCase):
    """Read-only configuration files, as root and, where possible, as an unprivileged user."""

    def users(self):
        yield None
        if unprivileged_available():
            yield UNPRIVILEGED_UID

    def run_as(self, user, env, path, contents):
        scratch = Scratch(world_writable=user is not None)
        self.addCleanup(scratch.cleanup)
        scratch.write("glypher.ctl", CONTROL_FILE)
        scratch.write(path, contents)
        if user is not None:
            scratch.chown_all(user)
        scratch.make_read_only(path)
        result = scratch.run(env=env, user=user)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(scratch.read(path), contents)
        return result

    def test_read_only_config_ra_fails_before_the_information_block(self):
        contents = config_ra(b"RA Board", b"Ra Sysop", b"Here", b"A", fill=True)
        for user in self.users():
            with self.subTest(user=user):
                result = self.run_as(user, ["RA=C:\\ra"], "ra/CONFIG.RA", contents)
                self.assertEqual(report_message(result.stdout), b"Path/File access error", result.stdout)
                self.assertNotIn(b" Mode : ", result.stdout)

    def test_read_only_config_pro_is_shown_then_fails_at_the_write_back(self):
        contents = config_pro(b"Pb Sysop", b"PB Board", b"There", b"A")
        for user in self.users():
            with self.subTest(user=user):
                result = self.run_as(user, ["PROBOARD=C:\\pb"], "pb/CONFIG.PRO", contents)
                block = information_block(b"ProBoard", b"PB Board", b"Pb Sysop", b"There")
                self.assertIn(block, result.stdout)
                report = ERROR_REPORT.search(result.stdout)
                self.assertIsNotNone(report, result.stdout)
                self.assertEqual(report.group("message"), b"Path/File access error")
                self.assertTrue(result.stdout.endswith(block + report.group(0)), result.stdout)


if __name__ == "__main__":
    unittest.main()
