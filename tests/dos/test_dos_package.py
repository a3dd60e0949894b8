"""The DOS zip (make dos-package): the program and its documents as DOS wants them,
8.3 names, CR LF line ends, a README of lines of at most 80 columns, the example
control file in code page 437."""

import math
import os
import re
import struct
import unittest
import zipfile

from dosbox_session import PROGRAM

ZIP = os.environ.get("GLYPHER_DOS_ZIP", "")


class DosPackage(unittest.TestCase):
    def setUp(self):
        if not ZIP or not os.path.isfile(ZIP):
            self.skipTest("the DOS zip is not made (make dos-package)")
        self.zip = zipfile.ZipFile(ZIP)
        self.addCleanup(self.zip.close)

    def test_the_files_and_their_names(self):
        self.assertEqual(sorted(self.zip.namelist()), ["GLYPHER.CTL", "GLYPHER.EXE", "GLYPHER.TXT", "README.TXT"])
        for name in self.zip.namelist():
            self.assertRegex(name, r"^[A-Z0-9_]{1,8}\.[A-Z0-9]{1,3}$")
        with open(PROGRAM, "rb") as handle:
            self.assertEqual(self.zip.read("GLYPHER.EXE"), handle.read())

    def test_the_texts_are_dos_text(self):
        for name in ("README.TXT", "GLYPHER.TXT", "GLYPHER.CTL"):
            with self.subTest(name):
                data = self.zip.read(name)
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertNotRegex(data, rb"(?<!\r)\n")
                if name != "GLYPHER.TXT":  # the manual keeps the widths groff gives its examples
                    for line in data.split(b"\r\n"):
                        self.assertLessEqual(len(line), 80, line)

    def test_the_readme_says_what_a_dos_sysop_needs(self):
        readme = self.zip.read("README.TXT").decode("ascii")
        for needed in ("386", "conventional memory", "GLYPHER=", ":LOOP", "DOSBox", "ATTRIB"):
            self.assertIn(needed, readme)

    def test_the_memory_the_readmes_name_is_what_the_program_takes(self):
        # The .EXE header: the code's paragraphs are its stack segment's place, and the
        # data segment is a whole 64 KB; DOS adds the PSP's 256 bytes.
        with open(PROGRAM, "rb") as handle:
            header = handle.read(18)
        code = struct.unpack("<H", header[14:16])[0] * 16
        wanted = (math.ceil((code + 0x10000 + 256) / 1024), math.ceil(code / 1024))
        readme_dos = self.zip.read("README.TXT").decode("ascii")
        with open(os.path.join(os.environ["GLYPHER_SOURCE_DIR"], "README.md"), encoding="utf-8") as handle:
            readme = handle.read()
        for text in (readme_dos, readme):
            named = re.search(r"(\d+) KB of conventional memory\W+(\d+) KB of code", text)
            self.assertIsNotNone(named)
            self.assertEqual((int(named.group(1)), int(named.group(2))), wanted)

    def test_the_example_control_file_is_code_page_437(self):
        control = self.zip.read("GLYPHER.CTL")
        characters = re.search(rb"^CHARACTERS (.*)\r$", control, re.MULTILINE).group(1)
        # », ►, ■, ≡ and > as code page 437 has them.
        self.assertEqual(characters, b"\xaf\x10\xfe\xf0>")


if __name__ == "__main__":
    unittest.main()
