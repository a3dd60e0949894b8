"""Redirected output keeps its order with what a child program writes to the same
standard output: the run's own text written before the child starts comes first."""

import unittest

from glypher_harness import ScratchTestCase
from glypher_screens import BANNER, report_message


class OutputOrderTest(ScratchTestCase):
    def test_child_output_comes_after_the_banner_and_before_the_report(self):
        # An interpreter of the user's own that only says what it was asked, so that
        # the search finds nothing and the run ends in the error report.
        self.scratch.write("TOOLS/shell", b"#!/bin/sh\nprintf 'CHILD %s\\r\\n' \"$2\"\n", mode=0o755)
        result = self.scratch.run(env=["COMSPEC=C:\\TOOLS\\shell"])
        self.assertEqual(result.returncode, 0)
        # The interpreter writes nothing into "drv", which the run made empty, so the
        # report follows the child's line.
        self.assertEqual(report_message(result.stdout, BANNER + b"CHILD cd>drv\r\n"), b"Input past end of file",
                         result.stdout)


if __name__ == "__main__":
    unittest.main()
