"""The README's pictures: tools/screenshots.py draws what the program shows in the
80x25 pane, each text in its row and colour."""

import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from glypher_harness import GLYPHER, SOURCE_DIR
from tmux_screen import VGA_PALETTE

SVG = "{http://www.w3.org/2000/svg}"
CELL_HEIGHT = 16


def texts(path):
    """(row, first column, colour number, text) of each text of a picture."""
    root = ElementTree.parse(path).getroot()
    found = []
    for text in root.iter(SVG + "text"):
        row = (int(text.get("y")) + 4) // CELL_HEIGHT
        column = int(text.get("x").split()[0]) // 9 + 1
        rgb = tuple(int(text.get("fill")[i:i + 2], 16) for i in (1, 3, 5))
        found.append((row, column, VGA_PALETTE.index(rgb), text.text))
    return root, found


class PicturesTest(unittest.TestCase):
    def test_pictures_show_the_screens_texts_in_their_places_and_colours(self):
        with tempfile.TemporaryDirectory() as output:
            subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "tools", "screenshots.py"),
                            "--program", GLYPHER, "--output", output], check=True, stdout=subprocess.DEVNULL)
            root, normal = texts(os.path.join(output, "screen-normal.svg"))
            self.assertEqual((root.get("width"), root.get("height")), ("720", "400"))
            self.assertIn((13, 1, 2, " Old character -"), normal)
            self.assertIn((13, 18, 14, "#"), normal)
            self.assertIn((14, 18, 14, "≡"), normal)
            self.assertIn((9, 16, 14, "Glypher Demo BBS"), normal)
            _, failure = texts(os.path.join(output, "screen-failure.svg"))
            self.assertIn((2, 1, 14, " CONFIG.RA file missing!!!"), failure)


if __name__ == "__main__":
    unittest.main()
