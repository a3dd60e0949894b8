#!/usr/bin/env python3
"""Times whole glypher runs against the least a program can do in their place.

1. A normal cycle-mode run on RemoteAccess (control file in the current directory,
   CONFIG.RA in the RA= directory, output redirected) against minimal_write, which
   opens CONFIG.RA, writes one byte at offset 2695 and closes it. Both are started the
   same way (posix_spawn, then wait4) and take turns, round after round, with a third
   contender that is not held to a target: "glypher --help", which touches no file,
   so that what the program's start and end cost on their own is seen. Each program is
   timed as COPIES copies of its file, read back from the disk as after a reboot (how
   a file lies in the page cache changes how fast the kernel maps it: one just written
   by a copy lies in large folios and maps faster), and the order of all the copies is
   shuffled in every round, as one file alone, or a fixed order, can stand where its
   runs cost a little more or less. Targets: the
   run's median wall time at most 1.5 times minimal_write's, and its peak resident
   memory under 4 MB, as peak_memory reads it (the program's own VmHWM at its exit;
   wait4's figure would count the launcher's memory from before the exec).
2. The system calls of that run, counted by strace -c -f. Target: at most 80.
3. A clock-mode run with a one-character list: only the clock digit 1 is accepted,
   which the hundredths (or tenths) show for about 11 hundredths of every second; in
   between, the run sleeps from one hundredth to the next. Each run starts after a
   random pause of up to a tenth of a second, so that the runs meet the clock at every
   phase instead of following each other within one accepting hundredth. Target: the
   longest CPU time (user and system) of 15 runs under 5 ms.

Prints the medians, the ratios and whether each target is met.

With --emulator (qemu's user mode for a cross-built program and a minimal_write built
for the same target), only the wall times and their ratios are measured, as the
emulator's own cost falls on both contenders alike; its absolute times, memory, system
calls and CPU time belong to the emulator, not to the program.
"""

import argparse
import os
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WALL_RATIO_TARGET = 1.5
PEAK_MEMORY_TARGET_KB = 4 * 1024
SYSTEM_CALL_TARGET = 80
CLOCK_RUNS = 15
CLOCK_CPU_TARGET_MS = 5.0
RA_PROMPT_OFFSET = 2695
COPIES = 4


