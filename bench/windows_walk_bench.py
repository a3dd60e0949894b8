#!/usr/bin/env python3
"""Times the Windows program's drive walk under wine against `cmd /c dir /s /b`.

Run inside a wine prefix of its own (tests/windows/wine_session.py, as `make
bench-windows` does). The tree (2,000 directories of 10 files, 20,000 files, with a
control file in the last directory of the walk) is built once and mapped as a drive.
Each round runs, in a new random order: glypher.exe with its control file found by the
drive search ("cd", then the built-in "attrib /s" walk of the whole drive), the same
program with glypher.ctl in its directory (no search: the cost of starting and
running it under wine), and wine's own `cmd /c dir /s /b` of the drive. The walk is
the difference of the first two; both it and the whole search run are set against
cmd's median.
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lib"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windows"))
import wine_harness  # noqa: E402
from bbs_files import RA_PROMPT_OFFSET, config_ra  # noqa: E402

MARKER = ".glypher-wine-tree"
CONTROL = b"CHARACTERS ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nCYCLE Y\r\n"


def build_tree(root):
    if os.path.exists(os.path.join(root, MARKER)):
        return
    os.makedirs(root, exist_ok=True)
    directories, parents = [], [root]
    while len(directories) < 2_000:
        next_parents = []
        for parent in parents:
            for _ in range(10):
                if len(directories) == 2_000:
                    break
                path = os.path.join(parent, f"Area{len(directories):04d}")
                os.mkdir(path)
                directories.append(path)
                next_parents.append(path)
        parents = next_parents
    for number, path in enumerate(directories):
        for i in range(10):
            open(os.path.join(path, f"Msg{number * 10 + i:06d}.Bbs"), "wb").close()
    last = max(directories)  # the walk's order: by name at every depth
    with open(os.path.join(last, "GLYPHER.CTL"), "wb") as handle:
        handle.write(CONTROL)
    os.makedirs(os.path.join(root, "RA"), exist_ok=True)
    os.makedirs(os.path.join(root, "WORK"), exist_ok=True)
    os.makedirs(os.path.join(root, "HOME"), exist_ok=True)
    with open(os.path.join(root, "HOME", "glypher.ctl"), "wb") as handle:
        handle.write(CONTROL)
    open(os.path.join(root, MARKER), "w").close()


def timed(command, **options):
    started = time.perf_counter()
    completed = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **options)
    return time.perf_counter() - started, completed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built glypher.exe")
    parser.add_argument("--launcher", required=True, help="the built glypher_launch.exe")
    parser.add_argument("--tree", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    if not wine_harness.prefix():
        sys.exit("no wine prefix: run through tests/windows/wine_session.py")
    wine_harness.LAUNCHER = os.path.abspath(args.launcher)
    program = wine_harness.windows_path(os.path.abspath(args.program))
    tree = os.path.realpath(args.tree)
    build_tree(tree)
    drive = wine_harness.Drive(root=tree)
    try:
        letter = drive.letter
        # No COMSPEC entry: it would name the interpreter of the search, whose own attrib
        # (wine's finds nothing) would run instead of the built-in walk timed here.
        environment = [f"RA={letter}:\\RA"]

        def glypher(directory):
            with open(os.path.join(tree, "RA", "CONFIG.RA"), "wb") as handle:
                handle.write(config_ra(prompt=b"A", size=RA_PROMPT_OFFSET + 1))
            started = time.perf_counter()
            result = wine_harness.run_program(program, f"{letter}:\\{directory}", "glypher", environment)
            elapsed = time.perf_counter() - started
            if b"New character - " not in result.stdout:
                sys.exit(f"glypher in {directory} did not find its control file:\n{result.stdout[-400:]!r}")
            return elapsed

        # cmd writes its listing to a file, as the walk writes where.ctl (through a pipe
        # to this script, wine's cmd takes several times as long).
        listing = os.path.join(wine_harness.prefix(), "drive_c", "dir.txt")

        def cmd():
            elapsed, _ = timed([wine_harness.WINE, "cmd", "/c", f"dir /s /b {letter}:\\ > C:\\dir.txt"])
            with open(listing, "rb") as handle:
                return elapsed, handle.read().count(b"\n")

        contenders = {"search run": lambda: glypher("WORK"), "run without search": lambda: glypher("HOME"),
                      "cmd /c dir /s /b": lambda: cmd()[0]}
        _, lines = cmd()
        for run in contenders.values():
            run()  # warm wine and the caches
        times = {name: [] for name in contenders}
        for _ in range(args.rounds):
            for name in random.sample(list(contenders), len(contenders)):
                times[name].append(contenders[name]())
        medians = {name: statistics.median(values) for name, values in times.items()}
        print(f"wine tree: 2,000 directories, 20,000 files; cmd lists {lines} lines; "
              f"load average {open('/proc/loadavg').read().split()[0:3]}")
        for name, value in medians.items():
            print(f"  {name:20} {value * 1000:8.1f} ms (min {min(times[name]) * 1000:.1f})")
        walk = medians["search run"] - medians["run without search"]
        print(f"  the walk (search run less the run without search): {walk * 1000:.1f} ms, "
              f"{walk / medians['cmd /c dir /s /b']:.2f} of cmd (target at most 0.25); the whole search run "
              f"{medians['search run'] / medians['cmd /c dir /s /b']:.2f} of cmd")
    finally:
        os.unlink(drive.link)  # the tree stays for the next run


if __name__ == "__main__":
    main()
