"""Hostile directories: symbolic links planted where the program writes its temporary
files, listings that try to lead the program off its drive, and a drive whose tree
holds link loops, a link out of the drive and an unreadable directory. Whatever is in
the way, the program must end with a screen or an error report, and it may overwrite or
delete nothing but its own temporary files and empty control files that the search
named on its drive."""

import os
import re
import unittest

import glypher_screens as screens
from reliability_fixtures import (CONTROL_FILE, RA_PROMPT_OFFSET, ReliabilityCase, config_ra, shown_ra_fields,
                                  snapshot)

TEMPORARY_FILES = ("drv", "where.ctl")
# Stands in a listing for the scratch directory's host path, written in DOS form.
SCRATCH_MARKER = "<scratch>"
NORMAL_RUN = screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), b"A", b"B")
REPORT = re.compile(screens.BANNER + rb"\r\n[^\r\n]* in module GLYFX    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n\Z")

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

    def assertScreenOrReport(self, stdout):
        self.assertTrue(stdout in (NORMAL_RUN, screens.MISSING_CONTROL_FILE) or REPORT.fullmatch(stdout), stdout)

    def assertDriveKept(self, before, after, stdout):
        """Outside the drive nothing changed; on it, only the temporary files may have gone
        or stayed, and CONFIG.RA changed only at its prompt record after a normal run."""
        def kept(entries):
            return {path: entry for path, entry in entries.items()
                    if os.path.basename(path) not in TEMPORARY_FILES}
        if stdout == NORMAL_RUN:
            self.assertOnlyPromptChanged(kept(before), kept(after), "drive/ra/CONFIG.RA", RA_PROMPT_OFFSET, b"B")
        else:
            self.assertUnchanged(kept(before), kept(after))

    def test_links_planted_as_temporary_files(self):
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
                            self.assertScreenOrReport(result.stdout)
                            self.assertDriveKept(before, snapshot(scratch.root), result.stdout)
                            self.assertFalse(scratch.exists("outside/new.txt"))

    def test_listings_that_name_paths_off_the_drive(self):
        listings = [
            "  A          C:\\..\\outside\\GLYPHER.CTL",
            "  A          C:/../outside/XGLYPHER.CTL",
            "  A          \\..\\..\\outside\\GLYPHER.CTL",
            "  A          ..\\outside\\GLYPHER.CTL",
            # Up past the host's root and down again to the user's directory.
            "  A          C:" + "\\.." * 6 + SCRATCH_MARKER + "\\outside\\GLYPHER.CTL",
            "  A          Q:\\GLYPHER.CTL",
            "  A          C:\\a|b\\GLYPHER.CTL",
        ]
        for listing in listings:
            with self.subTest(listing=listing):
                for user, scratch in self.each_user():
                    with self.subTest(user=user or "root"):
                        drive = self.lay_out(scratch)
                        scratch.write("drive/bin/shell", CRAFTED_INTERPRETER, mode=0o755)
                        host_listing = listing.replace(SCRATCH_MARKER, scratch.root.replace("/", "\\"))
                        before = snapshot(scratch.root)
                        env = [drive, "RA=C:\\ra", "COMSPEC=C:\\bin\\shell", "LISTING=" + host_listing]
                        result = self.run_as(scratch, user, env=env, cwd="drive")
                        self.assertScreenOrReport(result.stdout)
                        self.assertDriveKept(before, snapshot(scratch.root), result.stdout)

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
