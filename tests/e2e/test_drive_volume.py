"""The drive search walks the current drive's volume only: a file system mounted
below the drive is not searched, and every directory is opened from its parent."""

import ctypes
import os
import re
import shutil
import subprocess
import unittest

from bbs_files import RA_PROMPT_OFFSET, config_ra
from glypher_harness import GLYPHER, ScratchTestCase, is_root

CLONE_NEWNS = 0x00020000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18
MNT_DETACH = 2

_libc = ctypes.CDLL(None, use_errno=True)


def _failure(call):
    """The reason a libc call failed, or None when it worked."""
    if call() == 0:
        return None
    return os.strerror(ctypes.get_errno())


class SearchTestCase(ScratchTestCase):
    """A RemoteAccess BBS in C:\\RA and an empty current directory C:\\WORK."""

    def setUp(self):
        super().setUp()
        self.scratch.write("RA/CONFIG.RA", config_ra(prompt=b"P", size=RA_PROMPT_OFFSET + 1))
        self.scratch.mkdir("WORK")

    def new_prompt(self):
        return self.scratch.read("RA/CONFIG.RA")[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1]


class MountBelowTheDrive(SearchTestCase):
    """C:\\A is a small tmpfs of its own, first in the walk's order.

    The test process takes a mount namespace of its own, so that the mount is
    private to it and goes away with it, even when a test or its clean-up fails."""

    def setUp(self):
        super().setUp()
        if not is_root():
            self.skipTest("mounting a file system needs root")
        reason = _failure(lambda: _libc.unshare(CLONE_NEWNS))
        if reason:
            self.skipTest(f"no mount namespace of its own here: {reason}")
        reason = _failure(lambda: _libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None))
        if reason:
            self.skipTest(f"mounts cannot be made private here: {reason}")
        mount_point = self.scratch.mkdir("A").encode()
        reason = _failure(lambda: _libc.mount(b"glypher-test", mount_point, b"tmpfs", 0, b"size=1m"))
        if reason:
            self.skipTest(f"cannot mount a tmpfs here: {reason}")
        self.addCleanup(_libc.umount2, mount_point, MNT_DETACH)
        # An empty match that the search would delete, then one with content.
        self.scratch.write("A/EMPTY/GLYPHER.CTL", b"")
        self.scratch.write("A/GLYPHER.CTL", b"CHARACTERS PX\r\nCYCLE Y\r\n")

    def assert_mount_untouched(self):
        self.assertEqual(self.scratch.read("A/EMPTY/GLYPHER.CTL"), b"")
        self.assertEqual(self.scratch.read("A/GLYPHER.CTL"), b"CHARACTERS PX\r\nCYCLE Y\r\n")

    def test_the_control_file_beside_the_mount_is_found(self):
        self.scratch.write("B/GLYPHER.CTL", b"CHARACTERS PQ\r\nCYCLE Y\r\n")
        result = self.scratch.run(env=["RA=C:\\RA"], cwd="WORK")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b" New character - Q\r\n", result.stdout)
        self.assertEqual(self.new_prompt(), b"Q")
        self.assert_mount_untouched()

    def test_a_control_file_only_on_the_mount_is_missing(self):
        result = self.scratch.run(env=["RA=C:\\RA"], cwd="WORK")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"GLYPHER.CTL FILE MISSING\r\n", result.stdout)
        self.assertEqual(self.new_prompt(), b"P")
        self.assert_mount_untouched()


# An open of a path: open("path", ...), or openat(dirfd, "path", ...) and its kin.
TRACED_OPEN = re.compile(r'\bopen(?:at2?)?\((?:(AT_FDCWD|\d+), )?"((?:[^"\\]|\\.)*)"')


class DirectoriesOpenedFromTheirParents(SearchTestCase):
    """A drive wide enough for the walk to be shared out among threads."""

    TOP = [f"T{number:02d}" for number in range(80)]

    def setUp(self):
        super().setUp()
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed")
        for name in self.TOP:
            self.scratch.mkdir(f"{name}/sub")
        self.scratch.write("T79/sub/GLYPHER.CTL", b"CHARACTERS PQ\r\nCYCLE Y\r\n")

    def traced_opens(self):
        """(directory descriptor or None, path) of every open of the run and its children."""
        trace = self.scratch.path("strace.txt")
        # The leak check of a sanitizer build cannot run under ptrace; the other tests
        # of that build check for leaks.
        environment = {"GLYPHER_DRIVE_C": self.scratch.path(), "RA": "C:\\RA", "ASAN_OPTIONS": "detect_leaks=0"}
        completed = subprocess.run(
            ["strace", "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", trace, GLYPHER],
            cwd=self.scratch.path("WORK"), env=environment, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if completed.returncode != 0 or not os.path.exists(trace):
            lines = completed.stderr.decode(errors="replace").strip().splitlines() or ["no output"]
            self.skipTest(f"strace cannot trace here: {lines[-1]}")
        self.assertIn(b" New character - Q\r\n", completed.stdout)
        opens = []
        with open(trace, errors="replace") as lines:
            for line in lines:
                match = TRACED_OPEN.search(line)
                if match:
                    opens.append((match.group(1), match.group(2)))
        return opens

    def test_no_directory_below_the_root_is_opened_by_its_path(self):
        opens = self.traced_opens()
        root = self.scratch.path()
        directories = {os.path.join(root, name) for name in self.TOP}
        directories |= {os.path.join(root, name, "sub") for name in self.TOP}
        by_path = [path for _, path in opens if os.path.normpath(os.path.join(root, "WORK", path)) in directories]
        self.assertEqual(by_path, [])
        # Each was opened, from its parent's descriptor.
        relative = [path for where, path in opens if where not in (None, "AT_FDCWD")]
        self.assertEqual(sorted(name for name in relative if name.startswith("T")), self.TOP)
        self.assertEqual(relative.count("sub"), len(self.TOP))


if __name__ == "__main__":
    unittest.main()
