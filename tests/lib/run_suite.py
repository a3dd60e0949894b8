"""Runs one test file's unittest suite as one ctest entry, verbosely, and ends with
exit status 77, which ctest shows as a skip, when every test of it was skipped (a
tool it needs is missing, say), so that such a file is not counted as passed."""

import os
import sys
import unittest

SKIPPED = 77


def main(name):
    sys.path.insert(0, os.getcwd())  # the suite's folder, as `python3 -m unittest` has it
    suite = unittest.defaultTestLoader.loadTestsFromName(name)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.testsRun > 0 and len(result.skipped) == result.testsRun:
        for test, reason in result.skipped:
            print(f"skipped {test.id()}: {reason}")
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
