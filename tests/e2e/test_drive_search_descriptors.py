"""The drive search lists every directory of a deep drive when the process may open
only a few files at once (ulimit -n 64): its walk keeps within its own bound and waits
for descriptors instead of skipping directories."""

import os
import resource
import unittest

from bbs_files import RA_PROMPT_OFFSET, config_ra
from glypher_harness import ScratchTestCase

LIMIT = 64
CHAINS = 70  # more top directories than the walk has threads
DEPTH = 40   # as deep as the longest DOS path allows for the control file
CONTROL = b"CHARACTERS PQ\r\nCYCLE Y\r\n"


def low_descriptor_limit():
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (LIMIT, hard))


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

    def search(self):
        result = self.scratch.run(env=["RA=C:\\RA"], cwd="WORK", preexec_fn=low_descriptor_limit)
        self.assertEqual(result.returncode, 0)
        return result

    def test_the_control_file_at_the_bottom_is_found_every_time(self):
        prompts = []
        for _ in range(50):
            result = self.search()
            prompts.append(b" New character - " in result.stdout and b"FILE MISSING" not in result.stdout)
        self.assertEqual(prompts.count(True), 50)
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


if __name__ == "__main__":
    unittest.main()
