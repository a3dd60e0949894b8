"""The screens of the DOS program, cell for cell with their colours, against the Linux
program's screen model as tmux shows it: each run's video memory is saved by VIDSAVE.COM
right after the run, all runs in one DOSBox start. The error report's key wait is
answered by KEYFEED.COM inside DOSBox and by a key typed into tmux for the Linux program."""

import os
import shutil
import tempfile
import unittest

import glypher_screens as screens
from bbs_files import config_ra
from dosbox_session import RUN_LETTERS, DosboxTestCase, set_environment
from tmux_screen import TmuxSession

LINUX_GLYPHER = os.environ.get("GLYPHER_LINUX_BIN", "")
CONTROL = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
RA = config_ra(name=b"The Board", sysop=b"Sysop Name", location=b"Somewhere", prompt=b"A")
LINUX_HELP = "Help: see man glypher or the README"
DOS_HELP = screens.EMAIL.decode()

# How a run's input is given: the console, with no key wait; NUL; the console, with a
# key some time after the report's key wait began.
CONSOLE, FROM_NUL, KEY_LATER = "console", "NUL", "a key later"
# Three seconds: past the key wait's pause.
KEY_TICKS = 54
KEY_WAIT_TEXT = "Hit any key to return to system"

# (what, files, environment, tail, input); "{drive}" is the run's drive.
SCREENS = [
    ("a normal run", {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": RA}, ("RA={drive}:\\RA",), "", CONSOLE),
    # Each byte 10 in the name is a line end: the closing lines scroll rows 1 to 24.
    ("a run that scrolls", {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": config_ra(
        name=b"Top" + b"\n" * 10 + b"Bottom", sysop=b"Sysop Name", location=b"Somewhere")}, ("RA={drive}:\\RA",), "",
     CONSOLE),
    ("the version screen", {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": RA}, ("RA={drive}:\\RA",), "/V", CONSOLE),
    ("the environment not set", {"BBS/glypher.ctl": CONTROL}, (), "", CONSOLE),
    ("CONFIG.RA missing", {"BBS/glypher.ctl": CONTROL, "RA/x": b""}, ("RA={drive}:\\RA",), "", CONSOLE),
    ("the control file missing", {"RA/CONFIG.RA": RA, "BBS/x": b""}, ("RA={drive}:\\RA",), "", CONSOLE),
    # With input from NUL the report does not wait for a key.
    ("the error report", {"BBS/glypher.ctl": CONTROL}, ("RA={drive}:\\NOPE",), "", FROM_NUL),
    # On the console it writes the key wait's text, and a line end after the key.
    ("the error report after its key wait", {"BBS/glypher.ctl": CONTROL}, ("RA={drive}:\\NOPE",), "", KEY_LATER),
]


def write_files(root, files):
    for relative, data in files.items():
        full = os.path.join(root, *relative.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as handle:
            handle.write(data)


def dos_cells(saved):
    """(text of each row, (foreground, background, blink) of each cell, cursor) of a VIDSAVE file."""
    rows, colours = [], []
    for row in range(25):
        cells = saved[row * 160:(row + 1) * 160]
        rows.append(bytes(cells[0::2]).decode("cp437"))
        colours.append([(a & 15, (a >> 4) & 7, bool(a & 128)) for a in cells[1::2]])
    column, row = saved[4000], saved[4001]
    return rows, colours, (row + 1, column + 1)


def linux_cells(screen):
    rows = [screen.text(row).replace(LINUX_HELP, DOS_HELP) for row in range(1, 26)]
    colours = [[(cell.fg, cell.bg, cell.blink) for cell in screen.cells[row]] for row in range(25)]
    return rows, colours, screen.cursor


class DosScreens(DosboxTestCase):
    tools = ("VIDSAVE.COM", "KEYFEED.COM")

    def setUp(self):
        super().setUp()
        if not LINUX_GLYPHER or shutil.which("tmux") is None:
            self.skipTest("the Linux program (GLYPHER_LINUX_BIN) and tmux are needed for the screen model")

    def linux_screen(self, files, entries, tail, given):
        root = tempfile.mkdtemp(prefix="glypher-dos-model-")
        self.addCleanup(shutil.rmtree, root, True)
        write_files(root, files)
        env = [f"GLYPHER_DRIVE_C={root}"] + [entry.replace("{drive}", "C") for entry in entries]
        command = f"exec {LINUX_GLYPHER} {tail} </dev/null" if given == FROM_NUL else f"exec {LINUX_GLYPHER} {tail}"
        with TmuxSession("/bin/sh", args=["-c", command], env=env, cwd=os.path.join(root, "BBS")) as session:
            if given == KEY_LATER:
                session.wait_for_text(KEY_WAIT_TEXT)
                self.assertTrue(session.answer_key_wait("a"), "the Linux program did not end on a key")
            self.assertEqual(session.wait_until_ended(), 0)
            return session.capture()

    def test_each_screen_cell_for_cell(self):
        session = self.new_session()
        for number, ((_, files, entries, tail, given), letter) in enumerate(zip(SCREENS, RUN_LETTERS)):
            write_files(session.drive(letter), files)
            session.add(*set_environment([entry.replace("{drive}", letter) for entry in entries]))
            run = f"D:\\GLYPHER.EXE {tail}".rstrip() + (" <NUL" if given == FROM_NUL else "")
            if given == KEY_LATER:
                session.add(f"D:\\KEYFEED.COM L {KEY_TICKS} 1E61")
            session.add(f"{letter}:", "cd \\BBS", run, f"D:\\VIDSAVE.COM D:\\OUT\\{number}.SCR")
        log = session.run()
        for number, (what, files, entries, tail, given) in enumerate(SCREENS):
            with self.subTest(what):
                path = session.out(f"{number}.SCR")
                self.assertTrue(os.path.exists(path), log)
                with open(path, "rb") as handle:
                    dos_rows, dos_colours, dos_cursor = dos_cells(handle.read())
                linux_rows, linux_colours, linux_cursor = linux_cells(
                    self.linux_screen(files, entries, tail, given))
                dump = "\n" + "\n".join(f"{n + 1:2} |{row}|" for n, row in enumerate(dos_rows))
                for row in range(25):
                    self.assertEqual(dos_rows[row], linux_rows[row], f"row {row + 1}" + dump)
                    self.assertEqual(dos_colours[row], linux_colours[row], f"colours of row {row + 1}" + dump)
                self.assertEqual(dos_cursor, linux_cursor, dump)


if __name__ == "__main__":
    unittest.main()
