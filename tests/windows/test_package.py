"""The zip for Windows users (make windows-package): both programs, each as
GLYPHER.EXE in a folder of its own, the README written for them, the manual as text
with every glyph, and the licence; the text files with DOS line ends."""

import glob
import os
import struct
import unittest
import zipfile

import wine_harness
from test_resources import RT_MANIFEST, RT_VERSION, resources_of

EXPECTED = ["README.TXT", "64-BIT/GLYPHER.EXE", "32-BIT/GLYPHER.EXE", "GLYPHER.TXT", "LICENSE.TXT"]
# The machine field of a PE header: x86-64 and i386.
MACHINES = {"64-BIT/GLYPHER.EXE": 0x8664, "32-BIT/GLYPHER.EXE": 0x014C}


def machine_of(program):
    (header,) = struct.unpack_from("<I", program, 0x3C)
    assert program[header:header + 4] == b"PE\0\0"
    return struct.unpack_from("<H", program, header + 4)[0]


class PackageTest(unittest.TestCase):
    def setUp(self):
        found = glob.glob(os.path.join(os.path.dirname(wine_harness.GLYPHER), "glypher-*-windows.zip"))
        self.assertEqual(len(found), 1, "make windows-package makes one zip beside glypher.exe")
        with zipfile.ZipFile(found[0]) as package:
            self.names = package.namelist()
            self.files = {name: package.read(name) for name in self.names}

    def test_both_programs_and_the_documents(self):
        self.assertEqual(sorted(self.names), sorted(EXPECTED))
        for name, machine in MACHINES.items():
            self.assertEqual(machine_of(self.files[name]), machine, name)
            # Stripping keeps the manifest and the version resource.
            self.assertLessEqual({(RT_VERSION, 1), (RT_MANIFEST, 1)}, set(resources_of(self.files[name])), name)

    def test_text_files_have_dos_line_ends(self):
        for name in ("README.TXT", "GLYPHER.TXT", "LICENSE.TXT"):
            text = self.files[name]
            self.assertNotIn(b"\n", text.replace(b"\r\n", b""), name)
            self.assertNotIn(b"\r", text.replace(b"\r\n", b""), name)

    def test_readme_is_short_plain_text_for_windows_users(self):
        text = self.files["README.TXT"].decode("ascii")
        lines = text.split("\r\n")
        self.assertLess(len(lines), 150)
        self.assertEqual([line for line in lines if len(line) > 78], [])
        for needed in ("32-BIT\\GLYPHER.EXE", "64-BIT\\GLYPHER.EXE", "Windows XP or later",
                       "Pentium Pro", "@echo off", "Notepad", "GLYPHER.CTL",
                       "GLYPHER.CTL FILE MISSING", "CONFIG.RA file missing!!!", "in module GLYFX"):
            self.assertIn(needed, text)
        # Nothing of the developers' README: no build commands, no Markdown.
        for foreign in ("apt-get", "make test", "```", "](", "man glypher"):
            self.assertNotIn(foreign, text)

    def test_manual_shows_every_glyph(self):
        text = self.files["GLYPHER.TXT"]
        self.assertTrue(text.startswith(b"\xef\xbb\xbf"), "Notepad needs the byte order mark to read UTF-8")
        manual = text.decode("utf-8")
        self.assertIn("\u00bb", manual)
        self.assertNotIn("\ufffd", manual)
        self.assertNotIn("\b", manual)


if __name__ == "__main__":
    unittest.main()
