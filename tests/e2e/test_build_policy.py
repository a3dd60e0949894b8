"""The build as a packager meets it: warnings are errors only when asked for, and a
compiler whose library lacks std::source_location is refused at configure time with
a message that says so."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from glypher_harness import SOURCE_DIR


def configure(*options):
    build = tempfile.mkdtemp(prefix="glypher-configure-")
    completed = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", build, "-DBUILD_TESTING=OFF",
                                "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", *options],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return build, completed


class BuildPolicyTest(unittest.TestCase):
    def compile_commands(self, *options):
        build, completed = configure(*options)
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        self.assertEqual(completed.returncode, 0, completed.stdout)
        with open(os.path.join(build, "compile_commands.json")) as handle:
            return [entry["command"] for entry in json.load(handle)]

    def test_warnings_are_errors_only_when_asked_for(self):
        for options, werror in (((), False), (("-DCMAKE_BUILD_TYPE=Release",), False),
                                (("-DCMAKE_COMPILE_WARNING_AS_ERROR=ON",), True)):
            with self.subTest(options=options):
                commands = self.compile_commands(*options)
                self.assertTrue(commands)
                self.assertEqual({"-Werror" in command.split() for command in commands}, {werror})
                self.assertTrue(all("-Wall" in command.split() for command in commands))

    def test_the_shipped_build_never_takes_the_checked_builds_warning_policy(self):
        # A build directory left with warnings as errors (as a checked build leaves its
        # cache) is configured without them again by the target that install, demo and
        # package build through; and no checked leg of make test builds there.
        build, completed = configure("-DCMAKE_COMPILE_WARNING_AS_ERROR=ON")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        self.assertEqual(completed.returncode, 0, completed.stdout)
        dry = subprocess.run(["make", "-n", "-C", SOURCE_DIR, "program", "BUILD=" + build, "NO_INSTALL=1"],
                             stdout=subprocess.PIPE, text=True, check=True).stdout
        configure_line = next(line for line in dry.splitlines() if line.startswith("cmake -S"))
        subprocess.run(configure_line.split(), cwd=SOURCE_DIR, stdout=subprocess.DEVNULL, check=True)
        with open(os.path.join(build, "compile_commands.json")) as handle:
            commands = [entry["command"] for entry in json.load(handle)]
        self.assertTrue(commands)
        self.assertFalse(any("-Werror" in command.split() for command in commands))
        for leg in ("test-normal", "test-asan", "check"):
            legs = subprocess.run(["make", "-n", "-C", SOURCE_DIR, leg, "BUILD=" + build, "NO_INSTALL=1"],
                                  stdout=subprocess.PIPE, text=True, check=True).stdout
            self.assertNotIn(build, legs, leg)

    @unittest.skipIf(shutil.which("clang++-14") is None, "clang++-14, whose library lacks it, is not installed")
    def test_a_library_without_source_location_is_refused_by_name(self):
        build, completed = configure("-DCMAKE_CXX_COMPILER=clang++-14")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        self.assertNotEqual(completed.returncode, 0)
        self.assertIn("has no std::source_location", " ".join(completed.stdout.split()))


if __name__ == "__main__":
    unittest.main()
