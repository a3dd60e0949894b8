"""The DOS program inside Debian's DOSBox, headless: one DOSBox start runs a list of
DOS commands (several runs of the program) over host directories mounted as drives,
then ends. Drive D holds the program, the test tools and what the runs leave for the
test (redirected output, saved screens); the other letters are the runs' own drives."""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

# DOSBox ends by itself (the autoexec's exit); the limit only keeps a broken emulator
# from hanging the suite.
DOSBOX_SECONDS = 120
PROGRAM = os.environ.get("GLYPHER_DOS_BIN", "")
# The test tools built for DOS (tests/dos/*.S), by their names on drive D.
TOOLS = {name: os.environ.get("GLYPHER_" + name.split(".")[0], "")
         for name in ("VIDSAVE.COM", "KEYFEED.COM", "FAKESHR.COM")}
VIDSAVE = TOOLS["VIDSAVE.COM"]
# C and E to Y: the letters a session can give the runs' drives (D is the tools').
RUN_LETTERS = "C" + "EFGHIJKLMNOPQRSTUVWXY"


def skip_reason():
    """Why the DOS tests cannot run here, or None."""
    if shutil.which("dosbox") is None:
        return "dosbox is not installed (Debian package dosbox)"
    if not PROGRAM or not os.path.isfile(PROGRAM):
        return "the DOS program is not built (make dos)"
    return dosbox_start_failure()


_start_failure = []


def dosbox_start_failure():
    """DOSBox's own words where it cannot run a command here at all, or None; asked of
    DOSBox once. A session that fails where this one runs is a failure, not a skip."""
    if not _start_failure:
        session = DosboxSession()
        try:
            session.run()
            _start_failure.append(None)
        except DosboxDidNotStart as failure:
            _start_failure.append(f"dosbox cannot run here: {failure}")
        finally:
            session.close()
    return _start_failure[0]


class DosboxDidNotStart(AssertionError):
    pass


def tool_missing(*names):
    """Why a test that needs these test tools cannot run, or None."""
    missing = [name for name in names if not TOOLS[name] or not os.path.isfile(TOOLS[name])]
    return f"{', '.join(missing)} not built (make dos)" if missing else None


class DosboxTestCase(unittest.TestCase):
    """A test of the DOS program inside DOSBox: skipped with the reason where DOSBox or
    a test tool it names in tools cannot be had."""

    tools = ()

    def setUp(self):
        reason = skip_reason() or (tool_missing(*self.tools) if self.tools else None)
        if reason:
            self.skipTest(reason)

    def new_session(self):
        """An empty session, removed with its drives when the test ends."""
        session = DosboxSession()
        self.addCleanup(session.close)
        return session


class DosboxSession:
    """Collects drives and commands, then runs them all in one DOSBox start."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="glypher-dos-")
        self.tools = os.path.join(self.root, "tools")
        os.makedirs(os.path.join(self.tools, "OUT"))
        shutil.copy(PROGRAM, os.path.join(self.tools, "GLYPHER.EXE"))
        for name, path in TOOLS.items():
            if path:
                shutil.copy(path, os.path.join(self.tools, name))
        self.drives = []    # (letter, host directory)
        self.commands = []

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def drive(self, letter):
        """A fresh empty host directory mounted as the letter."""
        path = os.path.join(self.root, "drive-" + letter)
        os.makedirs(path)
        self.drives.append((letter, path))
        return path

    def add(self, *commands):
        self.commands.extend(commands)

    def out(self, name):
        """The host path of D:\\OUT\\name after the session."""
        return os.path.join(self.tools, "OUT", name)

    def run(self):
        """Runs the commands; gives DOSBox's own output (for failure messages)."""
        home = os.path.join(self.root, "home")
        os.makedirs(home, exist_ok=True)
        # The commands go in a batch file of their own: DOSBox ends at once, before its
        # first command, when its autoexec outgrows 4 KB.
        with open(os.path.join(self.tools, "SESSION.BAT"), "w", newline="\r\n") as handle:
            handle.write("\n".join(["@echo off", *self.commands]) + "\n")
        lines = ["[sdl]", "fullscreen=false", "[cpu]", "cycles=max", "[mixer]", "nosound=true",
                 "[speaker]", "pcspeaker=false", "[dos]", "keyboardlayout=none", "[autoexec]", "@echo off",
                 f'mount d "{self.tools}"', "echo started>D:\\OUT\\STARTED"]
        lines += [f'mount {letter.lower()} "{path}"' for letter, path in self.drives]
        lines += ["call D:\\SESSION.BAT", "exit"]
        configuration = os.path.join(self.root, "dosbox.conf")
        with open(configuration, "w", newline="\r\n") as handle:
            handle.write("\n".join(lines) + "\n")
        environment = {"HOME": home, "PATH": "/usr/bin:/bin", "SDL_VIDEODRIVER": "dummy",
                       "SDL_AUDIODRIVER": "dummy"}
        process = subprocess.Popen(["dosbox", "-conf", configuration, "-exit"], env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   start_new_session=True, cwd=self.root)
        try:
            output, _ = process.communicate(timeout=DOSBOX_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise AssertionError(f"DOSBox did not end within {DOSBOX_SECONDS} seconds")
        log = output.decode(errors="replace")
        if not os.path.exists(self.out("STARTED")):
            raise DosboxDidNotStart("DOSBox ended before its first command: " + log[-300:])
        return log


def listing(path):
    """Every file below the directory as "A/B" (host spelling): its bytes."""
    files = {}
    for directory, _, names in os.walk(path):
        for name in names:
            full = os.path.join(directory, name)
            with open(full, "rb") as handle:
                files[os.path.relpath(full, path).replace(os.sep, "/")] = handle.read()
    return files


def set_environment(entries):
    """The SET commands that give a run exactly these entries of its own (the ones
    every run sets are cleared first)."""
    commands = ["set RA=", "set PROBOARD=", "set GLYPHER=", "set PATH=Z:\\"]
    for entry in entries:
        name, value = entry.split("=", 1)
        commands.append(f"set {name}={value}")
    return commands
