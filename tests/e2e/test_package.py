"""The Debian package of the built program: lintian --pedantic -I finds nothing in it
but the program's own screen texts (a typo included), so it is built with the
hardening Debian gives its packages; it carries the version the program shows and is
made for the architecture the program was built for."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from glypher_harness import GLYPHER, TARGET_PROGRAM

# The Debian architecture of a program, by its ELF header's class and machine.
ARCHITECTURES = {(2, 62): "amd64", (2, 183): "arm64", (1, 40): "armhf"}


def program_architecture(program):
    with open(program, "rb") as handle:
        header = handle.read(20)
    return ARCHITECTURES.get((header[4], int.from_bytes(header[18:20], "little")), "unknown")


@unittest.skipIf(shutil.which("lintian") is None, "lintian is not installed")
@unittest.skipIf(shutil.which("cpack") is None or shutil.which("dpkg-deb") is None,
                 "cpack or dpkg-deb is not installed")
class PackageTest(unittest.TestCase):
    def test_package_is_lintian_clean_and_has_the_programs_version(self):
        build_dir = os.path.dirname(GLYPHER)
        with tempfile.TemporaryDirectory(prefix="glypher-package-") as output:
            subprocess.run(["cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", output],
                           check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            [package] = glob.glob(os.path.join(output, "*.deb"))

            checked = subprocess.run(["lintian", "--no-cfg", "--pedantic", "-I", package], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
            # The screen texts are the program's own, typos included, and the manual
            # quotes them: those findings the package cannot mend.
            own_texts = re.compile(r"I: glypher: (spelling-error-in-binary|typo-in-manual-page) enviroment environment ")
            # Fortified functions need an optimised build, and the sanitizer builds go without.
            with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
                settings = cache.read()
            unfortified = "GLYPHER_SANITIZE:BOOL=ON" in settings or "CMAKE_BUILD_TYPE:STRING=Debug" in settings
            findings = [line for line in checked.stdout.splitlines()
                        if re.match(r"[EWIP]: ", line) and not own_texts.match(line)
                        and not (unfortified and "hardening-no-fortify-functions" in line)]
            self.assertEqual(findings, [])
            self.assertEqual(checked.returncode, 0, checked.stdout)

            version, architecture = subprocess.run(
                ["dpkg-deb", "--field", package, "Version", "Architecture"], stdout=subprocess.PIPE,
                check=True, text=True).stdout.split()[1::2]
            self.assertEqual(os.path.basename(package), f"glypher_{version}_{architecture}.deb")
            self.assertEqual(architecture, program_architecture(TARGET_PROGRAM))
        shown = subprocess.run([GLYPHER, "/V"], stdout=subprocess.PIPE, env={}, check=True).stdout
        self.assertIn(f"Version {version}\r\n".encode(), shown)


if __name__ == "__main__":
    unittest.main()
