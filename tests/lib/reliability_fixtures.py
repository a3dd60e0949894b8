"""Fixtures for the fault, concurrency and hostile-directory suites: BBS files with
known fields, a snapshot of everything under a scratch drive, the check that nothing
but the one prompt record changed, and runs as root and as an unprivileged user."""

import hashlib
import os
import subprocess
import unittest
import warnings

import bbs_files
from glypher_harness import GLYPHER, Scratch, UNPRIVILEGED_UID, program_for, unprivileged_available
import glypher_screens

RA_NAME, RA_SYSOP, RA_LOCATION = b"Blue Moon", b"Ann Sysop", b"Lakeside"
PB_SYSOP, PB_NAME, PB_LOCATION = b"Joe Sysop", b"Night Owl", b"Harbour"


def config_ra(size, prompt=b"A"):
    """A CONFIG.RA of the given length on filler bytes, with the known fields wherever
    they fit whole."""
    return bbs_files.config_ra(RA_NAME, RA_SYSOP, RA_LOCATION, prompt, size, fill=True)


def shown_ra_fields(size):
    """What the information block shows for config_ra(size): name, sysop, location."""
    return tuple(text if bbs_files.fits(offset, text, size) else b""
                 for offset, text in zip(bbs_files.RA_FIELDS, (RA_NAME, RA_SYSOP, RA_LOCATION)))


def config_pro(size, prompt=b"A"):
    """A CONFIG.PRO of the given length on filler bytes, with the known fields wherever
    they fit whole."""
    return bbs_files.config_pro(PB_SYSOP, PB_NAME, PB_LOCATION, prompt, size, fill=True)


def shown_pro_fields(size):
    """What the information block shows for config_pro(size): name, sysop, location.
    Only the lengths used by the suites occur: each field is whole or beyond the end."""
    sysop, name, location = (text if bbs_files.fits(offset, text, size) else b""
                             for offset, text in zip(bbs_files.PRO_FIELDS, (PB_SYSOP, PB_NAME, PB_LOCATION)))
    return name, sysop, location


HASHED_SIZE = 4 * 1024 * 1024


def snapshot(root):
    """Every entry under root, not following symbolic links: path -> what it is. Files
    of HASHED_SIZE bytes or more are kept as their digest."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            full = os.path.join(dirpath, name)
            relative = os.path.relpath(full, root)
            if os.path.islink(full):
                entries[relative] = ("link", os.readlink(full))
            elif os.path.isdir(full):
                entries[relative] = ("dir",)
            else:
                try:
                    if os.path.getsize(full) >= HASHED_SIZE:
                        entries[relative] = ("digest", file_digest(full))
                    else:
                        with open(full, "rb") as handle:
                            entries[relative] = ("file", handle.read())
                except PermissionError:
                    entries[relative] = ("unreadable",)
    return entries


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def lchown_tree(root, uid):
    """Gives every entry under root, root included, to the user; links are never followed."""
    os.lchown(root, uid, uid)
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            os.lchown(os.path.join(dirpath, name), uid, uid)


def can_execute_as(uid):
    """True when the user can reach and run the built program (its build directory may
    lie below a directory that only root may enter)."""
    completed = subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--",
                                "test", "-x", program_for(uid)], stdin=subprocess.DEVNULL)
    return completed.returncode == 0


def users():
    """Root, and the unprivileged user when the suite runs as root and that user can run
    the program."""
    yield None
    if unprivileged_available():
        if can_execute_as(UNPRIVILEGED_UID):
            yield UNPRIVILEGED_UID
        else:
            warnings.warn(f"user {UNPRIVILEGED_UID} cannot run {GLYPHER}: the unprivileged runs are left out")


class ReliabilityCase(unittest.TestCase):
    """Runs each case once per user of users(), each in a fresh scratch drive."""

    def setUp(self):
        if not GLYPHER or not os.path.exists(GLYPHER):
            self.fail("GLYPHER_BIN does not name the built program")

    def new_scratch(self, user):
        scratch = Scratch(world_writable=user is not None)
        self.addCleanup(scratch.cleanup)
        return scratch

    def each_user(self):
        """(user, fresh scratch) for each user of users()."""
        return [(user, self.new_scratch(user)) for user in users()]

    def run_as(self, scratch, user, **kwargs):
        """Hands the scratch to the user, then runs glypher as that user."""
        if user is not None:
            lchown_tree(scratch.root, user)
        result = scratch.run(user=user, **kwargs)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def assertReport(self, stdout, screen_before, message):
        """The output is the screen so far, then the error report with the message."""
        self.assertEqual(glypher_screens.report_message(stdout, screen_before), message, stdout)

    def assertUnchanged(self, before, after):
        self.assertEqual(sorted(after), sorted(before), "entries appeared or disappeared")
        for path, entry in before.items():
            self.assertEqual(after[path], entry, f"{path} changed")

    def assertOnlyPromptChanged(self, before, after, config, offset, byte):
        """Every entry is as before except the configuration file, which differs at most
        in its prompt record, keeps its length, and holds the byte there."""
        self.assertEqual(sorted(after), sorted(before), "entries appeared or disappeared")
        for path, entry in before.items():
            if path != config:
                self.assertEqual(after[path], entry, f"{path} changed")
        old, new = before[config][1], after[config][1]
        self.assertEqual(len(new), len(old))
        self.assertEqual(new[offset:offset + 1], byte)
        self.assertEqual(new[:min(offset, len(old))], old[:min(offset, len(old))])
        self.assertEqual(new[offset + 1:], old[offset + 1:])
