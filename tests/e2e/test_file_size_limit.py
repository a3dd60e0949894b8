"""A file-size limit (prlimit --fsize, ulimit -f in a start script) below the
configuration file's size: the write of the prompt record fails, and the run ends with
the "Disk full" report and status 0 instead of dying by SIGXFSZ, the file unchanged."""

import os
import resource
import signal
import subprocess
import unittest

import glypher_screens as screens
from glypher_harness import CONTROL_FILE, GLYPHER
from reliability_fixtures import (ReliabilityCase, config_pro, config_ra, shown_pro_fields, shown_ra_fields,
                                  snapshot)


def file_size_limit(size):
    """A start-up for the child: the limit, and the default action of SIGXFSZ, which
    kills the process unless it ignores the signal itself."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


class FileSizeLimitTest(ReliabilityCase):
    def test_prompt_record_beyond_the_limit_is_a_full_disk(self):
        # The prompt records lie at 2695 (CONFIG.RA) and 1390 (CONFIG.PRO); standard
        # output is a pipe, which the limit does not touch.
        cases = [
            (b"RemoteAccess", "RA=C:\\ra", "ra/CONFIG.RA", config_ra(3000), shown_ra_fields(3000), 2695),
            (b"ProBoard", "PROBOARD=C:\\pb", "pb/CONFIG.PRO", config_pro(2000), shown_pro_fields(2000), 1000),
        ]
        for mode, entry, path, config, fields, limit in cases:
            with self.subTest(mode=mode, limit=limit):
                for user, scratch in self.each_user():
                    with self.subTest(user=user or "root"):
                        scratch.write("glypher.ctl", CONTROL_FILE)
                        scratch.write(path, config)
                        before = snapshot(scratch.root)
                        result = self.run_as(scratch, user, env=[entry], preexec_fn=file_size_limit(limit))
                        self.assertReport(result.stdout, screens.BANNER + screens.information_block(mode, *fields),
                                          b"Disk full")
                        self.assertUnchanged(before, snapshot(scratch.root))

    def test_redirected_output_cut_by_the_limit_ends_the_run_in_order(self):
        # The output file reaches the limit inside the banner: the rest of the output is
        # lost, the run goes on to its "Disk full" report and ends with status 0.
        limit = 100
        scratch = self.new_scratch(None)
        scratch.write("glypher.ctl", CONTROL_FILE)
        scratch.write("ra/CONFIG.RA", config_ra(3000))
        scratch.mkdir("log")
        before = snapshot(scratch.root)
        with open(scratch.path("log/out"), "wb") as output:
            completed = subprocess.run([GLYPHER], cwd=scratch.root, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.PIPE, timeout=60, preexec_fn=file_size_limit(limit),
                                       env={"GLYPHER_DRIVE_C": scratch.root, "RA": "C:\\ra"})
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(scratch.read("log/out"), screens.BANNER[:limit])
        after = snapshot(scratch.root)
        del after["log/out"]
        self.assertUnchanged(before, after)


if __name__ == "__main__":
    unittest.main()
