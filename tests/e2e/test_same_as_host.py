"""A cross-built program under qemu against the host's own, run for run: random control
files, configuration files and environments, each as a run and as --check, must give
the same output bytes, leave the same files and end with the same status on both. A
byte read as a signed char, a record read unaligned or a size assumed shows as a
difference. Only for a program under an emulator, with the host's program beside it
(GLYPHER_HOST_BIN); the setups are in cycle mode, as the clock's pick differs from one
moment to the next."""

import os
import random
import shutil
import subprocess
import tempfile
import unittest

from bbs_files import PRO_LENGTH, RA_LENGTH, RA_PROMPT_OFFSET, PB_PROMPT_OFFSET, config_pro, config_ra
from glypher_harness import EMULATOR, GLYPHER

HOST_PROGRAM = os.environ.get("GLYPHER_HOST_BIN", "")
CASES = 150
SEED = 31
# Glyphs of code page 437 in UTF-8 and bytes beyond ASCII, which a signed char reads
# as negative.
GLYPHS = ["»", "►", "■", "≡", "☺", "♦", "é", "░", "╬", "ß", "²", "✓", "€"]


def random_text(rng, longest):
    return bytes(rng.choice((rng.randrange(32, 127), rng.randrange(128, 256), rng.randrange(1, 32)))
                 for _ in range(rng.randrange(longest + 1)))


def random_list(rng):
    kind = rng.randrange(3)
    if kind == 0:
        return "".join(rng.choice(GLYPHS) for _ in range(rng.randrange(1, 8))).encode()
    if kind == 1:
        return random_text(rng, 12)
    # UTF-8 cut off or mixed with raw bytes.
    glyphs = "".join(rng.choice(GLYPHS) for _ in range(rng.randrange(1, 5))).encode()
    return glyphs[:rng.randrange(1, len(glyphs) + 1)] + random_text(rng, 3)


def random_setup(rng):
    """(files by relative path, environment, the run's working directory)."""
    end = rng.choice([b"\r\n", b"\n", b"\r"])
    # CYCLE Y first: byte 26 ends the file for the reader, and a CYCLE line after it
    # would be lost, leaving the choice to the clock.
    lines = [b"CYCLE Y", b"CHARACTERS" + rng.choice([b" ", b"\t", b"="]) + random_list(rng)]
    if rng.random() < 0.2:
        lines[1] = lines[1].lower()
    if rng.random() < 0.3:
        lines.insert(rng.randrange(1, len(lines) + 1), random_text(rng, 20))
    control = end.join(lines) + end
    fields = [random_text(rng, 40) for _ in range(3)]
    prompt = rng.randrange(256)
    files = {}
    environment = {}
    if rng.random() < 0.5:
        size = rng.choice([RA_LENGTH, RA_PROMPT_OFFSET + 1, RA_PROMPT_OFFSET, rng.randrange(1, RA_LENGTH)])
        files["RA/CONFIG.RA"] = config_ra(*fields, prompt=prompt, size=size, fill=rng.random() < 0.5)
        environment[b"RA"] = b"C:\\RA"
    else:
        size = rng.choice([PRO_LENGTH, PB_PROMPT_OFFSET + 1, PB_PROMPT_OFFSET, rng.randrange(1, PRO_LENGTH)])
        files["PB/CONFIG.PRO"] = config_pro(*fields, prompt=prompt, size=size, fill=rng.random() < 0.5)
        environment[b"PROBOARD"] = b"C:\\PB"
    # The control file in the working directory, or deeper, found by the drive search.
    where = rng.choice(["WORK/glypher.ctl", "WORK/glypher.ctl", "DEEP/Er/GLYPHER.CTL"])
    files[where] = control
    if rng.random() < 0.3:
        environment[b"X" + random_text(rng, 3).replace(b"=", b"")] = random_text(rng, 30)
    return files, environment, "WORK"


def outcome(program, root, files, environment, cwd, args):
    """What one run gave: its exit status, output, and every file left in the tree."""
    if os.path.exists(root):
        shutil.rmtree(root)
    for relative, data in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(data)
    os.makedirs(os.path.join(root, cwd), exist_ok=True)
    completed = subprocess.run([program, *args], cwd=os.path.join(root, cwd),
                               env={b"GLYPHER_DRIVE_C": os.fsencode(root), **environment},
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=60)
    left = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as handle:
                left[os.path.relpath(path, root)] = handle.read()
    return completed.returncode, completed.stdout, completed.stderr, left


@unittest.skipUnless(EMULATOR, "only a cross-built program under qemu is compared with the host's")
class SameAsTheHostsProgram(unittest.TestCase):
    def test_random_setups_give_the_same_bytes_as_on_the_host(self):
        if not HOST_PROGRAM or not os.path.exists(HOST_PROGRAM):
            self.skipTest("the host's program is not built (GLYPHER_HOST_BIN; make check-build)")
        rng = random.Random(SEED)
        with tempfile.TemporaryDirectory(prefix="glypher-same-") as scratch:
            root = os.path.join(scratch, "drive")
            for case in range(CASES):
                files, environment, cwd = random_setup(rng)
                for args in ([], ["--check"]):
                    with self.subTest(case=case, args=args):
                        host = outcome(HOST_PROGRAM, root, files, environment, cwd, args)
                        emulated = outcome(GLYPHER, root, files, environment, cwd, args)
                        self.assertEqual(emulated, host, (files, environment))


if __name__ == "__main__":
    unittest.main()
