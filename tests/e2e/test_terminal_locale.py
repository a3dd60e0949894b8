"""What a run writes to a terminal whose locale is not UTF-8: every glyph in the
locale's character set or as an ASCII stand-in, never a raw code page 437 byte or a
control byte. The terminal is a pseudo-terminal of a given size, read byte for byte."""

import fcntl
import os
import re
import select
import struct
import subprocess
import termios
import unittest

from bbs_files import config_pro
from glypher_harness import EMULATOR, GLYPHER, ScratchTestCase

# Byte 0xAF (») and 0x10 (►) are prompt characters; the name holds a smiley, a shade,
# a box corner and the house glyph of byte 127.
CONTROL_FILE = b"CHARACTERS \xaf\x10\r\nCYCLE Y\r\n"
NAME = b"\x01 Board \xb0\xc9\x7f"
SIZES = ((80, 25), (60, 20))
SEQUENCE = re.compile(rb"\x1b\[[0-9;]*[A-Za-z]")


def run_on_terminal(program, env, cwd, columns, rows, args=()):
    """Runs the program with a pseudo-terminal of that size as standard input, output and
    error; what it wrote there, and its exit status."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    try:
        process = subprocess.Popen([program, *args], stdin=slave, stdout=slave, stderr=slave, env=env,
                                   cwd=cwd, start_new_session=True)
    finally:
        os.close(slave)
    output = b""
    try:
        while True:
            ready, _, _ = select.select([master], [], [], 30)
            if not ready:
                process.kill()
                raise AssertionError("the run did not end:\n" + output.decode("latin-1"))
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the last holder of the terminal's other end is gone
                break
            if not chunk:
                break
            output += chunk
    finally:
        os.close(master)
    return output, process.wait(timeout=30)


class TerminalLocaleTestCase(ScratchTestCase):

    def run_in(self, lang, columns, rows):
        self.scratch.write("glypher.ctl", CONTROL_FILE)
        self.scratch.write("pb/CONFIG.PRO", config_pro(b"The Sysop", NAME, b"Somewhere", prompt=0xAF))
        env = {"GLYPHER_DRIVE_C": self.scratch.root, "PROBOARD": "C:\\pb",
               "LANG": lang, "TERM": "xterm"}
        output, status = run_on_terminal(GLYPHER, env, self.scratch.path(), columns, rows)
        self.assertEqual(status, 0)
        self.assertEqual(self.scratch.read("pb/CONFIG.PRO")[1390], 0x10, "the run did not get to its end")
        return output

    def assertOnlyShownBytes(self, output, allowed_high=b""):
        """Once the escape sequences are taken out, only printable bytes, line ends and
        the high bytes allowed."""
        text = SEQUENCE.sub(b"", output)
        for byte in set(text):
            if byte in b"\r\n":
                continue
            self.assertTrue(0x20 <= byte < 0x7F or bytes([byte]) in allowed_high,
                            f"byte {byte:#04x} written to the terminal:\n{output!r}")


class AsciiLocaleTest(TerminalLocaleTestCase):

    def test_c_locale_gets_ascii_stand_ins(self):
        for columns, rows in SIZES:
            with self.subTest(size=f"{columns}x{rows}"):
                output = self.run_in("C", columns, rows)
                self.assertOnlyShownBytes(output)
                text = SEQUENCE.sub(b"", output)
                self.assertIn(b"? Board #+?", text)
                if (columns, rows) == (60, 20):
                    # As lines, each row whole: the stand-ins of the old and the new character.
                    self.assertIn(b" Old character - >", text)
                    self.assertIn(b" New character - >", text)


@unittest.skipIf(EMULATOR, "under qemu the program has the C library of the cross compiler's tree, "
                 "which has no ISO-8859-1 converter (gconv modules)")
class Latin1LocaleTest(TerminalLocaleTestCase):
    # The character set comes from the locale's name when the host has no such locale.

    def test_latin1_locale_gets_latin1_glyphs_and_stand_ins_for_the_rest(self):
        for columns, rows in SIZES:
            with self.subTest(size=f"{columns}x{rows}"):
                output = self.run_in("en_US.ISO-8859-1", columns, rows)
                # » is 0xBB in Latin-1; the raw 0xAF would show as a macron.
                self.assertOnlyShownBytes(output, allowed_high=b"\xbb")
                self.assertIn(b"\xbb", output)
                self.assertIn(b"? Board #+?", SEQUENCE.sub(b"", output))


class HelpOnTerminalTest(ScratchTestCase):

    def test_help_on_a_terminal_is_plain_lines_and_nothing_drawn(self):
        env = {"GLYPHER_DRIVE_C": self.scratch.root, "LANG": "C.UTF-8", "TERM": "xterm"}
        output, status = run_on_terminal(GLYPHER, env, self.scratch.path(), 80, 25, ["--help"])
        self.assertEqual(status, 0)
        self.assertTrue(output.startswith(b"Usage: glypher"), output)
        self.assertNotIn(b"\x1b", output)
        self.assertEqual(os.listdir(self.scratch.path()), [])


if __name__ == "__main__":
    unittest.main()
