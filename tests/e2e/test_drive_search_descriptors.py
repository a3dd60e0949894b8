"""The drive search lists every directory of a deep drive when the process may open
only a few files at once (ulimit -n 64, 16, 8): its walk keeps within its own bound instead of
skipping directories. Where it can have no descriptor at all (ulimit -n 5), the run
ends at once with the error report for "Too many files"."""

import os
import resource
import unittest
from concurrent.futures import ThreadPoolExecutor

from bbs_files import RA_PROMPT_OFFSET, config_ra
from glypher_harness import GLYPHER, ScratchTestCase, sanitizer_build
from glypher_screens import report_message

LIMIT = 64
CHAINS = 70  # more top directories than the walk has threads
DEPTH = 40   # as deep as the longest DOS path allows for the control file
CONTROL = b"CHARACTERS PQ\r\nCYCLE Y\r\n"
# Searches at each limit: 50 at 64, and at the lower ones 10, or as many as
# GLYPHER_LOW_LIMIT_RUNS says.
LOWER_RUNS = int(os.environ.get("GLYPHER_LOW_LIMIT_RUNS", "10"))
# Searches at once: each limit is the child's own, so runs side by side keep it, and
# they share the directory they make their listing files in as runs of a BBS's nodes do.
AT_ONCE = max(1, min(4, (os.cpu_count() or 1) // 2))


def descriptor_limit(soft):
    """For preexec_fn: the soft limit of open files in the child."""
    def lower():
        _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    return lower


class DeepDriveUnderALowDescriptorLimit(ScratchTestCase):
    """C:\\Cnn for nn from 00 to 69, each a chain of DEPTH directories "d" that hold
    a side directory "s" each, which the walk reaches only after the chain below."""

    def setUp(self):
        super().setUp()
        self.scratch.write("RA/CONFIG.RA", config_ra(prompt=b"P", size=RA_PROMPT_OFFSET + 1))
        self.scratch.mkdir("WORK")
        for chain in range(CHAINS):
            self.scratch.mkdir(self.bottom(chain))
            level = f"C{chain:02d}"
            for _ in range(DEPTH):
                level += "/d"
                os.mkdir(self.scratch.path(level + "/s"))
        self.scratch.write(self.bottom(CHAINS - 1) + "/GLYPHER.CTL", CONTROL)

    @staticmethod
    def bottom(chain):
        return f"C{chain:02d}" + "/d" * DEPTH

    def search(self, limit=LIMIT, timeout=60):
        result = self.scratch.run(env=["RA=C:\\RA"], cwd="WORK", preexec_fn=descriptor_limit(limit), timeout=timeout)
        self.assertEqual(result.returncode, 0)
        return result

    def test_the_control_file_at_the_bottom_is_found_every_time(self):
        # Down to 8, where the run and its interpreter leave the walk three.
        def found(limit):
            result = self.search(limit)
            return b" New character - " in result.stdout and b"FILE MISSING" not in result.stdout

        for limit, runs in ((LIMIT, 50), (16, LOWER_RUNS), (8, LOWER_RUNS)):
            with ThreadPoolExecutor(AT_ONCE) as pool:
                prompts = list(pool.map(found, [limit] * runs))
            self.assertEqual(prompts.count(True), runs, limit)
            self.assertEqual(sorted(os.listdir(self.scratch.path("WORK"))), [])

    def test_every_chain_is_walked_to_its_bottom(self):
        # An empty match is deleted and the search runs again: one pass for each
        # chain, in the walk's order, before the control file of the last one.
        for chain in range(CHAINS - 1):
            self.scratch.write(self.bottom(chain) + "/GLYPHER.CTL", b"")
        result = self.search()
        self.assertIn(b" New character - Q\r\n", result.stdout)
        left = [chain for chain in range(CHAINS - 1) if self.scratch.exists(self.bottom(chain) + "/GLYPHER.CTL")]
        self.assertEqual(left, [])


@unittest.skipIf(GLYPHER and os.path.exists(GLYPHER) and sanitizer_build(),
                 "the sanitizers check memory through pipes of their own, which these limits leave no room for")
class NoDescriptorForTheSearch(ScratchTestCase):
    """With 5 descriptors the walk of the search cannot open a directory below the
    drive's top (standard input, output and error, the listing file and the top take
    them all): waiting cannot help, so the run ends at once with the error report for
    "Too many files" (it waited 30 s and then said the control file was missing). With
    6 it lists the drive one directory at a time or says the same; never that the
    control file is missing, which is there."""

    def setUp(self):
        super().setUp()
        self.config = config_ra(prompt=b"P", size=RA_PROMPT_OFFSET + 1)
        self.scratch.write("RA/CONFIG.RA", self.config)
        self.scratch.mkdir("WORK")
        self.scratch.write("BBS/CTL/GLYPHER.CTL", CONTROL)

    def search(self, limit):
        # Well below the 30 s of the wait that was.
        result = self.scratch.run(env=["RA=C:\\RA"], cwd="WORK", preexec_fn=descriptor_limit(limit), timeout=15)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(os.listdir(self.scratch.path("WORK")), [])
        self.assertEqual(self.scratch.read("BBS/CTL/GLYPHER.CTL"), CONTROL)
        return result

    def test_no_descriptor_for_the_walk_ends_with_too_many_files(self):
        result = self.search(5)
        self.assertEqual(report_message(result.stdout), b"Too many files", result.stdout)
        self.assertEqual(self.scratch.read("RA/CONFIG.RA"), self.config)

    def test_one_descriptor_more_lists_the_drive_or_says_too_many_files(self):
        result = self.search(6)
        self.assertNotIn(b"FILE MISSING", result.stdout)
        if report_message(result.stdout) != b"Too many files":
            self.assertIn(b" New character - Q\r\n", result.stdout)


if __name__ == "__main__":
    unittest.main()
