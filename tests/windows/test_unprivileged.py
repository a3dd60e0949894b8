"""Read-only files under wine for a user who is not root, in a prefix of that user's
own: wine itself lets root write a read-only file, this user it does not, and the
program refuses both alike."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import glypher_screens as screens
from bbs_files import config_ra
import wine_harness

UNPRIVILEGED_UID = 65534  # nobody
ERROR_ADDRESS = rb" in module GLYFX    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n\Z"
CONTROL = b"CHARACTERS ABC\r\nCYCLE Y\r\n"


def as_user(command):
    return ["setpriv", f"--reuid={UNPRIVILEGED_UID}", f"--regid={UNPRIVILEGED_UID}", "--clear-groups", "--",
            *command]


class ReadOnlyFilesAsAnUnprivilegedUser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not wine_harness.prefix():
            raise unittest.SkipTest("no wine session: run through tests/windows/wine_session.py")
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            raise unittest.SkipTest("needs root and setpriv to run as another user")
        cls.session = tempfile.mkdtemp(prefix="glypher-wine-user-")
        os.chmod(cls.session, 0o755)
        # The programs where that user can reach them.
        for program in (wine_harness.GLYPHER, wine_harness.LAUNCHER):
            shutil.copy2(program, cls.session)
        cls.glypher = os.path.join(cls.session, os.path.basename(wine_harness.GLYPHER))
        cls.launcher = os.path.join(cls.session, os.path.basename(wine_harness.LAUNCHER))
        cls.home = os.path.join(cls.session, "home")
        cls.drive_root = os.path.join(cls.session, "drive")
        for directory in (cls.home, cls.drive_root):
            os.makedirs(directory)
            os.chown(directory, UNPRIVILEGED_UID, UNPRIVILEGED_UID)
        cls.environment = {"PATH": "/usr/bin:/bin", "HOME": cls.home, "WINEDEBUG": "-all",
                           "WINEPREFIX": os.path.join(cls.home, "prefix"), "WINEDLLOVERRIDES": "mscoree,mshtml="}
        subprocess.run(as_user([wine_harness.WINE, "wineboot", "-i"]), env=cls.environment, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        subprocess.run(as_user([wine_harness.WINESERVER, "-w"]), env=cls.environment, timeout=300)
        subprocess.run(as_user([wine_harness.WINESERVER, "-p"]), env=cls.environment, check=True, timeout=60)
        subprocess.run(as_user([wine_harness.WINE, "cmd", "/c", "exit"]), env=cls.environment,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        os.symlink(cls.drive_root, os.path.join(cls.environment["WINEPREFIX"], "dosdevices", "d:"))

    @classmethod
    def tearDownClass(cls):
        subprocess.run(as_user([wine_harness.WINESERVER, "-k"]), env=cls.environment, stderr=subprocess.DEVNULL,
                       timeout=60)
        shutil.rmtree(cls.session, ignore_errors=True)

    def setUp(self):
        for name in os.listdir(self.drive_root):
            shutil.rmtree(os.path.join(self.drive_root, name))

    def write(self, relative, data, read_only=False):
        full = os.path.join(self.drive_root, relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as handle:
            handle.write(data)
        for directory, _, names in os.walk(self.drive_root):
            os.chown(directory, UNPRIVILEGED_UID, UNPRIVILEGED_UID)
            for name in names:
                os.chown(os.path.join(directory, name), UNPRIVILEGED_UID, UNPRIVILEGED_UID)
        os.chmod(full, 0o444 if read_only else 0o644)

    def run_glypher(self, entries):
        requests = tempfile.mkdtemp(prefix="request-", dir=self.session)
        os.chmod(requests, 0o755)
        command = wine_harness.launch_command(wine_harness.windows_path(self.glypher), "D:\\BBS", "glypher",
                                              entries, requests)
        command[1] = self.launcher
        completed = subprocess.run(as_user(command), env=self.environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        shutil.rmtree(requests)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        return completed.stdout

    def test_read_only_configuration_and_control_files_end_in_the_error_report(self):
        for read_only in ("RA/CONFIG.RA", "BBS/glypher.ctl"):
            with self.subTest(read_only=read_only):
                self.setUp()
                files = {"BBS/glypher.ctl": CONTROL, "RA/CONFIG.RA": config_ra(prompt=b"A")}
                for relative, data in files.items():
                    self.write(relative, data, read_only=relative == read_only)
                output = self.run_glypher(["RA=D:\\RA"])
                self.assertTrue(output.startswith(screens.BANNER), output)
                self.assertRegex(output, re.escape(b"\r\nPath/File access error") + ERROR_ADDRESS)
                for relative, data in files.items():
                    with open(os.path.join(self.drive_root, relative), "rb") as handle:
                        self.assertEqual(handle.read(), data, relative)
                self.assertEqual(sorted(os.listdir(os.path.join(self.drive_root, "BBS"))), ["glypher.ctl"])


if __name__ == "__main__":
    unittest.main()
