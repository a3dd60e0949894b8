#!/usr/bin/env python3
"""Times a whole glypher run whose control file lies deep in the drive against GNU find.

The run finds no glypher.ctl in the current directory (the root of the drive), so it
searches the drive: "cd>drv", "attrib C:\\glypher*.ctl/s>where.ctl" through the built-in
command interpreter, the scan of where.ctl, the presence test of the path found, then
the control file, CONFIG.RA and the write-back. The drive is the 200,000-file tree of
attrib_bench.py, built in a tree of its own: every control file that the scan would
take is renamed to GLYPHER1.CTL (still listed, then skipped by the scan) except the
deepest one, which holds the settings. Each round runs both contenders once; the
medians and their ratio are printed.

With --floor, the floor walker of walk_bench.py (every directory opened, read and
closed, nothing more) of the same tree runs beside them, and the run's ratio to it is
printed too. With --emulator (qemu's user mode for a cross-built program and a
floor_walk built for the same target), the run and the floor walker run under it and
find, a program of the host's, is left out: only the ratio of the two under the same
emulator tells anything, as qemu's absolute times mean nothing.
"""

import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from attrib_bench import DIRECTORIES, FILES, LAYOUT, Contender, build_tree, run_once

SEARCH_MARKER = ".glypher-search-tree"
CONTROL_TEXT = b"CHARACTERS PQR\r\nCYCLE Y\r\n"
TARGET = 0.6


def prepare_search_tree(root):
    """Leaves one control file that the scan takes, the deepest; returns its path."""
    marker = os.path.join(root, SEARCH_MARKER)
    if os.path.exists(marker):
        with open(marker) as handle:
            layout, _, control = handle.read().partition("\0")
        if layout == LAYOUT and os.path.exists(control):
            return control
    taken = []
    for directory, subdirectories, names in os.walk(root):
        subdirectories.sort()
        taken += [os.path.join(directory, name) for name in names if name.upper() == "GLYPHER.CTL"]
    deepest = max(taken, key=lambda path: (path.count(os.sep), path))
    for path in taken:
        if path != deepest:
            os.rename(path, os.path.join(os.path.dirname(path), "GLYPHER1.CTL"))
    with open(deepest, "wb") as handle:
        handle.write(CONTROL_TEXT)
    with open(marker, "w") as handle:
        handle.write(LAYOUT + "\0" + deepest)
    return deepest


def write_config_ra(directory):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "CONFIG.RA"), "wb") as handle:
        handle.write(bytes(2695) + b"P")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built glypher")
    parser.add_argument("--tree", default=os.path.join(tempfile.gettempdir(), "glypher-search-tree"))
    parser.add_argument("--floor", help="the built floor_walk, timed beside them")
    parser.add_argument("--emulator", help="the command that runs the program and the floor walker, as "
                        "\"qemu-aarch64 -L /usr/aarch64-linux-gnu\" (needs --floor; find is left out)")
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()
    if args.emulator and not args.floor:
        parser.error("--emulator needs --floor")
    emulator = []
    if args.emulator:
        emulator = shlex.split(args.emulator)
        emulator[0] = shutil.which(emulator[0]) or sys.exit(f"{emulator[0]} is not installed")

    program = os.path.abspath(args.program)
    tree = os.path.realpath(args.tree)
    started = time.perf_counter()
    build_tree(tree)
    control = prepare_search_tree(tree)
    print(f"tree: {tree} ({DIRECTORIES} directories, {FILES} files), ready in "
          f"{time.perf_counter() - started:.1f} s")
    print(f"control file: {os.path.relpath(control, tree)} (depth {os.path.relpath(control, tree).count(os.sep)})")

    with tempfile.TemporaryDirectory(prefix="glypher-search-bench-") as work:
        write_config_ra(os.path.join(work, "RA"))
        run = Contender("glypher, whole run", [*emulator, program],
                        env={"GLYPHER_DRIVE_C": tree, "GLYPHER_DRIVE_D": work, "RA": "D:\\RA"}, cwd=tree,
                        output=os.path.join(work, "screen.out"))
        find = Contender("find -iname", ["find", tree, "-iname", "glypher*.ctl"],
                         output=os.path.join(work, "find.out"))
        racers = [run] if emulator else [run, find]
        if args.floor:
            floor = Contender("floor walk", [*emulator, os.path.abspath(args.floor), tree],
                              output=os.path.join(work, "floor.out"))
            racers.append(floor)
        for contender in racers:
            run_once(contender)  # warm the caches
        with open(run.output, "rb") as handle:
            if b" New character - Q\r\n" not in handle.read():
                sys.exit("the run did not find its control file")
        left = [name for name in ("drv", "where.ctl", "glypher.ctl") if os.path.lexists(os.path.join(tree, name))]
        if left:
            sys.exit(f"the run left {', '.join(left)} in the tree")

        times = {contender.name: [] for contender in racers}
        for _ in range(args.rounds):
            for contender in racers:
                times[contender.name].append(run_once(contender))
        medians = {name: statistics.median(values) for name, values in times.items()}
        print(f"\nwall time over {args.rounds} rounds (median, min, max):")
        for name, values in times.items():
            print(f"  {name:24} {medians[name] * 1000:8.1f} ms {min(values) * 1000:8.1f} ms "
                  f"{max(values) * 1000:8.1f} ms")
        if not emulator:
            ratio = medians[run.name] / medians[find.name]
            print(f"  ratio {run.name} / {find.name}: {ratio:.3f} (target at most {TARGET})")
        if args.floor:
            print(f"  ratio {run.name} / {floor.name}: {medians[run.name] / medians[floor.name]:.3f}")


if __name__ == "__main__":
    main()
