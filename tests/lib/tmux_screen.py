"""Runs the built glypher in a detached tmux pane of exactly 80x25 (or another size)
and reads back what a person would see: the pane's rows of cells, each a character
with its PC foreground and background colour numbers and its blinking, plus the
cursor; or every line written, the scrolled-off ones included, with wrapped lines
joined.

The program gets exactly the environment it is given (passed through env -i), plus
LANG=C.UTF-8 and a TERM unless those are given; give it GLYPHER_DRIVE_C bound to a
scratch directory, as the end-to-end harness does, so that no run searches the real
root. Every session has its own tmux server on its own socket, which is always
killed at the end.
"""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time

ROWS = 25
COLUMNS = 80

# ANSI colour index (red-green-blue bit order) to PC colour number (blue-green-red).
_PC_FROM_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

# The VGA palette: PC colour number to its 24-bit value.
VGA_PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]

_SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Cell:
    """One screen cell as seen: a character, PC colour numbers (None for the
    terminal's default colour or one that is not a PC colour) and blinking."""

    __slots__ = ("char", "fg", "bg", "blink")

    def __init__(self, char=" ", fg=None, bg=None, blink=False):
        self.char = char
        self.fg = fg
        self.bg = bg
        self.blink = blink

    def colours(self):
        return (self.fg, self.bg)

    def __repr__(self):
        blink = " blink" if self.blink else ""
        return f"Cell({self.char!r} {self.fg} on {self.bg}{blink})"


class Screen:
    """A capture: rows and columns are 1-based, as the program counts them."""

    def __init__(self, cells, cursor):
        self.cells = cells  # [row - 1][column - 1]
        self.cursor = cursor  # (row, column)

    @property
    def rows(self):
        return len(self.cells)

    def cell(self, row, column):
        return self.cells[row - 1][column - 1]

    def text(self, row, first=1, last=None):
        return "".join(cell.char for cell in self.cells[row - 1][first - 1:last])

    def colours(self, row, first=1, last=None):
        """The set of (foreground, background) pairs in the columns of a row."""
        return {cell.colours() for cell in self.cells[row - 1][first - 1:last]}

    def find(self, text):
        """(row, column) of the first place where the text stands, or None."""
        for row in range(1, self.rows + 1):
            column = self.text(row).find(text)
            if column >= 0:
                return (row, column + 1)
        return None

    def dump(self):
        return "\n".join(f"{row:2} |{self.text(row)}|" for row in range(1, self.rows + 1))


def _pc_from_rgb(rgb):
    return VGA_PALETTE.index(rgb) if rgb in VGA_PALETTE else None


def _pc_from_indexed(index):
    if 0 <= index < 8:
        return _PC_FROM_ANSI[index]
    if 8 <= index < 16:
        return _PC_FROM_ANSI[index - 8] + 8
    return None


