#!/usr/bin/env python3
"""Draws the README's pictures of the screen: runs the real program in an 80x25 tmux
pane on the demo BBS, reads back what a person sees there (characters and PC colours)
and writes it as SVG, one cell per character.

    screen-normal.svg   a normal ProBoard run on the demo BBS
    screen-failure.svg  the failure screen of a RemoteAccess directory without CONFIG.RA

Usage: screenshots.py --program PATH --output DIRECTORY      (`make pictures`)
"""

import argparse
import os
import shutil
import sys
import tempfile
from xml.sax.saxutils import escape

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "lib"))

from tmux_screen import COLUMNS, ROWS, VGA_PALETTE, TmuxSession  # noqa: E402

CELL_WIDTH = 9
CELL_HEIGHT = 16
FONT_SIZE = 15
# What the terminal's own colours (no PC colour given) look like on a PC screen.
DEFAULT_FOREGROUND = 7
DEFAULT_BACKGROUND = 0

PICTURES = [
    # file, what it shows, environment of the run, files of the scratch BBS (host path, demo file)
    ("screen-normal.svg", "glypher after a normal run for ProBoard on the demo BBS",
     ["PROBOARD=C:\\PB", "GLYPHER=C:\\BBS"], [("BBS/glypher.ctl", "glypher.ctl"), ("PB/CONFIG.PRO", "CONFIG.PRO")]),
    ("screen-failure.svg", "glypher's screen when the RemoteAccess directory holds no CONFIG.RA",
     ["RA=C:\\RA", "GLYPHER=C:\\BBS"], [("BBS/glypher.ctl", "glypher.ctl"), ("RA/", None)]),
]


def colour(number, default):
    red, green, blue = VGA_PALETTE[default if number is None else number]
    return f"#{red:02x}{green:02x}{blue:02x}"


def runs(cells, key):
    """(first column, cells) for each run of neighbouring cells with the same key."""
    start = 0
    for column in range(1, len(cells) + 1):
        if column == len(cells) or key(cells[column]) != key(cells[start]):
            yield start, cells[start:column]
            start = column


def svg(screen, title):
    width, height = COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             f'viewBox="0 0 {width} {height}" role="img">',
             f"<title>{escape(title)}</title>",
             f'<rect width="{width}" height="{height}" fill="{colour(None, DEFAULT_BACKGROUND)}"/>']
    for row, cells in enumerate(screen.cells):
        y = row * CELL_HEIGHT
        for first, run in runs(cells, lambda cell: cell.bg):
            if colour(run[0].bg, DEFAULT_BACKGROUND) == colour(None, DEFAULT_BACKGROUND):
                continue
            parts.append(f'<rect x="{first * CELL_WIDTH}" y="{y}" width="{len(run) * CELL_WIDTH}" '
                         f'height="{CELL_HEIGHT}" fill="{colour(run[0].bg, DEFAULT_BACKGROUND)}"/>')
    parts.append(f'<g font-family="DejaVu Sans Mono, Menlo, Consolas, monospace" font-size="{FONT_SIZE}" '
                 'xml:space="preserve">')
    for row, cells in enumerate(screen.cells):
        baseline = row * CELL_HEIGHT + CELL_HEIGHT - 4
        for first, run in runs(cells, lambda cell: (cell.fg, cell.blink)):
            while run and run[-1].char == " ":
                run = run[:-1]
            if not run:
                continue
            # One position per character, so that every glyph sits in its own cell
            # whatever the font's widths.
            xs = " ".join(str((first + index) * CELL_WIDTH) for index in range(len(run)))
            text = escape("".join(cell.char for cell in run))
            blink = ('<animate attributeName="opacity" values="1;0" dur="0.5s" calcMode="discrete" '
                     'repeatCount="indefinite"/>') if run[0].blink else ""
            parts.append(f'<text x="{xs}" y="{baseline}" fill="{colour(run[0].fg, DEFAULT_FOREGROUND)}">'
                         f"{text}{blink}</text>")
    parts.append("</g>")
    # The cursor, an underline in its cell's colour as on a PC.
    cursor_row, cursor_column = screen.cursor
    if 1 <= cursor_row <= ROWS and 1 <= cursor_column <= COLUMNS:
        cell = screen.cell(cursor_row, cursor_column)
        parts.append(f'<rect x="{(cursor_column - 1) * CELL_WIDTH}" y="{cursor_row * CELL_HEIGHT - 3}" '
                     f'width="{CELL_WIDTH}" height="2" fill="{colour(cell.fg, DEFAULT_FOREGROUND)}"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def capture(program, env, files):
    """What the run leaves on the screen, with the scratch directory as drive C:."""
    scratch = tempfile.mkdtemp(prefix="glypher-pictures-")
    try:
        for path, demo_file in files:
            target = os.path.join(scratch, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if demo_file:
                shutil.copyfile(os.path.join(SOURCE_DIR, "demo", demo_file), target)
        with TmuxSession(program, env=[f"GLYPHER_DRIVE_C={scratch}", *env],
                         cwd=os.path.join(scratch, "BBS")) as session:
            session.wait_until_ended()
            return session.capture()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--output", required=True)
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    for name, title, env, files in PICTURES:
        screen = capture(program, env, files)
        path = os.path.join(options.output, name)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(svg(screen, title))
        print(f"wrote {path}")


if __name__ == "__main__":
    main()
