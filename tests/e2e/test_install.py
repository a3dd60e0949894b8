"""Installing: the program and its manual page land under DESTDIR and the prefix,
and the installed page renders without a single warning."""

import os
import shutil
import subprocess
import tempfile
import unittest

from glypher_harness import GLYPHER

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "CONTROL FILE",
            "SCREENS", "REDIRECTED OUTPUT", "EXIT STATUS"]
ENVIRONMENT_ENTRIES = ["GLYPHER=", "RA=", "PROBOARD=", "COMSPEC=", "GLYPHER_DRIVE_letter=directory"]


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.destdir = tempfile.mkdtemp(prefix="glypher-install-")
        self.addCleanup(shutil.rmtree, self.destdir, ignore_errors=True)

    def test_installs_the_program_and_a_clean_manual_page(self):
        build_dir = os.path.dirname(GLYPHER)
        subprocess.run(["cmake", "--install", build_dir, "--prefix", "/usr"], check=True,
                       env={**os.environ, "DESTDIR": self.destdir},
                       stdout=subprocess.DEVNULL)

        program = os.path.join(self.destdir, "usr/bin/glypher")
        self.assertTrue(os.access(program, os.X_OK))
        page = os.path.join(self.destdir, "usr/share/man/man1/glypher.1")
        self.assertTrue(os.path.isfile(page))
        # Nothing outside DESTDIR and the prefix.
        self.assertEqual(os.listdir(self.destdir), ["usr"])

        rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-P-c", "-P-b", "-P-u", page],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
        self.assertEqual(rendered.stderr, b"")
        text = rendered.stdout.decode("utf-8")
        headings = [line for line in text.splitlines() if line and not line[0].isspace()]
        for section in SECTIONS:
            self.assertIn(section, headings)
        for entry in ENVIRONMENT_ENTRIES:
            self.assertIn("\n       " + entry, text)


if __name__ == "__main__":
    unittest.main()