class _Pen:
    """The SGR state while reading a capture."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.blink = False

    def apply(self, parameters):
        codes = [int(p) if p else 0 for p in parameters.split(";")] if parameters else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code == 0:
                self.reset()
            elif code == 5 or code == 6:
                self.blink = True
            elif code == 25:
                self.blink = False
            elif 30 <= code <= 37:
                self.fg = _PC_FROM_ANSI[code - 30]
            elif 90 <= code <= 97:
                self.fg = _PC_FROM_ANSI[code - 90] + 8
            elif 40 <= code <= 47:
                self.bg = _PC_FROM_ANSI[code - 40]
            elif 100 <= code <= 107:
                self.bg = _PC_FROM_ANSI[code - 100] + 8
            elif code == 39:
                self.fg = None
            elif code == 49:
                self.bg = None
            elif code in (38, 48):
                colour, used = None, 1
                if i + 2 < len(codes) and codes[i + 1] == 5:
                    colour, used = _pc_from_indexed(codes[i + 2]), 3
                elif i + 4 < len(codes) and codes[i + 1] == 2:
                    colour, used = _pc_from_rgb(tuple(codes[i + 2:i + 5])), 5
                if code == 38:
                    self.fg = colour
                else:
                    self.bg = colour
                i += used
                continue
            i += 1


def parse_capture(text, cursor, rows=ROWS, columns=COLUMNS):
    """Turns `capture-pane -p -e -N` output into a Screen of rows by columns cells. The
    SGR state carries on from one line to the next, as tmux writes it."""
    pen = _Pen()
    cells = []
    lines = text.split("\n")
    for line in lines[:rows]:
        row = []
        position = 0
        for match in _SGR.finditer(line):
            for char in line[position:match.start()]:
                row.append(Cell(char, pen.fg, pen.bg, pen.blink))
            pen.apply(match.group(1))
            position = match.end()
        for char in line[position:]:
            row.append(Cell(char, pen.fg, pen.bg, pen.blink))
        row = row[:columns]
        row.extend(Cell() for _ in range(columns - len(row)))
        cells.append(row)
    while len(cells) < rows:
        cells.append([Cell() for _ in range(columns)])
    return Screen(cells, cursor)


class TmuxSession:
    """One run of a program in its own tmux server. Use as a context manager."""

    def __init__(self, program, args=(), env=None, cwd=None, term="tmux-256color",
                 columns=COLUMNS, rows=ROWS, prompt=None):
        """columns and rows: the pane's size. prompt: a text written to the terminal once
        the program has ended, as a shell writes its prompt."""
        if shutil.which("tmux") is None:
            raise RuntimeError("tmux is not installed")
        entries = list(env.items()) if isinstance(env, dict) else [
            tuple(entry.split("=", 1)) for entry in (env or [])]
        names = {name for name, _ in entries}
        if "LANG" not in names:
            entries.append(("LANG", "C.UTF-8"))
        if "TERM" not in names:
            entries.append(("TERM", term))
        self.columns = columns
        self.rows = rows
        self.prompt = prompt
        self.program = program
        self.args = list(args)
        self.entries = [f"{name}={value}" for name, value in entries]
        self.cwd = cwd or os.getcwd()
        self.workdir = tempfile.mkdtemp(prefix="glypher-tmux-")
        self.socket = os.path.join(self.workdir, "socket")
        self.status_file = os.path.join(self.workdir, "status")
        self.mode_files = (os.path.join(self.workdir, "mode-before"), os.path.join(self.workdir, "mode-after"))
        self.started = False

    # --- lifetime -------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _tmux(self, *arguments, timeout=30, check=True):
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                       "HOME": self.workdir, "SHELL": "/bin/sh"}
        completed = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *arguments],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment,
                                   timeout=timeout)
        if check and completed.returncode != 0:
            raise RuntimeError(f"tmux {arguments[0]} failed: {completed.stderr.decode(errors='replace')}")
        return completed.stdout.decode("utf-8", errors="replace")

    def start(self):
        tmux = f"tmux -S {shlex.quote(self.socket)}"
        run = shlex.join(["env", "-i", *self.entries, self.program, *self.args])
        # The program starts only once the status line is gone and the pane has its size;
        # the pane then stays, so that the screen can be read after the program ended.
        # The terminal mode is noted before and after the run, to show that it is restored.
        # The shell outlives an interrupt typed at the program (which gets the default action).
        before, after = (shlex.quote(path) for path in self.mode_files)
        prompt = f"printf %s {shlex.quote(self.prompt)}; " if self.prompt is not None else ""
        script = (f"trap : INT QUIT; {tmux} wait-for go; stty -g > {before}; {run}; "
                  f"echo $? > {shlex.quote(self.status_file)}; {prompt}"
                  f"stty -g > {after}; {tmux} wait-for -S done; sleep 600")
        self._tmux("new-session", "-d", "-x", str(self.columns), "-y", str(self.rows), "-c", self.cwd, script)
        self.started = True
        self._tmux("set-option", "-g", "status", "off")
        size = self._tmux("display-message", "-p", "#{pane_width}x#{pane_height}").strip()
        if size != f"{self.columns}x{self.rows}":
            raise RuntimeError(f"the pane is {size}, not {self.columns}x{self.rows}")
        self._tmux("wait-for", "-S", "go")

    def close(self):
        if self.started:
            self._tmux("kill-server", check=False)
            self.started = False
        shutil.rmtree(self.workdir, ignore_errors=True)

    # --- watching and typing --------------------------------------------------

    def wait_until_ended(self, timeout=30):
        """Waits for the program to end and returns its exit status."""
        self._tmux("wait-for", "done", timeout=timeout)
        with open(self.status_file) as handle:
            return int(handle.read().strip())

    def has_ended(self):
        return os.path.exists(self.status_file)

    def terminal_modes(self):
        """The terminal mode (stty -g) before and after the run; call once it has ended."""
        modes = []
        for path in self.mode_files:
            with open(path) as handle:
                modes.append(handle.read().strip())
        return tuple(modes)

    def capture(self):
        text = self._tmux("capture-pane", "-p", "-e", "-N")
        y, x = self._tmux("display-message", "-p", "#{cursor_y} #{cursor_x}").split()
        return parse_capture(text, (int(y) + 1, int(x) + 1), self.rows, self.columns)

    def capture_lines(self):
        """Every line written so far, the scrolled-off ones included, each wrapped line
        joined into one, as a Screen whose rows are those lines (trailing empty ones
        dropped); its cursor is not known."""
        text = self._tmux("capture-pane", "-p", "-e", "-J", "-S", "-")
        lines = text.rstrip("\n").split("\n")
        while lines and not _SGR.sub("", lines[-1]).strip():
            lines.pop()
        width = max([len(_SGR.sub("", line)) for line in lines] + [self.columns])
        return parse_capture("\n".join(lines), None, len(lines), width)

    def wait_for_text(self, text, timeout=10):
        """Captures until the text stands somewhere on the screen; the last capture."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.capture()
            if screen.find(text) is not None:
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} did not appear on the screen:\n{screen.dump()}")
            time.sleep(0.05)

    def answer_key_wait(self, *keys, pause=0.6, attempts=5, within=2.0):
        """Types the keys at a key wait until the program ends. Keys typed during the
        wait's opening pause are rightly discarded, so it waits past that first and
        types again while the program is still running. True when the program ended."""
        time.sleep(pause)
        for _ in range(attempts):
            self.send_keys(*keys)
            deadline = time.monotonic() + within
            while time.monotonic() < deadline:
                if self.has_ended():
                    return True
                time.sleep(0.05)
        return False

    def send_keys(self, *keys, literal=False):
        """Types keys: tmux key names (Enter, Up, C-c) or, with literal, plain text."""
        self._tmux("send-keys", *(["-l"] if literal else []), *keys)
