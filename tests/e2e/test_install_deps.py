"""tools/install-deps: it installs only the packages that are missing, as root with
apt-get, through sudo otherwise, and without either names them and fails. Run with
stand-ins for dpkg-query, apt-get and sudo that note what they were asked."""

import os
import shutil
import subprocess
import tempfile
import unittest

from glypher_harness import SOURCE_DIR, UNPRIVILEGED_UID, is_root, unprivileged_available

SCRIPT = os.path.join(SOURCE_DIR, "tools", "install-deps")

STAND_INS = {
    # Installed unless named in MISSING.
    "dpkg-query": '''case " $MISSING " in *" ${@: -1} "*) exit 1 ;; esac; echo "install ok installed"''',
    "apt-get": '''echo "apt-get uid=$(id -u) $*" >> "$LOG"; case " $* " in *" install "*) [ -z "$FAIL_INSTALL" ] ;; esac''',
    # A 64-bit PC (ARCH= another) whose foreign architectures are FOREIGN.
    "dpkg": '''case "$1" in --print-architecture) echo "${ARCH:-amd64}" ;;
                 --print-foreign-architectures) echo "$FOREIGN" ;; *) echo "dpkg uid=$(id -u) $*" >> "$LOG" ;; esac''',
    "sudo": '''[ "$1" = -n ] && shift; [ "$1" = true ] && exit 0; echo "sudo $*" >> "$LOG"; "$@"''',
}
TOOLS = ["bash", "env", "grep", "id"]


class InstallDepsTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.mkdtemp(prefix="glypher-deps-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)
        os.chmod(self.directory, 0o755)
        self.log = os.path.join(self.directory, "log")
        # A copy that an unprivileged user can reach, wherever the work tree lies.
        self.script = os.path.join(self.directory, "install-deps")
        shutil.copyfile(SCRIPT, self.script)

    def path_with(self, *stand_ins):
        """A PATH of the real tools the script needs and the given stand-ins."""
        bin_dir = tempfile.mkdtemp(dir=self.directory)
        os.chmod(bin_dir, 0o755)
        for tool in TOOLS:
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        for name in stand_ins:
            path = os.path.join(bin_dir, name)
            with open(path, "w") as handle:
                handle.write("#!/bin/bash\n" + STAND_INS[name] + "\n")
            os.chmod(path, 0o755)
        return bin_dir

    def run_script(self, what, missing, path, user=None, **settings):
        open(self.log, "w").close()
        os.chmod(self.log, 0o666)
        completed = subprocess.run(["bash", self.script, what],
                                   env={"PATH": path, "MISSING": missing, "LOG": self.log, **settings},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, user=user)
        with open(self.log) as handle:
            return completed, handle.read().splitlines()

    @unittest.skipUnless(is_root(), "needs root")
    def test_as_root_installs_only_what_is_missing_or_nothing(self):
        path = self.path_with("dpkg-query", "apt-get", "sudo")
        completed, log = self.run_script("demo", "g++ tmux", path)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(log, ["apt-get uid=0 update", "apt-get uid=0 install -y --no-install-recommends g++"])
        completed, log = self.run_script("test", "", path)
        self.assertEqual((completed.returncode, log), (0, []))
        # The walk benchmark's cold runs are compared with ripgrep: make bench gets it.
        completed, log = self.run_script("bench", "ripgrep", path)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(log, ["apt-get uid=0 update", "apt-get uid=0 install -y --no-install-recommends ripgrep"])

    @unittest.skipUnless(is_root(), "needs root")
    def test_32_bit_wine_comes_from_the_i386_architecture_or_its_tests_are_skipped(self):
        path = self.path_with("dpkg-query", "dpkg", "apt-get", "sudo")
        install = "apt-get uid=0 install -y --no-install-recommends wine32:i386"
        completed, log = self.run_script("windows", "wine32:i386", path)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(log, ["dpkg uid=0 --add-architecture i386", "apt-get uid=0 update", install])

        cases = [("no i386 package to be had", {"FOREIGN": "i386", "FAIL_INSTALL": "1"},
                  ["apt-get uid=0 update", install]),
                 ("not a 64-bit PC", {"ARCH": "arm64"}, [])]
        for what, settings, expected in cases:
            with self.subTest(what):
                completed, log = self.run_script("test", "wine32:i386", path, **settings)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                self.assertEqual(log, expected)
                self.assertIn("the 32-bit Windows tests will be skipped", completed.stderr)

    @unittest.skipUnless(unprivileged_available(), "needs root to run as an unprivileged user")
    def test_without_root_it_goes_through_sudo_or_names_the_packages(self):
        completed, log = self.run_script("package", "lintian", self.path_with("dpkg-query", "apt-get", "sudo"),
                                         user=UNPRIVILEGED_UID)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(log, ["sudo apt-get update", f"apt-get uid={UNPRIVILEGED_UID} update",
                               "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends lintian",
                               f"apt-get uid={UNPRIVILEGED_UID} install -y --no-install-recommends lintian"])

        completed, log = self.run_script("package", "lintian fakeroot", self.path_with("dpkg-query", "apt-get"),
                                         user=UNPRIVILEGED_UID)
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(log, [])
        self.assertIn("apt-get install fakeroot lintian", completed.stderr)

    def test_unknown_part_is_a_usage_error(self):
        completed, _ = self.run_script("everything", "", self.path_with("dpkg-query"))
        self.assertEqual(completed.returncode, 2)
        self.assertIn("usage:", completed.stderr)


if __name__ == "__main__":
    unittest.main()
