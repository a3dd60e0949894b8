#!/usr/bin/env python3
"""Times the built-in "attrib /s" drive walk against GNU find on one warm tree.

The tree (200,000 files in 20,000 directories, a few glypher*.ctl control files
among them, names in mixed case) is built once and reused. Each round runs every
contender once, in turn; the medians and their ratio are printed, then the
system calls that each makes per directory, counted with strace -c -f.

To add a contender, append a Contender to contenders(): a name, a command and,
optionally, an environment and a working directory.
"""

import argparse
import dataclasses
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DIRECTORIES = 20_000
FILES = 200_000
FANOUT = 10
CONTROL_FILES = {  # directory number -> name of a control file placed there
    0: "glypher.ctl",
    137: "GLYPHER.CTL",
    4_711: "Glypher.Ctl",
    9_999: "glypher2.ctl",
    15_000: "gLyPhEr.cTl",
    19_998: "GLYPHERX.CTL",
}
DECOYS = ("glypher.txt", "xglypher.ctl", "Glypher.ctl.bak")
MARKER = ".glypher-bench-tree"
STAT_CALLS = ("newfstatat", "fstatat64", "statx", "stat", "lstat", "fstat")
LAYOUT = f"{DIRECTORIES} {FILES} {FANOUT} {sorted(CONTROL_FILES.items())} {DECOYS}\n"


@dataclasses.dataclass
class Contender:
    name: str
    command: list
    env: dict = None
    cwd: str = None
    output: str = None  # file that receives standard output, when not /dev/null
    # The command's listing file, made empty before each timed run: in a run of glypher
    # it is the program that makes it, empty, before the command writes it (and
    # find's output file is likewise opened before its timing starts).
    listing: str = None


