"""The demo: its sample BBS is what its generator writes, and a demo run changes the
prompt byte of each scratch copy and says so, leaving the samples themselves alone."""

import hashlib
import os
import subprocess
import sys
import tempfile
import unittest

from glypher_harness import GLYPHER, SOURCE_DIR

DEMO = os.path.join(SOURCE_DIR, "demo")


def digest(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


class DemoTest(unittest.TestCase):
    def test_config_files_are_what_their_generator_writes(self):
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([sys.executable, os.path.join(DEMO, "make_configs.py"), scratch], check=True)
            for name, length in (("CONFIG.RA", 6331), ("CONFIG.PRO", 2000)):
                with self.subTest(name=name):
                    self.assertEqual(digest(os.path.join(scratch, name)), digest(os.path.join(DEMO, name)))
                    self.assertEqual(os.path.getsize(os.path.join(DEMO, name)), length)

    def test_a_demo_run_reports_the_changed_byte_of_each_file(self):
        samples = {name: digest(os.path.join(DEMO, name)) for name in ("CONFIG.RA", "CONFIG.PRO", "glypher.ctl")}
        completed = subprocess.run([os.path.join(DEMO, "run_demo.sh")], env={**os.environ, "GLYPHER_BIN": GLYPHER},
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=120)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        self.assertEqual(completed.stderr, b"")
        output = completed.stdout
        self.assertIn(b" Mode : RemoteAccess\r\n\r\n Running on  : Glypher Demo BBS\r\n", output)
        # The list is UTF-8; the screen and the file get its code page 437 bytes.
        self.assertIn(b" Old character - >\r\n New character - \xfe\r\n", output)
        self.assertIn(b"\nCONFIG.RA: byte at offset 2695 changed from 0x3E (>) to 0xFE (\xfe)\n", output)
        self.assertIn(b" Mode : ProBoard\r\n\r\n Running on  : Glypher Demo BBS\r\n Sysop       : Demo Sysop\r\n"
                      b" Location    : Demo location\r\n", output)
        self.assertIn(b" Old character - #\r\n New character - \xf0\r\n", output)
        self.assertTrue(output.endswith(b"\nCONFIG.PRO: byte at offset 1390 changed from 0x23 (#) to 0xF0 (\xf0)\n"))
        self.assertEqual({name: digest(os.path.join(DEMO, name)) for name in samples}, samples)


if __name__ == "__main__":
    unittest.main()
