"""Runs the built glypher in a scratch directory with a controlled environment.

A Scratch is a temporary directory bound as drive C: (GLYPHER_DRIVE_C), so that a
drive search never walks the real root. Paths inside it are given as host paths
relative to the scratch root; dos() turns such a path into its C: form.
"""

import atexit
import os
import shutil
import subprocess
import tempfile
import unittest

from scratch_tree import ScratchTree

GLYPHER = os.environ.get("GLYPHER_BIN", "")
SOURCE_DIR = os.environ.get("GLYPHER_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
PEER_SAMPLES = os.path.abspath(os.path.join(SOURCE_DIR, "..", "shared", "peer-samples"))

UNPRIVILEGED_UID = 65534  # nobody

# A cross-built program runs under qemu's user mode: GLYPHER_BIN is then a wrapper
# that runs the program beside it (GLYPHER_TARGET_BIN) under the emulator that
# GLYPHER_EMULATOR names. What cannot be tried under the emulator skips with the reason.
EMULATOR = os.environ.get("GLYPHER_EMULATOR", "")
TARGET_PROGRAM = os.environ.get("GLYPHER_TARGET_BIN", GLYPHER)

# A control file that cycles through A, B and C.
CONTROL_FILE = b"CHARACTERS ABC\r\nCYCLE Y\r\n"


_copies = {}


def program_for(user):
    """The program to run as the user: the built one for the caller itself, else a copy
    in a directory that everyone may enter, since the build directory may lie below one
    that only its owner may enter."""
    if user is None:
        return GLYPHER
    if "copy" not in _copies:
        directory = tempfile.mkdtemp(prefix="glypher-program-")
        atexit.register(shutil.rmtree, directory, True)
        os.chmod(directory, 0o755)
        for program in {GLYPHER, TARGET_PROGRAM}:
            copy = os.path.join(directory, os.path.basename(program))
            shutil.copy2(program, copy)
            os.chmod(copy, 0o755)
        _copies["copy"] = os.path.join(directory, os.path.basename(GLYPHER))
    return _copies["copy"]


def sanitizer_build():
    """True for a build with AddressSanitizer, which cannot run under valgrind and
    reserves far more address space than any limit a test would set."""
    if "asan" in os.path.basename(os.path.dirname(GLYPHER)):
        return True
    symbols = subprocess.run(["nm", "-C", TARGET_PROGRAM], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b"__asan_init" in symbols.stdout


def is_root():
    return os.geteuid() == 0


class Result:
    def __init__(self, completed):
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.returncode = completed.returncode


class Scratch(ScratchTree):
    """A scratch drive C: for one test."""

    def __init__(self, world_writable=False):
        super().__init__(tempfile.mkdtemp(prefix="glypher-e2e-"))
        if world_writable:
            os.chmod(self.root, 0o777)

    def cleanup(self):
        self.remove()

    def dos(self, relative):
        return "C:\\" + relative.replace("/", "\\")

    def chown_all(self, uid):
        for dirpath, dirnames, filenames in os.walk(self.root):
            os.chown(dirpath, uid, uid)
            for name in filenames:
                os.lchown(os.path.join(dirpath, name), uid, uid)

    def run(self, args=(), env=None, cwd="", stdin=subprocess.DEVNULL, user=None,
            timeout=60, extra_drives=None, preexec_fn=None):
        """Runs glypher with exactly the given environment (plus the C: binding).

        env is a list of "NAME=value" entries or a dict, kept in order. Standard output
        is a pipe, so the program writes its redirected byte stream.
        """
        entries = []
        if env is not None:
            entries = list(env) if not isinstance(env, dict) else [f"{k}={v}" for k, v in env.items()]
        environment = {}
        for entry in entries:
            name, _, value = entry.partition("=")
            environment[name] = value
        environment.setdefault("GLYPHER_DRIVE_C", self.root)
        for letter, directory in (extra_drives or {}).items():
            environment[f"GLYPHER_DRIVE_{letter}"] = directory
        command = [program_for(user), *args]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", "--", *command]
        completed = subprocess.run(command, cwd=self.path(cwd), env=environment, stdin=stdin,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=timeout, preexec_fn=preexec_fn)
        return Result(completed)


class ScratchTestCase(unittest.TestCase):
    """A test case with a fresh scratch drive in self.scratch."""

    world_writable = False

    def setUp(self):
        if not GLYPHER or not os.path.exists(GLYPHER):
            self.fail("GLYPHER_BIN does not name the built program")
        self.scratch = Scratch(world_writable=self.world_writable)
        self.addCleanup(self.scratch.cleanup)


class ControlledRunTestCase(ScratchTestCase):
    """A scratch drive whose current directory holds a control file; runs must end
    with exit status 0."""

    control_file = CONTROL_FILE

    def setUp(self):
        super().setUp()
        self.scratch.write("glypher.ctl", self.control_file)

    def run_glypher(self, env):
        result = self.scratch.run(env=env)
        self.assertEqual(result.returncode, 0)
        return result


def unprivileged_available():
    """True when the tests run as root and can switch to an unprivileged user."""
    return is_root() and shutil.which("setpriv") is not None
