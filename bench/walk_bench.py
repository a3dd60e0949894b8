#!/usr/bin/env python3
"""Times the drive walk of "attrib /s" against the floor walker, GNU find and ripgrep.

For each tree shape (built once and kept under --trees): the built-in
`attrib X:\\glypher*.ctl/s>where.ctl` (the bench binary attrib_bench), floor_walk
(openat from the parent, getdents64 until 0, close, one thread per usable processor
up to 8), `find <tree> -iname 'glypher*.ctl'` and, when installed, `rg --files <tree>`.
Warm: every round runs each contender once, in a new random order; medians. Then the
walk and the floor on two processors (taskset -c 0,1), cold runs after dropping the
page cache where the machine allows it (root), and the peak memory (VmHWM) of the walk
and the floor. The walk and find must agree on the matches of every shape.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MARKER = ".glypher-bench-tree"
CONTROL_NAMES = ("glypher.ctl", "GLYPHER.CTL", "Glypher.Ctl", "glypher2.ctl")
FILE_NAMES = ("Msg{:06d}.Bbs", "readme{:06d}.TXT", "DATA{:06d}.dat", "Arc{:06d}.ZIP", "nodelist.{:06d}")


def touch_files(directory, count, first_number):
    for i in range(count):
        number = first_number + i
        name = FILE_NAMES[number % len(FILE_NAMES)].format(number)
        os.close(os.open(os.path.join(directory, name), os.O_CREAT | os.O_WRONLY, 0o644))


def balanced(root, directories, files, fanout=10):
    """directories breadth first, fanout below each, files spread evenly; gives them."""
    made = []
    parents = [root]
    kinds = ("Area{:06d}", "FILES{:06d}", "msgs{:06d}", "Doors{:06d}")
    while len(made) < directories:
        next_parents = []
        for parent in parents:
            for _ in range(fanout):
                if len(made) == directories:
                    break
                path = os.path.join(parent, kinds[len(made) % len(kinds)].format(len(made)))
                os.mkdir(path)
                made.append(path)
                next_parents.append(path)
        parents = next_parents
    per_directory = files // directories
    for number, path in enumerate(made):
        touch_files(path, per_directory, number * per_directory)
    return made


def place_controls(directories):
    """Control files in the first, a middle and the last directory, and one more."""
    chosen = [directories[0], directories[len(directories) // 3], directories[len(directories) // 2],
              directories[-1]]
    for name, directory in zip(CONTROL_NAMES, chosen):
        open(os.path.join(directory, name), "wb").close()


def shape_balanced(root):
    place_controls(balanced(root, 20_000, 200_000))


def shape_skewed(root):
    """70 small directories beside one big subtree holding nearly all the tree."""
    small = []
    for i in range(70):
        path = os.path.join(root, f"Small{i:02d}", "sub")
        os.makedirs(path)
        touch_files(path, 10, i * 10)
        small.append(path)
    big = os.path.join(root, "Big")
    os.mkdir(big)
    place_controls(small[:2] + balanced(big, 20_000, 200_000))


def shape_deep(root):
    """A chain 200 deep; each level holds 10 files and 5 side directories of 100
    files, which wait while the chain below them is walked."""
    level = root
    levels = []
    for depth in range(200):
        level = os.path.join(level, "d")
        os.mkdir(level)
        touch_files(level, 10, depth * 1000)
        for side in range(5):
            path = os.path.join(level, f"s{side}")
            os.mkdir(path)
            touch_files(path, 100, depth * 1000 + 100 * (side + 1))
        levels.append(level)
    place_controls(levels)


def shape_wide(root):
    """One directory of 200,000 files."""
    path = os.path.join(root, "wide")
    os.mkdir(path)
    touch_files(path, 200_000, 0)
    place_controls([path])


def shape_large(root):
    place_controls(balanced(root, 200_000, 2_000_000))


SHAPES = {
    "balanced": (shape_balanced, "20,000 directories, 200,000 files"),
    "skewed": (shape_skewed, "70 small directories beside one subtree of 200,000 files"),
    "deep": (shape_deep, "a chain 200 deep, 1,200 directories, 102,000 files"),
    "wide": (shape_wide, "one directory of 200,000 files"),
    "large": (shape_large, "200,000 directories, 2,000,000 files"),
    "small": (lambda root: place_controls(balanced(root, 20, 200)), "20 directories, 200 files"),
}


def build_tree(trees, shape):
    root = os.path.join(trees, shape)
    marker = os.path.join(root, MARKER)
    if os.path.exists(marker):
        return root
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    started = time.perf_counter()
    SHAPES[shape][0](root)
    open(marker, "w").close()
    print(f"  built {shape} in {time.perf_counter() - started:.0f} s", flush=True)
    return root


class Contender:
    # listing: the command's listing file, made empty before each timed run. In a run of
    # glypher it is the program that makes it, empty, before the command writes it, as
    # the other contenders' output files are opened before their timing starts;
    # truncating the last round's listing instead cost the walk 0.3 to 0.7 ms.
    def __init__(self, name, command, env=None, cwd=None, output=None, listing=None):
        self.name, self.command, self.env, self.cwd, self.output = name, command, env, cwd, output
        self.listing = listing

    def run(self, prefix=()):
        stdout = open(self.output, "wb") if self.output else subprocess.DEVNULL
        if self.listing:
            open(self.listing, "wb").close()
        try:
            started = time.perf_counter()
            subprocess.run([*prefix, *self.command], env=self.env or {}, cwd=self.cwd, stdout=stdout, check=True)
            return time.perf_counter() - started
        finally:
            if self.output:
                stdout.close()


def contenders(args, tree, work):
    racers = [
        Contender("walk", [args.binary, "/C attrib X:\\glypher*.ctl/s>where.ctl"],
                  env={"GLYPHER_DRIVE_X": tree, "GLYPHER_DRIVE_C": work, "GLYPHER_DRIVE_Z": ""}, cwd=work,
                  listing=os.path.join(work, "where.ctl")),
        Contender("floor", [args.floor, tree], output=os.path.join(work, "floor.out")),
        Contender("find", [shutil.which("find"), tree, "-iname", "glypher*.ctl"],
                  output=os.path.join(work, "find.out")),
    ]
    if shutil.which("rg"):
        racers.append(Contender("rg", [shutil.which("rg"), "--files", tree]))
    return racers


def drop_caches():
    try:
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as handle:
            handle.write("3\n")
        return True
    except OSError:
        return False


def peak_kilobytes(args, contender):
    completed = subprocess.run([args.peak, *contender.command], env=contender.env or {}, cwd=contender.cwd,
                               stdout=subprocess.PIPE, check=True, text=True)
    return int(completed.stdout.split()[-1])


def medians(racers, rounds, prefix=(), cold=False):
    times = {racer.name: [] for racer in racers}
    for _ in range(rounds):
        order = list(racers)
        random.shuffle(order)
        for racer in order:
            if cold:
                drop_caches()
            times[racer.name].append(racer.run(prefix))
    return {name: statistics.median(values) for name, values in times.items()}


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def bench_shape(args, shape, tree, can_drop):
    with tempfile.TemporaryDirectory(prefix="glypher-walk-bench-") as work:
        racers = contenders(args, tree, work)
        warmup = {racer.name: racer.run() for racer in racers}  # warm the caches, and the outputs to compare
        walk_lines = [l for l in open(os.path.join(work, "where.ctl"), "rb").read().split(b"\r\n") if l]
        find_lines = [l for l in open(os.path.join(work, "find.out"), "rb").read().split(b"\n") if l]
        if len(walk_lines) != len(find_lines):
            sys.exit(f"{shape}: the walk lists {len(walk_lines)} matches, find {len(find_lines)}")
        # A walk moves by a tenth from round to round, one of a few milliseconds by more:
        # its median takes 41 rounds to settle, a short walk as many as take about 1.2 s
        # of its time (the deep tree's ratio to the floor moved by 0.09 from one run of
        # 41 rounds to the next).
        settle = max(41, int(1.2 / warmup["walk"]))
        rounds = max(args.rounds, min(121, settle)) if shape != "large" else max(3, args.rounds // 3)
        warm = medians(racers, rounds)
        line = f"{shape:9} warm: " + ", ".join(f"{name} {ms(value)}" for name, value in warm.items())
        line += f"; walk/floor {warm['walk'] / warm['floor']:.2f}, walk/find {warm['walk'] / warm['find']:.3f}"
        if "rg" in warm:
            line += f", walk/rg {warm['walk'] / warm['rg']:.2f}"
        print(line, flush=True)
        pair = [r for r in racers if r.name in ("walk", "floor")]
        two = medians(pair, rounds, prefix=("taskset", "-c", "0,1")) if shutil.which("taskset") else None
        if two:
            print(f"{'':9} 2 CPUs: walk {ms(two['walk'])}, floor {ms(two['floor'])}; "
                  f"walk/floor {two['walk'] / two['floor']:.2f}", flush=True)
        if can_drop and args.cold_rounds > 0 and (shape != "large" or args.cold_large):
            cold = medians(racers, args.cold_rounds, cold=True)
            line = f"{'':9} cold: " + ", ".join(f"{name} {ms(value)}" for name, value in cold.items())
            line += f"; walk/floor {cold['walk'] / cold['floor']:.2f}"
            if "rg" in cold:
                line += f", walk/rg {cold['walk'] / cold['rg']:.2f}"
            print(line, flush=True)
        walk_peak, floor_peak = (peak_kilobytes(args, r) for r in pair)
        print(f"{'':9} peak memory: walk {walk_peak / 1024:.2f} MiB, floor {floor_peak / 1024:.2f} MiB", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True, help="the built attrib_bench")
    parser.add_argument("--floor", required=True, help="the built floor_walk")
    parser.add_argument("--peak", required=True, help="the built peak_memory")
    parser.add_argument("--trees", default=os.path.join(tempfile.gettempdir(), "glypher-walk-trees"))
    parser.add_argument("--shapes", default="small,balanced,skewed,deep,wide",
                        help="comma-separated; 'large' (2,000,000 files, about 1 GB of disk) is left out unless named")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--cold-rounds", type=int, default=3)
    parser.add_argument("--cold-large", action="store_true", help="also cold runs of the large tree (slow)")
    args = parser.parse_args()
    args.binary, args.floor, args.peak = (os.path.abspath(p) for p in (args.binary, args.floor, args.peak))
    trees = os.path.realpath(args.trees)
    os.makedirs(trees, exist_ok=True)
    shapes = [s for s in args.shapes.split(",") if s]
    unknown = [s for s in shapes if s not in SHAPES]
    if unknown:
        sys.exit(f"unknown shapes: {', '.join(unknown)}")
    can_drop = drop_caches()
    print(f"load average {open('/proc/loadavg').read().split()[0:3]}; {os.cpu_count()} CPUs; "
          f"page cache {'dropped for the cold runs' if can_drop else 'cannot be dropped here: no cold runs'}; "
          f"ripgrep {'installed' if shutil.which('rg') else 'not installed'}")
    for shape in shapes:
        tree = build_tree(trees, shape)
        print(f"{shape}: {SHAPES[shape][1]}")
        bench_shape(args, shape, tree, can_drop)
    print(f"load average {open('/proc/loadavg').read().split()[0:3]}")
    print("targets: walk/floor at most 1.05 warm on each shape; cold no slower than rg on each shape; "
          "peak memory under 8 MiB on the deep tree")


if __name__ == "__main__":
    main()
