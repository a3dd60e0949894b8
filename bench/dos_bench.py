#!/usr/bin/env python3
"""The DOS program's size, and the time of a run inside DOSBox against a minimal DOS
program that opens CONFIG.RA, writes one byte and writes a screen of text: many runs of
each in one DOSBox session, less a session that runs nothing. Target: at most 1.5 times
the minimal program. Then the instructions of one run of each, which do not move from
one machine or load to the next: counted by TRACE.COM, which runs the program under the
processor's trap flag."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lib"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))

from bbs_files import config_ra  # noqa: E402

TARGET = 1.5


def session_seconds(root, commands, cpu=("cycles=max",)):
    lines = ["[sdl]", "fullscreen=false", "[cpu]", *cpu, "[mixer]", "nosound=true", "[speaker]",
             "pcspeaker=false", "[autoexec]", "@echo off", f'mount c "{root}"', "c:", "set RA=C:\\RA",
             *commands, "exit"]
    configuration = os.path.join(root, "..", "bench.conf")
    with open(configuration, "w", newline="\r\n") as handle:
        handle.write("\n".join(lines) + "\n")
    environment = {"HOME": os.path.join(root, "..", "home"), "PATH": "/usr/bin:/bin",
                   "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
    os.makedirs(environment["HOME"], exist_ok=True)
    start = time.perf_counter()
    subprocess.run(["dosbox", "-conf", configuration, "-exit"], env=environment, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=True)
    return time.perf_counter() - start


def instructions_per_run(root, commands):
    """The instructions of one run of each command, counted by TRACE.COM (the same at
    every run: the runs of a command differ only in the prompt character they write)."""
    session_seconds(root, [f"TRACE {command}" for command in commands])
    path = os.path.join(root, "TRACE.TXT")
    with open(path) as handle:
        counts = [int(word, 16) for word in handle.read().split()]
    os.remove(path)
    if len(counts) != len(commands):
        raise RuntimeError(f"TRACE.COM counted {len(counts)} runs of {len(commands)}")
    return {command: count for command, count in zip(commands, counts)}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="GLYPHER.EXE")
    parser.add_argument("--minimal", required=True, help="MINIMAL.COM")
    parser.add_argument("--trace", required=True, help="TRACE.COM")
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    if shutil.which("dosbox") is None:
        print("DOS benchmark skipped: dosbox is not installed")
        return 0
    work = tempfile.mkdtemp(prefix="glypher-dos-bench-")
    try:
        root = os.path.join(work, "c")
        os.makedirs(os.path.join(root, "RA"))
        with open(os.path.join(root, "RA", "CONFIG.RA"), "wb") as handle:
            handle.write(config_ra(name=b"The Board", sysop=b"Sysop Name", location=b"Somewhere"))
        with open(os.path.join(root, "glypher.ctl"), "wb") as handle:
            handle.write(b"CHARACTERS ABC\r\nCYCLE Y\r\n")
        shutil.copy(arguments.program, os.path.join(root, "GLYPHER.EXE"))
        shutil.copy(arguments.minimal, os.path.join(root, "MINIMAL.COM"))
        shutil.copy(arguments.trace, os.path.join(root, "TRACE.COM"))
        # A batch file of the runs, one line each (a FOR line of them would be too long for DOS).
        for program in ("MINIMAL.COM", "GLYPHER.EXE"):
            with open(os.path.join(root, program.split(".")[0][:5] + ".BAT"), "w", newline="\r\n") as handle:
                handle.write("@echo off\n" + (program + "\n") * arguments.runs)
        timings = {"nothing": [], "minimal": [], "glypher": []}
        for _ in range(arguments.rounds):
            timings["nothing"].append(session_seconds(root, []))
            timings["minimal"].append(session_seconds(root, ["call MINIM.BAT"]))
            timings["glypher"].append(session_seconds(root, ["call GLYPH.BAT"]))
        base = statistics.median(timings["nothing"])
        per_run = {name: (statistics.median(values) - base) / arguments.runs * 1000
                   for name, values in timings.items() if name != "nothing"}
        ratio = per_run["glypher"] / per_run["minimal"] if per_run["minimal"] > 0 else float("inf")
        print(f"GLYPHER.EXE: {os.path.getsize(arguments.program)} bytes; MINIMAL.COM: "
              f"{os.path.getsize(arguments.minimal)} bytes")
        print(f"per run inside DOSBox ({arguments.runs} runs a session, median of {arguments.rounds}): "
              f"glypher {per_run['glypher']:.2f} ms, minimal {per_run['minimal']:.2f} ms, ratio {ratio:.2f} "
              f"(target at most {TARGET}): {'met' if ratio <= TARGET else 'NOT met'}")
        counted = instructions_per_run(root, ["MINIMAL.COM", "GLYPHER.EXE /V >NUL", "GLYPHER.EXE >NUL",
                                              "GLYPHER.EXE"])
        print("instructions per run: " + ", ".join(f"{command} {count:,}" for command, count in counted.items()))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
