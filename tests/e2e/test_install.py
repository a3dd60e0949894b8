"""Installing: the program (stripped), its compressed manual page and the package's
documents land under DESTDIR and the prefix, and the installed page renders without
a single warning and names the version the program shows."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from glypher_harness import GLYPHER

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "CONTROL FILE",
            "SCREENS", "REDIRECTED OUTPUT", "EXIT STATUS"]
ENVIRONMENT_ENTRIES = ["GLYPHER=", "RA=", "PROBOARD=", "COMSPEC=", "GLYPHER_DRIVE_letter=directory",
                       "GLYPHER_DOSBOX=file"]


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.destdir = tempfile.mkdtemp(prefix="glypher-install-")
        self.addCleanup(shutil.rmtree, self.destdir, ignore_errors=True)

    def test_installs_a_stripped_program_a_clean_manual_page_and_the_documents(self):
        build_dir = os.path.dirname(GLYPHER)
        # As `make install` does it.
        subprocess.run(["cmake", "--install", build_dir, "--prefix", "/usr", "--strip"], check=True,
                       env={**os.environ, "DESTDIR": self.destdir},
                       stdout=subprocess.DEVNULL)
        # Nothing outside DESTDIR and the prefix.
        self.assertEqual(os.listdir(self.destdir), ["usr"])

        program = os.path.join(self.destdir, "usr/bin/glypher")
        self.assertTrue(os.access(program, os.X_OK))
        sections = subprocess.run(["readelf", "-S", "-W", program], stdout=subprocess.PIPE, check=True).stdout
        self.assertNotIn(b".symtab", sections)
        self.assertNotIn(b".debug_info", sections)
        documents = os.path.join(self.destdir, "usr/share/doc/glypher")
        self.assertEqual(sorted(os.listdir(documents)), ["README.md", "changelog.gz", "copyright", "examples"])
        with open(os.path.join(documents, "examples", "glypher.ctl"), "rb") as example:
            self.assertIn("CHARACTERS »►".encode("utf-8"), example.read())
        # The README is for the user of the installed program: nothing about the source tree.
        with open(os.path.join(documents, "README.md"), encoding="utf-8") as readme:
            installed = readme.read()
        for source_only in ("make ", "`make`", "demo/", ".svg", "DEVELOPING.md", "build/", "<!--", "-->"):
            self.assertNotIn(source_only, installed)
        for kept in ("## Quick start", "examples/glypher.ctl", "## Check a setup", "## What the screens mean"):
            self.assertIn(kept, installed)

        with gzip.open(os.path.join(self.destdir, "usr/share/man/man1/glypher.1.gz")) as page:
            source = page.read()
        rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-P-c", "-P-b", "-P-u"], input=source,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
        self.assertEqual(rendered.stderr, b"")
        text = rendered.stdout.decode("utf-8")
        headings = [line for line in text.splitlines() if line and not line[0].isspace()]
        for section in SECTIONS:
            self.assertIn(section, headings)
        for entry in ENVIRONMENT_ENTRIES:
            self.assertIn("\n       " + entry, text)

        # The page's version is the one on the program's version screen.
        shown = subprocess.run([GLYPHER, "/V"], stdout=subprocess.PIPE, env={}, check=True).stdout
        version = re.search(rb"Version (\S+)\r\n", shown).group(1).decode()
        self.assertRegex(text.splitlines()[-1], rf"^glypher {re.escape(version)}\s")


if __name__ == "__main__":
    unittest.main()
