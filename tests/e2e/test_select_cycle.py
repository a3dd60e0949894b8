"""Cycle mode run after run: each run writes the character after the one the run
before it wrote, through the whole list and back to its start, for both packages."""

import os
import shutil
import unittest

from bbs_files import PB_PROMPT_OFFSET, RA_PROMPT_OFFSET, config_ra
from glypher_harness import PEER_SAMPLES, ScratchTestCase
from glypher_screens import character_report


# A blank and a byte above 127 are characters like any other.
CHARACTER_LIST = b"*> }\xaf"


def differing_offsets(before, after):
    return [offset for offset in range(max(len(before), len(after)))
            if before[offset:offset + 1] != after[offset:offset + 1]]


class CycleModeTest(ScratchTestCase):
    def walk(self, env, path, prompt_offset):
        """Runs until the list has been walked and wrapped, checking every step."""
        original = self.scratch.read(path)
        old = original[prompt_offset]
        # The sample's prompt character is not in the list, so the walk starts at
        # the first character.
        self.assertNotIn(old, CHARACTER_LIST)
        expected_walk = list(CHARACTER_LIST) + [CHARACTER_LIST[0], CHARACTER_LIST[1]]
        for run, new in enumerate(expected_walk):
            with self.subTest(run=run):
                result = self.scratch.run(env=env)
                self.assertEqual(result.returncode, 0)
                after = self.scratch.read(path)
                self.assertEqual(after[prompt_offset], new)
                self.assertEqual(differing_offsets(original, after), [prompt_offset])
                self.assertIn(character_report(bytes([old]), bytes([new])), result.stdout)
                old = new

    def test_remote_access_walks_the_list_and_wraps(self):
        self.scratch.write("glypher.ctl", b"; walk the list\r\nCHARACTERS " + CHARACTER_LIST + b"\r\ncycle=y\r\n")
        self.scratch.write("RA/CONFIG.RA", config_ra(b"Cycle Test BBS", b"Test Sysop", b"Test location", ord("?")))
        self.walk(["RA=C:\\RA"], "RA/CONFIG.RA", RA_PROMPT_OFFSET)

    def test_proboard_walks_the_list_and_wraps(self):
        sample = os.path.join(PEER_SAMPLES, "CONFIG.PRO")
        if not os.path.exists(sample):
            self.skipTest("the shared CONFIG.PRO sample is not beside the work tree")
        self.scratch.mkdir("PB")
        shutil.copyfile(sample, self.scratch.path("PB/CONFIG.PRO"))
        self.scratch.write("glypher.ctl", b"CHARACTERS " + CHARACTER_LIST + b"\r\nCYCLE Y\r\n")
        self.walk(["PROBOARD=C:\\PB"], "PB/CONFIG.PRO", PB_PROMPT_OFFSET)


if __name__ == "__main__":
    unittest.main()
