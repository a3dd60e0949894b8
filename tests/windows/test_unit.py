"""The unit tests and the platform contract test, built for Windows, under wine."""

import os
import subprocess
import unittest

import wine_harness


class UnitTestsUnderWine(unittest.TestCase):
    def test_every_unit_and_contract_test_passes(self):
        if not wine_harness.prefix():
            self.skipTest("no wine prefix: run through tests/windows/wine_session.py (make test-windows)")
        reason = wine_harness.why_these_programs_cannot_run()
        if reason:
            self.skipTest(reason)
        drive = wine_harness.Drive()
        self.addCleanup(drive.release)
        completed = subprocess.run([wine_harness.WINE, wine_harness.UNIT_TESTS, "--gtest_brief=1"],
                                   env=dict(os.environ, GLYPHER_TEST_DRIVE=drive.letter), cwd=drive.root,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   timeout=600)
        output = completed.stdout.decode(errors="replace")
        self.assertEqual(completed.returncode, 0, output)
        # The contract test must have run on Windows files, not been skipped.
        self.assertNotIn("SKIPPED", output, output)
        self.assertIn("PASSED", output, output)


if __name__ == "__main__":
    unittest.main()