def spawn(command, env, cwd):
    """Runs the command with standard input and output on /dev/null; gives wall seconds
    and CPU seconds."""
    old = os.getcwd()
    os.chdir(cwd)
    try:
        actions = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0)]
        started = time.perf_counter()
        pid = os.posix_spawn(command[0], command, env, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - started
    finally:
        os.chdir(old)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} ended with status {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime


def system_calls(command, env, cwd):
    """The total of strace -c -f for one run with its output on /dev/null."""
    with tempfile.NamedTemporaryFile(prefix="glypher-strace-") as summary:
        with open(os.devnull, "rb") as stdin, open(os.devnull, "wb") as stdout:
            subprocess.run(["strace", "-c", "-f", "-o", summary.name, *command], env=env, cwd=cwd,
                           stdin=stdin, stdout=stdout, check=True)
        for line in reversed(open(summary.name).read().splitlines()):
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    sys.exit("strace gave no total")


def peak_kilobytes(peak_memory, command, env, cwd):
    completed = subprocess.run([peak_memory, *command], env=env, cwd=cwd, stdout=subprocess.PIPE, check=True)
    return int(completed.stdout)


def cold_copies(program, directory, count):
    """Copies of the program, their pages then dropped from the page cache, so that the
    first run reads each back from the disk as a run after a reboot does."""
    copies = []
    for number in range(count):
        copy = os.path.join(directory, f"{os.path.basename(program)}.{number}")
        shutil.copyfile(program, copy)
        os.chmod(copy, 0o755)
        descriptor = os.open(copy, os.O_RDONLY)
        try:
            os.fsync(descriptor)
            os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(descriptor)
        copies.append(copy)
    return copies


def lay_out(work, characters, cycle):
    with open(os.path.join(work, "glypher.ctl"), "wb") as handle:
        handle.write(b"CHARACTERS " + characters + b"\r\n" + (b"CYCLE Y\r\n" if cycle else b""))
    os.makedirs(os.path.join(work, "RA"), exist_ok=True)
    with open(os.path.join(work, "RA", "CONFIG.RA"), "wb") as handle:
        handle.write(bytes(RA_PROMPT_OFFSET) + characters[:1] + bytes(300))


def verdict(met):
    return "met" if met else "MISSED"


def report_wall_times(rounds, results, clock):
    """Prints the medians, the --help ratio and the cycle run's ratio against its target."""
    clock_line = f", the clock run {CLOCK_RUNS} times" if clock else ""
    print(f"whole runs, {rounds} rounds of {COPIES} copies each{clock_line} (median wall time, median CPU time):")
    rows = list(results.items()) + ([("glypher clock run, list of 1", clock)] if clock else [])
    for name, samples in rows:
        print(f"  {name:30} {statistics.median(s[0] for s in samples) * 1000:7.3f} ms "
              f"{statistics.median(s[1] for s in samples) * 1000:7.3f} ms")
    minimal_wall = statistics.median(s[0] for s in results["minimal_write"])
    ratio = statistics.median(s[0] for s in results["glypher cycle run"]) / minimal_wall
    help_ratio = statistics.median(s[0] for s in results["glypher --help"]) / minimal_wall
    print(f"  glypher --help / minimal_write: {help_ratio:.3f} (the program's start and end alone)")
    print(f"  ratio of median wall times, glypher / minimal_write: {ratio:.3f} (target at most {WALL_RATIO_TARGET}): "
          f"{verdict(ratio <= WALL_RATIO_TARGET)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built glypher")
    parser.add_argument("--minimal", required=True, help="the built minimal_write")
    parser.add_argument("--peak", help="the built peak_memory (not used with --emulator)")
    parser.add_argument("--emulator", help="the command that runs the programs, as "
                        "\"qemu-aarch64 -L /usr/aarch64-linux-gnu\"; only the wall times are measured")
    parser.add_argument("--rounds", type=int, default=200)
    args = parser.parse_args()
    if args.emulator is None and args.peak is None:
        parser.error("--peak is needed unless --emulator is given")
    program = os.path.abspath(args.program)
    minimal = os.path.abspath(args.minimal)
    emulator = []
    if args.emulator:
        emulator = shlex.split(args.emulator)
        emulator[0] = shutil.which(emulator[0]) or sys.exit(f"{emulator[0]} is not installed")

    with tempfile.TemporaryDirectory(prefix="glypher-run-bench-") as work, \
            tempfile.TemporaryDirectory(prefix="glypher-run-bench-copies-") as copies_directory:
        env = {"GLYPHER_DRIVE_C": work, "RA": "C:\\RA"}
        config = os.path.join(work, "RA", "CONFIG.RA")

        lay_out(work, b"ABCDEFGH", cycle=True)
        programs = cold_copies(program, copies_directory, COPIES)
        minimals = cold_copies(minimal, copies_directory, COPIES)
        # "--help" reads and writes no file: what any run of the program costs before its work.
        contenders = [("glypher cycle run", [*emulator, copy]) for copy in programs]
        contenders += [("minimal_write", [*emulator, copy, config, str(RA_PROMPT_OFFSET), "A"]) for copy in minimals]
        contenders += [("glypher --help", [*emulator, copy, "--help"]) for copy in programs]
        results = {name: [] for name, _ in contenders}
        for _, command in contenders:
            spawn(command, env, work)  # warm the caches
        for _ in range(args.rounds):
            random.shuffle(contenders)
            for name, command in contenders:
                results[name].append(spawn(command, env, work))
        with open(config, "rb") as handle:
            if handle.read()[RA_PROMPT_OFFSET:RA_PROMPT_OFFSET + 1] not in b"ABCDEFGH":
                sys.exit("the prompt byte is not one of the list")
        if emulator:
            report_wall_times(args.rounds, results, [])
            print(f"  (under {os.path.basename(emulator[0])}: the wall-time ratios only; memory, system calls "
                  "and CPU time are the emulator's)")
            return
        peak_memory = os.path.abspath(args.peak)
        peak_kb = max(peak_kilobytes(peak_memory, [program], env, work) for _ in range(5))
        calls = system_calls([program], env, work)

        lay_out(work, b"Q", cycle=False)
        spawn([program], env, work)
        clock = []
        for _ in range(CLOCK_RUNS):
            time.sleep(random.uniform(0, 0.1))
            clock.append(spawn([program], env, work))

    report_wall_times(args.rounds, results, clock)
    clock_cpu_ms = max(s[1] for s in clock) * 1000
    print(f"  clock run CPU time: mean {statistics.mean(s[1] for s in clock) * 1000:.2f} ms, "
          f"longest {max(s[1] for s in clock) * 1000:.2f} ms")
    checks = [
        (f"peak memory of the cycle run: {peak_kb / 1024:.2f} MB (target under {PEAK_MEMORY_TARGET_KB // 1024} MB)",
         peak_kb < PEAK_MEMORY_TARGET_KB),
        (f"system calls of the cycle run: {calls} (target at most {SYSTEM_CALL_TARGET})",
         calls <= SYSTEM_CALL_TARGET),
        (f"longest CPU time of the clock run: {clock_cpu_ms:.2f} ms (target under {CLOCK_CPU_TARGET_MS:.0f} ms)",
         clock_cpu_ms < CLOCK_CPU_TARGET_MS),
    ]
    for text, met in checks:
        print(f"  {text}: {verdict(met)}")


if __name__ == "__main__":
    main()