def build_tree(root):
    """Directories breadth first, FANOUT below each, FILES spread evenly over them."""
    marker = os.path.join(root, MARKER)
    if os.path.exists(marker) and open(marker).read() == LAYOUT:
        return
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    kinds = ("Area{:05d}", "FILES{:05d}", "msgs{:05d}", "Doors{:05d}")
    directories = []
    parents = [root]
    while len(directories) < DIRECTORIES:
        next_parents = []
        for parent in parents:
            for _ in range(FANOUT):
                if len(directories) == DIRECTORIES:
                    break
                number = len(directories)
                path = os.path.join(parent, kinds[number % len(kinds)].format(number))
                os.mkdir(path)
                directories.append(path)
                next_parents.append(path)
        parents = next_parents
    names = ("Msg{:06d}.Bbs", "readme{:06d}.TXT", "DATA{:06d}.dat", "Arc{:06d}.ZIP", "nodelist.{:06d}")
    per_directory = FILES // DIRECTORIES
    file_number = 0
    for number, path in enumerate(directories):
        chosen = [names[(file_number + i) % len(names)].format(file_number + i) for i in range(per_directory)]
        if number in CONTROL_FILES:
            chosen[0] = CONTROL_FILES[number]
        if number % 5_000 == 1:
            chosen[1] = DECOYS[(number // 5_000) % len(DECOYS)]
        for name in chosen:
            open(os.path.join(path, name), "wb").close()
        file_number += per_directory
    with open(marker, "w") as handle:
        handle.write(LAYOUT)


def contenders(binary, tree, work):
    return [
        Contender("attrib /s (built-in)", [binary, "/C attrib X:\\glypher*.ctl/s>where.ctl"],
                  env={"GLYPHER_DRIVE_X": tree, "GLYPHER_DRIVE_C": work, "GLYPHER_DRIVE_Z": ""}, cwd=work,
                  listing=os.path.join(work, "where.ctl")),
        Contender("find -iname", [shutil.which("find"), tree, "-iname", "glypher*.ctl"],
                  output=os.path.join(work, "find.out")),
    ]


def run_once(contender, prefix=()):
    stdout = open(contender.output, "wb") if contender.output else subprocess.DEVNULL
    if contender.listing:
        open(contender.listing, "wb").close()
    try:
        started = time.perf_counter()
        subprocess.run([*prefix, *contender.command], env=contender.env if contender.env is not None else {},
                       cwd=contender.cwd, stdout=stdout)
        return time.perf_counter() - started
    finally:
        if contender.output:
            stdout.close()


def system_calls(contender, work):
    """Total calls and the calls of each kind, as strace -c -f counts them."""
    report = os.path.join(work, "strace.txt")
    run_once(contender, ["strace", "-c", "-f", "-o", report])
    calls = {}
    for line in open(report):
        fields = line.split()
        # % time, seconds, usecs/call, calls, [errors,] syscall
        if len(fields) >= 5 and re.fullmatch(r"[\d.]+", fields[0]) and fields[-1] != "total":
            calls[fields[-1]] = int(fields[3])
    return calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True, help="the built attrib_bench")
    parser.add_argument("--tree", default=os.path.join(tempfile.gettempdir(), "glypher-bench-tree"))
    parser.add_argument("--rounds", type=int, default=9)
    args = parser.parse_args()

    binary = os.path.abspath(args.binary)
    tree = os.path.realpath(args.tree)
    started = time.perf_counter()
    build_tree(tree)
    print(f"tree: {tree} ({DIRECTORIES} directories, {FILES} files), ready in "
          f"{time.perf_counter() - started:.1f} s")

    with tempfile.TemporaryDirectory(prefix="glypher-bench-") as work:
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        racers = contenders(binary, tree, work)
        for contender in racers:
            run_once(contender)  # warm the caches
        attrib_lines = [l for l in open(os.path.join(work, "where.ctl"), "rb").read().split(b"\r\n") if l]
        find_lines = [l for l in open(os.path.join(work, "find.out"), "rb").read().split(b"\n") if l]
        print(f"matches: attrib {len(attrib_lines)}, find {len(find_lines)}")
        if len(attrib_lines) != len(find_lines):
            sys.exit("the two walks disagree about the matches")

        times = {contender.name: [] for contender in racers}
        for _ in range(args.rounds):
            for contender in racers:
                times[contender.name].append(run_once(contender))
        medians = {name: statistics.median(values) for name, values in times.items()}
        print(f"\nwall time over {args.rounds} rounds (median, min, max):")
        for name, values in times.items():
            print(f"  {name:24} {medians[name] * 1000:8.1f} ms {min(values) * 1000:8.1f} ms "
                  f"{max(values) * 1000:8.1f} ms")
        first, second = racers[0].name, racers[1].name
        print(f"  ratio {first} / {second}: {medians[first] / medians[second]:.3f} (target at most 0.20)")

        if shutil.which("strace") is None:
            print("\nstrace is not installed: no system call counts")
            return
        print("\nsystem calls per directory, beyond those of the same run on an empty tree "
              "(target for attrib: at most 5 per directory, no stat per file):")
        for contender in racers:
            on_tree = system_calls(contender, work)
            on_empty = system_calls(dataclasses.replace(
                contender, command=[part.replace(tree, empty) for part in contender.command],
                env={k: v.replace(tree, empty) for k, v in (contender.env or {}).items()}), work)
            extra = {name: on_tree[name] - on_empty.get(name, 0) for name in on_tree}
            per_directory = sum(extra.values()) / DIRECTORIES
            stats_per_file = sum(extra.get(name, 0) for name in STAT_CALLS) / FILES
            kinds = sorted(((count / DIRECTORIES, name) for name, count in extra.items()
                            if count / DIRECTORIES >= 0.005), reverse=True)
            detail = ", ".join(f"{name} {per:.2f}" for per, name in kinds)
            print(f"  {contender.name:24} {per_directory:6.2f} per directory ({detail}); "
                  f"stat calls per file {stats_per_file:.2f}")

if __name__ == "__main__":
    main()
