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

    @unittest.skipIf(shutil.which("clang++-14") is None, "clang++-14, whose library lacks it, is not installed")
    def test_a_library_without_source_location_is_refused_by_name(self):
        build, completed = configure("-DCMAKE_CXX_COMPILER=clang++-14")
        self.addCleanup(shutil.rmtree, build, ignore_errors=True)
        self.assertNotEqual(completed.returncode, 0)
        self.assertIn("has no std::source_location", " ".join(completed.stdout.split()))


if __name__ == "__main__":
    unittest.main()
