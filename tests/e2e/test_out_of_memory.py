"""The built program with too little memory: with its address space limited, a control
file line that cannot be held ends the run with the error report for "Out of memory"
and exit status 0, and no file changes; and at every limit from the least that the
system's loader can start the program in, the run ends with its screen or that report,
never with an abort."""

import os
import resource
import unittest

from glypher_harness import EMULATOR, GLYPHER, ScratchTestCase, sanitizer_build
import glypher_screens as screens
from reliability_fixtures import config_ra, shown_ra_fields

# A whole run needs less than 4 MiB of address space; the line below needs twice the limit.
ADDRESS_SPACE = 16 * 1024 * 1024
LONG_LINE = b"CHARACTERS " + b"ABCDEFGH" * (ADDRESS_SPACE // 4)


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


@unittest.skipIf(GLYPHER and os.path.exists(GLYPHER) and sanitizer_build(),
                 "a sanitizer build reserves more address space than the limit")
@unittest.skipIf(EMULATOR, "under qemu an address-space limit binds the emulator, which reserves "
                 "the target's address space up front, not the program")
class OutOfMemoryTest(ScratchTestCase):
    def test_control_file_line_beyond_the_memory_ends_with_the_report(self):
        control = b"CYCLE Y\r\n" + LONG_LINE + b"\r\n"
        config = config_ra(3000)
        self.scratch.write("glypher.ctl", control)
        self.scratch.write("ra/CONFIG.RA", config)
        result = self.scratch.run(env=["RA=C:\\ra"], preexec_fn=limit_address_space)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(screens.report_message(result.stdout, screens.BANNER), b"Out of memory", result.stdout)
        self.assertEqual(self.scratch.read("ra/CONFIG.RA"), config)
        self.assertEqual(self.scratch.read("glypher.ctl"), control)
        self.assertEqual(sorted(os.listdir(self.scratch.root)), ["glypher.ctl", "ra"])


    def test_every_address_space_limit_ends_with_the_screen_or_the_report(self):
        config = config_ra(3000)
        self.scratch.write("glypher.ctl", b"CHARACTERS ABC\r\nCYCLE Y\r\n")
        normal = screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), b"A", b"B")
        started = 0
        for kib in range(2048, 8192, 8):
            limit = kib * 1024
            self.scratch.write("ra/CONFIG.RA", config)

            def limit_to(limit=limit):
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

            result = self.scratch.run(env=["RA=C:\\ra"], preexec_fn=limit_to)
            if result.returncode == 127 and b"error while loading shared libraries" in result.stderr \
                    or b"cannot allocate TLS" in result.stderr:
                continue  # the system's loader could not start the program at all
            started += 1
            with self.subTest(kib=kib):
                self.assertEqual(result.returncode, 0, result.stderr)
                after = self.scratch.read("ra/CONFIG.RA")
                if result.stdout == normal:
                    self.assertEqual(after[2696:], config[2696:])
                    break  # from here on every run has the memory it needs
                self.assertEqual(screens.report_message(result.stdout), b"Out of memory", result.stdout)
                self.assertEqual(after, config)
                self.assertEqual(sorted(os.listdir(self.scratch.root)), ["glypher.ctl", "ra"])
        self.assertGreater(started, 0, "no limit let the program start")


if __name__ == "__main__":
    unittest.main()
