"""What surrounds a run never makes it change another file: closed standard
descriptors, files and links of the user's at the names of the search's listing
files, and many searches at once from one directory. Every run ends with its screen
and exit status 0, and nothing but the one prompt byte changes."""

import os
import subprocess
import unittest

from bbs_files import PB_PROMPT_OFFSET, RA_PROMPT_OFFSET
from glypher_harness import CONTROL_FILE, program_for
import glypher_screens as screens
from reliability_fixtures import (ReliabilityCase, config_pro, config_ra, lchown_tree, shown_pro_fields,
                                  shown_ra_fields, snapshot)

RA_RUN = screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), b"A", b"B")


def closing(descriptors):
    """A child's start that closes the standard descriptors given."""
    def close():
        for fd in descriptors:
            os.close(fd)
    return close


class ClosedStandardDescriptorsTest(ReliabilityCase):
    # name: (environment, files laid out, the configuration whose prompt byte changes)
    CASES = {
        "RemoteAccess": (["RA=C:\\ra"], {"glypher.ctl": CONTROL_FILE, "ra/CONFIG.RA": config_ra(3000)},
                         ("ra/CONFIG.RA", RA_PROMPT_OFFSET)),
        "ProBoard": (["GLYPHER=C:\\", "PROBOARD=C:\\pb"],
                     {"glypher.ctl": CONTROL_FILE, "pb/CONFIG.PRO": config_pro(2000)},
                     ("pb/CONFIG.PRO", PB_PROMPT_OFFSET)),
        "drive search": (["RA=C:\\ra"], {"deep/er/glypher.ctl": CONTROL_FILE, "ra/CONFIG.RA": config_ra(3000)},
                         ("ra/CONFIG.RA", RA_PROMPT_OFFSET)),
        "RA directory missing": (["RA=C:\\nowhere"], {"glypher.ctl": CONTROL_FILE}, None),
        "environment not set": ([], {"glypher.ctl": CONTROL_FILE}, None),
        "CONFIG.RA missing": (["RA=C:\\ra"], {"glypher.ctl": CONTROL_FILE, "ra/keep": b"x"}, None),
        "CONFIG.PRO missing": (["PROBOARD=C:\\pb"], {"glypher.ctl": CONTROL_FILE, "pb/keep": b"x"}, None),
        "control file missing": (["RA=C:\\ra"], {"ra/CONFIG.RA": config_ra(3000)}, None),
    }

    def test_every_combination_of_closed_descriptors(self):
        combinations = [(0,), (1,), (2,), (0, 1), (0, 2), (1, 2), (0, 1, 2)]
        for label, (env, files, changed) in self.CASES.items():
            for closed in combinations:
                with self.subTest(label, closed=closed):
                    scratch = self.new_scratch(None)
                    for path, data in files.items():
                        scratch.write(path, data)
                    before = snapshot(scratch.root)
                    completed = subprocess.run([program_for(None)], cwd=scratch.root, timeout=60,
                                               env=dict(e.split("=", 1) for e in env + ["GLYPHER_DRIVE_C=" + scratch.root]),
                                               preexec_fn=closing(closed), stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    self.assertEqual(completed.returncode, 0)
                    after = snapshot(scratch.root)
                    if changed:
                        self.assertOnlyPromptChanged(before, after, changed[0], changed[1], b"B")
                    else:
                        self.assertUnchanged(before, after)


class ListingFilesTest(ReliabilityCase):
    def test_the_users_files_at_the_listing_names_are_never_touched(self):
        # In any case and of any kind: a file, a directory, a link to a file and a link
        # to nothing. Each stays as it was, and the search runs as usual.
        layouts = {
            "files": {"DRV": b"the user's drive notes\r\n", "where.ctl": b"the user's list\r\n"},
            "directories": {"drv/inside": b"kept\r\n", "WHERE.CTL/inside": b"kept\r\n"},
        }
        links = {"links": (("drv", "letter.txt"), ("Where.Ctl", "nothing.txt"))}
        for label in list(layouts) + list(links):
            for user, scratch in self.each_user():
                with self.subTest(label, user=user or "root"):
                    scratch.write("letter.txt", b"precious\r\n")
                    scratch.write("deep/glypher.ctl", CONTROL_FILE)
                    scratch.write("ra/CONFIG.RA", config_ra(3000))
                    for path, data in layouts.get(label, {}).items():
                        scratch.write(path, data)
                    for name, target in links.get(label, ()):
                        os.symlink(target, scratch.path(name))
                    before = snapshot(scratch.root)
                    result = self.run_as(scratch, user, env=["RA=C:\\ra"])
                    self.assertEqual(result.stdout, RA_RUN)
                    self.assertOnlyPromptChanged(before, snapshot(scratch.root), "ra/CONFIG.RA",
                                                 RA_PROMPT_OFFSET, b"B")
                    self.assertFalse(scratch.exists("nothing.txt"))

    def test_sixteen_searches_at_once_from_one_directory(self):
        copies = 16
        for user, scratch in self.each_user():
            with self.subTest(user=user or "root"):
                scratch.write("deep/glypher.ctl", CONTROL_FILE)
                for number in range(copies):
                    scratch.write(f"ra{number}/CONFIG.RA", config_ra(3000))
                if user is not None:
                    lchown_tree(scratch.root, user)
                before = snapshot(scratch.root)
                for round_number in range(5):
                    runs = []
                    for number in range(copies):
                        command = [program_for(user)]
                        if user is not None:
                            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", "--",
                                       *command]
                        runs.append(subprocess.Popen(
                            command, cwd=scratch.root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE,
                            env={"RA": f"C:\\ra{number}", "GLYPHER_DRIVE_C": scratch.root}))
                    for number, run in enumerate(runs):
                        stdout, stderr = run.communicate(timeout=60)
                        self.assertEqual(run.returncode, 0, stderr)
                        old, new = (b"A", b"B") if round_number % 3 == 0 else \
                            ((b"B", b"C") if round_number % 3 == 1 else (b"C", b"A"))
                        self.assertEqual(stdout, screens.normal_run(b"RemoteAccess", *shown_ra_fields(3000), old, new),
                                         f"round {round_number}, copy {number}")
                    after = snapshot(scratch.root)
                    self.assertEqual(sorted(after), sorted(before), f"round {round_number}: entries left or gone")


if __name__ == "__main__":
    unittest.main()
