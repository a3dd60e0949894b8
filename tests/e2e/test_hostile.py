"""Hostile directories: symbolic links planted where the program writes its temporary
files, listings that try to lead the program off its drive, and a drive whose tree
holds link loops, a link out of the drive and an unreadable directory. Each ends the
run in one known way, and the program may overwrite or delete nothing but the empty
control files that the search named on its drive; its own temporary files are gone
at the end."""

import os
import unittest

from bbs_files import RA_PROMPT_OFFSET
from glypher_harness import CONTROL_FILE
import glypher_screens as screens
from reliability_fixtures import ReliabilityCase, config_ra, shown_ra_fields, snapshot

TEMPORARY_FILES = ("drv", "where.ctl")
# Stands in a listing for the scratch directory's host path, written in DOS form.
SCRATCH_MARKER = "<scratch>"
NORMAL_RUN = screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), b"A", b"B")

# A command interpreter of the user's own (COMSPEC=) that writes what the listing
# entry of the environment says in place of what "attrib" would list.
CRAFTED_INTERPRETER = b"""#!/bin/sh
case "$2" in
  cd*) printf 'C:\\\\\\r\\n' > drv ;;
  attrib*) printf '%s\\r\\n' "$LISTING" > where.ctl ;;
esac
"""


class HostileTest(ReliabilityCase):
    def lay_out(self, scratch):
        """Drive C: is scratch/drive; the user's own files lie beside it in scratch/outside."""
        scratch.write("drive/ra/CONFIG.RA", config_ra(3000))
        scratch.write("outside/letter.txt", b"precious\r\n")
        scratch.write("outside/GLYPHER.CTL", b"")
        scratch.write("outside/XGLYPHER.CTL", b"\x1aprecious")
        return "GLYPHER_DRIVE_C=" + scratch.path("drive")

    def assertDriveKept(self, before, after):
        """Nothing changed: not even a temporary file of the run's own is left."""
        self.assertUnchanged(before, after)

    def test_links_planted_as_temporary_files(self):
        # A link planted at a listing file's name, to a file or to nothing, is never
        # written through, followed or deleted: the listing goes to a fresh name and the
        # search runs as usual.
        for name in TEMPORARY_FILES:
            for target in ("letter.txt", "new.txt"):
                with self.subTest(link=name, target=target):
                    for user, scratch in self.each_user():
                        with self.subTest(user=user or "root"):
                            drive = self.lay_out(scratch)
                            scratch.write("drive/deep/glypher.ctl", CONTROL_FILE)
                            os.symlink("../outside/" + target, scratch.path("drive/" + name))
                            before = snapshot(scratch.root)
                            result = self.run_as(scratch, user, env=[drive, "RA=C:\\ra"], cwd="drive")
                            self.assertEqual(result.stdout, NORMAL_RUN)
                            self.assertOnlyPromptChanged(before, snapshot(scratch.root), "drive/ra/CONFIG.RA",
                                                         RA_PROMPT_OFFSET, b"B")
                            self.assertFalse(scratch.exists("outside/new.txt"))

    def test_listings_that_name_paths_off_the_drive(self):
        # ".." stops at the drive's root, so every path below stays on the drive, where
        # no such directory exists; the presence test of the listed path ends the run.
        listings = [
            ("  A          C:\\..\\outside\\GLYPHER.CTL", b"Path not found"),
            ("  A          C:/../outside/XGLYPHER.CTL", b"Path not found"),
            ("  A          \\..\\..\\outside\\GLYPHER.CTL", b"Path not found"),
            ("  A          ..\\outside\\GLYPHER.CTL", b"Path not found"),
            # Up past the host's root and down again to the user's directory.
            ("  A          C:" + "\\.." * 6 + SCRATCH_MARKER + "\\outside\\GLYPHER.CTL", b"Path not found"),
            ("  A          Q:\\GLYPHER.CTL", b"Device unavailable"),
            ("  A          C:\\a|b\\GLYPHER.CTL", b"Bad file name"),
        ]
        for listing, message in listings:
            with self.subTest(listing=listing):
                for user, scratch in self.each_user():
                    with self.subTest(user=user or "root"):
                        drive = self.lay_out(scratch)
                        scratch.write("drive/bin/shell", CRAFTED_INTERPRETER, mode=0o755)
                        host_listing = listing.replace(SCRATCH_MARKER, scratch.root.replace("/", "\\"))
                        before = snapshot(scratch.root)
                        env = [drive, "RA=C:\\ra", "COMSPEC=C:\\bin\\shell", "LISTING=" + host_listing]
                        result = self.run_as(scratch, user, env=env, cwd="drive")
                        self.assertReport(result.stdout, screens.BANNER, message)
                        self.assertDriveKept(before, snapshot(scratch.root))

    def test_search_through_link_loops_a_link_off_the_drive_and_an_unreadable_directory(self):
        for user, scratch in self.each_user():
            with self.subTest(user=user or "root"):
                drive = self.lay_out(scratch)
                scratch.mkdir("drive/aa")
                os.symlink("..", scratch.path("drive/aa/up"))
                os.symlink(".", scratch.path("drive/aa/self"))
                os.symlink("../outside", scratch.path("drive/escape"))
                # An empty control file that the search names is removed, and the search goes on.
                scratch.write("drive/aa/GLYPHER.CTL", b"")
                scratch.write("drive/mm/glypher.ctl", CONTROL_FILE)
                scratch.write("drive/zz/glypher.ctl", CONTROL_FILE)
                before = snapshot(scratch.root)
                # Root reads the locked directory all the same and finds its control file
                # first; the unprivileged user skips it and finds the next one.
                os.chmod(scratch.path("drive/mm"), 0)
                result = self.run_as(scratch, user, env=[drive, "RA=C:\\ra"], cwd="drive")
                os.chmod(scratch.path("drive/mm"), 0o755)
                self.assertEqual(result.stdout, NORMAL_RUN)
                del before["drive/aa/GLYPHER.CTL"]
                self.assertOnlyPromptChanged(before, snapshot(scratch.root), "drive/ra/CONFIG.RA",
                                             RA_PROMPT_OFFSET, b"B")


if __name__ == "__main__":
    unittest.main()
