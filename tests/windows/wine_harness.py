"""Runs the Windows build of glypher under wine with an exact environment block.

The tests run inside a prefix that wine_session.py made (WINEPREFIX). A Drive is a
scratch directory mapped as a drive letter in the prefix's dosdevices, taken by
creating the link (which fails when another test holds the letter) and given back
by removing it. The program is started by the launcher, which hands it exactly the
given environment entries, first and in order; wine adds a few of its own after them.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from scratch_tree import ScratchTree

WINE = next((path for path in ("/usr/lib/wine/wine64", shutil.which("wine64") or "") if path and os.path.exists(path)),
            "/usr/lib/wine/wine64")
WINESERVER = next((path for path in ("/usr/lib/wine/wineserver", shutil.which("wineserver") or "")
                   if path and os.path.exists(path)), "/usr/lib/wine/wineserver")

GLYPHER = os.environ.get("GLYPHER_BIN", "")
# 64 or 32: which of the two programs (and its unit tests) this run of a suite tests.
BITS = os.environ.get("GLYPHER_WINDOWS_BITS", "64")
LAUNCHER = os.environ.get("GLYPHER_LAUNCHER", "")
UNIT_TESTS = os.environ.get("GLYPHER_UNIT_TESTS", "")

# Letters the tests take for their drives; Q is never mapped, so it names a missing drive.
DRIVE_LETTERS = "DEFGHIJKLMNOPRSTUVWXY"


def why_wine_cannot_run():
    """Empty when wine is there and starts; else the reason."""
    if not os.path.exists(WINE):
        return "wine64 is not installed (Debian packages wine and wine64)"
    if not os.path.exists(WINESERVER):
        return "wineserver is not installed"
    try:
        subprocess.run([WINE, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=60)
    except (OSError, subprocess.SubprocessError) as error:
        return f"wine64 does not start: {error}"
    return ""


_why_no_32_bit = None


def why_these_programs_cannot_run():
    """Empty where wine runs programs of the build under test; for the 32-bit build,
    the reason where this wine runs none (a wine without its i386 part, or a prefix
    made before that part was installed). Asked of wine's own 32-bit cmd, not of the
    program under test, so that a fault of ours is never taken for a missing wine."""
    global _why_no_32_bit
    if BITS != "32":
        return ""
    if _why_no_32_bit is None:
        try:
            completed = subprocess.run([WINE, "C:\\windows\\syswow64\\cmd.exe", "/c", "echo 32-bit"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       timeout=120)
            ran = completed.returncode == 0 and b"32-bit" in completed.stdout
        except (OSError, subprocess.SubprocessError):
            ran = False
        _why_no_32_bit = "" if ran else (
            "this wine runs no 32-bit programs: it needs the i386 architecture and wine32:i386 "
            "(tools/install-deps windows installs them where the system offers them)")
    return _why_no_32_bit


def windows_path(unix_path):
    """The Z: form of a host path, the way wine shows the host's root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def prefix():
    return os.environ.get("WINEPREFIX", "")


class Drive(ScratchTree):
    """A scratch directory mapped as a drive letter of the prefix."""

    def __init__(self, root=None):
        super().__init__(root or tempfile.mkdtemp(prefix="glypher-wine-drive-"))
        os.chmod(self.root, 0o755)
        self.letter = None
        for letter in DRIVE_LETTERS:
            link = os.path.join(prefix(), "dosdevices", letter.lower() + ":")
            try:
                os.symlink(self.root, link)
            except FileExistsError:
                continue
            self.letter = letter
            self.link = link
            break
        if self.letter is None:
            raise RuntimeError("no drive letter left in the wine prefix")

    def release(self):
        os.unlink(self.link)
        self.remove()

    def dos(self, relative=""):
        return self.letter + ":\\" + relative.replace("/", "\\")


class Result:
    def __init__(self, completed):
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.returncode = completed.returncode


def environment_text(entry):
    """An entry as Windows keeps it: text as given, bytes read as DOS (code page 437)
    bytes, the way a sysop types them in the console."""
    return entry.decode("cp437") if isinstance(entry, bytes) else entry


def launch_command(program, directory, command_line, environment, request_directory, output_code_page=None):
    """The wine command line that starts program (a Windows path) in the directory with
    exactly these environment entries, and with that console output code page if given."""
    request = os.path.join(request_directory, "request")
    fields = [field.encode("latin-1") if isinstance(field, str) else field for field in (program, directory, command_line)]
    fields += [environment_text(entry).encode("utf-8") for entry in environment]
    with open(request, "wb") as handle:
        handle.write(b"\0".join(fields) + b"\0")
    options = ["--output-code-page", str(output_code_page)] if output_code_page else []
    return [WINE, LAUNCHER, *options, windows_path(request)]


def run_program(program, directory, command_line, environment, stdin=subprocess.DEVNULL, timeout=120):
    with tempfile.TemporaryDirectory(prefix="glypher-wine-request-") as requests:
        command = launch_command(program, directory, command_line, environment, requests)
        completed = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=timeout)
    return Result(completed)


def run_glypher(directory, environment, tail="", stdin=subprocess.DEVNULL, timeout=120):
    """Runs glypher.exe with its working directory at the DOS path and exactly the
    given environment entries ("NAME=value", in order)."""
    command_line = "glypher" + (" " + tail if tail else "")
    return run_program(windows_path(GLYPHER), directory, command_line, environment, stdin=stdin, timeout=timeout)


class WineTestCase(unittest.TestCase):
    """A test under wine, with a drive in self.drive; skipped outside a wine session."""

    def setUp(self):
        if not prefix():
            self.skipTest("no wine prefix: run through tests/windows/wine_session.py (make test-windows)")
        if not GLYPHER or not os.path.exists(GLYPHER) or not os.path.exists(LAUNCHER):
            self.fail("GLYPHER_BIN and GLYPHER_LAUNCHER must name the Windows builds")
        reason = why_these_programs_cannot_run()
        if reason:
            self.skipTest(reason)
        self.drive = Drive()
        self.addCleanup(self.drive.release)
