#!/usr/bin/env python3
"""Whole runs of glypher with one system call failing: for each kind of run, a first
run without a fault counts the calls of each kind that it makes; then the Nth call of
each kind, for every N up to that count, fails with each errno that the call can give
(reads and writes also come back short), and once more with the close after that fault
failing as well. After every run: exit status 0 within the time limit, the output is the
normal screen, a failure screen or an error report, the configuration file differs at
most in its prompt byte, and every other file and directory of the drive is as before,
with nothing new left behind.

    run_faults.py [--program build-check/glypher] [--preload build-check/tests/faults/glypher_fault_preload.so]
                  [--sample] [--jobs N] [--run KIND] [--point KIND:CALL:N:ERRNO[:close][:for-good]]
"""

import argparse
import errno
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))

import bbs_files  # noqa: E402
import glypher_screens as screens  # noqa: E402
from reliability_fixtures import config_pro, config_ra, shown_pro_fields, shown_ra_fields, snapshot  # noqa: E402

TIME_LIMIT = 10  # seconds; a run takes a few milliseconds

# The errnos that each kind of call can plausibly give; "short" is a read or write that
# moves half of what was asked.
ERRNOS = {
    "open": ["ENOENT", "EACCES", "EMFILE", "ENFILE", "ENOSPC", "EIO", "EROFS", "ENOMEM", "EINTR", "ELOOP"],
    "read": ["EIO", "EINTR", "EAGAIN", "short"],
    "write": ["ENOSPC", "EIO", "EFBIG", "EDQUOT", "EINTR", "EPIPE", "short"],
    "close": ["EIO", "EINTR", "ENOSPC"],
    "stat": ["ENOENT", "EACCES", "EIO", "ENOMEM", "ELOOP", "EOVERFLOW"],
    "dir": ["EACCES", "EMFILE", "ENOENT", "ENOMEM", "EIO"],
    "fork": ["EAGAIN", "ENOMEM"],
    "exec": ["ENOENT", "EACCES", "ENOEXEC", "E2BIG", "ENOMEM", "ETXTBSY"],
    # ECHILD once the child has ended; EINVAL stands for a wait that fails at once, the
    # child still running.
    "wait": ["EINTR", "ECHILD", "EINVAL"],
    "pipe": ["EMFILE", "ENFILE"],
    "thread": ["EAGAIN", "ENOMEM"],
    # Not ENOENT: an unlink that says the file is gone while it stays describes no
    # state that a file system can be in.
    "unlink": ["EACCES", "EPERM", "EBUSY", "EIO", "EROFS"],
    "getcwd": ["ENOENT", "EACCES", "ERANGE", "ENOMEM"],
    "alloc": ["ENOMEM"],
}
# The failing close that follows a first fault.
THEN_CLOSE = "EIO"
# Calls that can fail for good, from the Nth on, and the errno they then give: the
# working directory removed during the run, a drive that no longer reads, memory run out.
FOR_GOOD = {"getcwd": "ENOENT", "read": "EIO", "alloc": "ENOMEM"}

# The messages that an error report may carry.
MESSAGES = {b"Illegal function call", b"Out of memory", b"Out of string space", b"Device fault",
            b"Bad file name or number", b"File not found", b"Bad file mode", b"File already open",
            b"Device I/O error", b"Disk full", b"Input past end of file", b"Bad record number",
            b"Bad file name", b"Too many files", b"Device unavailable", b"Permission denied",
            b"Disk not ready", b"Disk-media error", b"Advanced feature unavailable",
            b"Path/File access error", b"Path not found", b"Unprintable error"}

# What the built-in interpreter may say on the console when its command fails.
INTERPRETER_LINE = re.compile(rb"(File creation error|Bad command or file name)\r\n")

CONTROL_CYCLE = b"CHARACTERS ABC\r\nCYCLE Y\r\n"
CONTROL_CLOCK = b"CHARACTERS ABC\r\nCYCLE N\r\n"

# A command interpreter of the user's own (COMSPEC=): it writes what "cd" and "attrib"
# would into the file that the command's ">" names.
EXTERNAL_INTERPRETER = b"""#!/bin/sh
command=$2
target=${command#*>}
case "$command" in
  cd*) printf 'C:\\\\work\\r\\n' > "$target" ;;
  attrib*) printf '  A          C:\\\\bbs\\\\glypher.ctl\\r\\n' > "$target" ;;
esac
"""


class RunKind:
    """One kind of run: the drive's files, the environment, the working directory and
    what a run of it may end with."""

    def __init__(self, name, files, env, cwd="", mode=None, cycle=True, args=(), screens_allowed=(),
                 created=(), directories=(), closed=(), setup_check=False, dosbox=False, clean_end="normal"):
        self.name = name
        self.files = files            # path -> bytes (or (bytes, mode))
        self.directories = directories
        self.env = env
        self.cwd = cwd
        self.mode = mode              # "ra", "pro" or None
        self.cycle = cycle
        self.args = list(args)
        self.screens_allowed = list(screens_allowed)
        self.created = created        # paths that a run may leave, empty, where nothing stood
        self.closed = closed          # standard descriptors closed when the run starts
        self.setup_check = setup_check  # --check: a free-form report, status 0 or 1, no change
        self.dosbox = dosbox          # drive C: from a DOSBox configuration, not GLYPHER_DRIVE_C
        # How the run without a fault ends: "normal", the bytes of a screen, or the
        # message of an error report; None where the output is not looked at.
        self.clean_end = None if closed or setup_check else clean_end

    @property
    def config(self):
        return {"ra": "ra/CONFIG.RA", "pro": "pb/CONFIG.PRO"}.get(self.mode)

    @property
    def prompt_offset(self):
        return {"ra": bbs_files.RA_PROMPT_OFFSET, "pro": bbs_files.PB_PROMPT_OFFSET}.get(self.mode)

    def lay_out(self, root):
        for directory in self.directories:
            os.makedirs(os.path.join(root, directory), exist_ok=True)
        for path, data in self.files.items():
            mode = None
            if isinstance(data, tuple):
                data, mode = data
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as handle:
                handle.write(data)
            if mode is not None:
                os.chmod(full, mode)

    def data(self, path):
        data = self.files[path]
        return data[0] if isinstance(data, tuple) else data

    def new_characters(self):
        return [b"B"] if self.cycle else [b"A", b"B", b"C"]

    def prompt_values(self):
        """What the prompt byte may hold after a run: the old character or a new one."""
        old = self.data(self.config)[self.prompt_offset:self.prompt_offset + 1]
        return {old} if self.setup_check else {old, *self.new_characters()}

    def complete_outputs(self):
        """Every whole output that a run may end with, and for a normal screen the byte
        it reports as written."""
        outputs = [(screen, None) for screen in self.screens_allowed]
        if self.mode is not None and not self.args:
            old = self.data(self.config)[self.prompt_offset:self.prompt_offset + 1]
            label = b"RemoteAccess" if self.mode == "ra" else b"ProBoard"
            size = len(self.data(self.config))
            fields = shown_ra_fields(size) if self.mode == "ra" else shown_pro_fields(size)
            for new in self.new_characters():
                outputs.append((screens.normal_run(label, *fields, old, new), new))
        return outputs


def run_kinds():
    ra, pro = config_ra(bbs_files.RA_LENGTH), config_pro(bbs_files.PRO_LENGTH)
    letter = b"A letter of the sysop's own.\r\n"
    plain = {"letter.txt": letter}
    ra_files = {"ra/CONFIG.RA": ra, "pb/CONFIG.PRO": pro}
    # A fault can make the control file seem absent, and a search can then find none.
    ra_screens = [screens.CONFIG_RA_MISSING, screens.MISSING_CONTROL_FILE]
    pro_screens = [screens.CONFIG_PRO_MISSING, screens.MISSING_CONTROL_FILE]
    # Enough directories below the root that the search walks them on several threads.
    wide = {f"tree/d{index:02}/sub/note.txt": b"x" for index in range(72)}
    kinds = [
        RunKind("ra-cycle", {"glypher.ctl": CONTROL_CYCLE, **ra_files, **plain}, ["RA=C:\\ra"], mode="ra",
                screens_allowed=ra_screens),
        RunKind("ra-clock", {"glypher.ctl": CONTROL_CLOCK, **ra_files, **plain}, ["RA=C:\\ra"], mode="ra",
                cycle=False, screens_allowed=ra_screens),
        RunKind("pro-cycle", {"glypher.ctl": CONTROL_CYCLE, **ra_files, **plain}, ["PROBOARD=C:\\pb"],
                mode="pro", screens_allowed=pro_screens),
        RunKind("pro-clock", {"glypher.ctl": CONTROL_CLOCK, **ra_files, **plain}, ["PROBOARD=C:\\pb"],
                mode="pro", cycle=False, screens_allowed=pro_screens),
        # As many entries as the environment may hold (the drive binding is one more):
        # the fault library's own entries must not count among them.
        RunKind("ra-full-environment", {"glypher.ctl": CONTROL_CYCLE, **ra_files, **plain},
                ["RA=C:\\ra"] + [f"FILLER{index:03}=x" for index in range(252)], mode="ra",
                screens_allowed=ra_screens),
        RunKind("ra-dosbox-drives", {"glypher.ctl": CONTROL_CYCLE, **ra_files, **plain}, ["RA=C:\\ra"],
                mode="ra", screens_allowed=ra_screens, dosbox=True),
        RunKind("ra-named-directory", {"bbs/glypher.ctl": CONTROL_CYCLE, **ra_files, **plain},
                ["GLYPHER=C:\\bbs", "RA=C:\\ra"], mode="ra", screens_allowed=ra_screens),
        RunKind("ra-search-cycle", {"bbs/glypher.ctl": CONTROL_CYCLE, **ra_files, **plain}, ["RA=C:\\ra"],
                cwd="work", directories=["work"], mode="ra", screens_allowed=ra_screens),
        RunKind("pro-search-clock", {"bbs/glypher.ctl": CONTROL_CLOCK, **ra_files, **plain},
                ["PROBOARD=C:\\pb"], cwd="work", directories=["work"], mode="pro", cycle=False,
                screens_allowed=pro_screens),
        RunKind("ra-search-threaded", {"tree/d41/sub/glypher.ctl": CONTROL_CYCLE, **wide, **ra_files},
                ["RA=C:\\ra"], cwd="work", directories=["work"], mode="ra", screens_allowed=ra_screens),
        RunKind("ra-search-external", {"bbs/glypher.ctl": CONTROL_CYCLE, "bin/shell": (EXTERNAL_INTERPRETER, 0o755),
                                       **ra_files}, ["RA=C:\\ra", "COMSPEC=C:\\bin\\shell"], cwd="work",
                directories=["work"], mode="ra", screens_allowed=ra_screens),
        # Started with standard output (and error, and input) closed, as from a daemon:
        # what the program opens must never take their place, so no screen can land in a file.
        RunKind("pro-closed-output", {"glypher.ctl": CONTROL_CYCLE, **ra_files, **plain}, ["PROBOARD=C:\\pb"],
                mode="pro", screens_allowed=pro_screens, closed=(1,)),
        RunKind("ra-search-closed-output-and-error", {"bbs/glypher.ctl": CONTROL_CYCLE, **ra_files, **plain},
                ["RA=C:\\ra"], cwd="work", directories=["work"], mode="ra", screens_allowed=ra_screens,
                closed=(1, 2)),
        RunKind("ra-closed-descriptors", {"glypher.ctl": CONTROL_CYCLE, **ra_files, **plain}, ["RA=C:\\ra"],
                mode="ra", screens_allowed=ra_screens, closed=(0, 1, 2)),
        # Runs that end with an error report of their own: the write-back refused by a
        # read-only CONFIG.PRO, and a CONFIG.RA too short to hold the prompt record.
        RunKind("pro-read-only-config", {"glypher.ctl": CONTROL_CYCLE, "pb/CONFIG.PRO": (pro, 0o444), **plain},
                ["PROBOARD=C:\\pb"], mode="pro", screens_allowed=pro_screens, clean_end=b"Path/File access error"),
        RunKind("ra-short-config", {"glypher.ctl": CONTROL_CYCLE, "ra/CONFIG.RA": config_ra(100), **plain},
                ["RA=C:\\ra"], mode="ra", screens_allowed=ra_screens, clean_end=b"Bad record number"),
        RunKind("screen-no-control-file", {**ra_files, **plain}, ["RA=C:\\ra"], cwd="work", directories=["work"],
                screens_allowed=[screens.MISSING_CONTROL_FILE], clean_end=screens.MISSING_CONTROL_FILE),
        RunKind("screen-no-environment", {"glypher.ctl": CONTROL_CYCLE, **ra_files},
                [], screens_allowed=[screens.ENVIRONMENT_NOT_SET, screens.MISSING_CONTROL_FILE],
                clean_end=screens.ENVIRONMENT_NOT_SET),
        RunKind("screen-no-config-ra", {"glypher.ctl": CONTROL_CYCLE, "pb/CONFIG.PRO": pro}, ["RA=C:\\ra"],
                directories=["ra"], screens_allowed=ra_screens, created=["ra/CONFIG.RA"],
                clean_end=screens.CONFIG_RA_MISSING),
        RunKind("screen-no-config-pro", {"glypher.ctl": CONTROL_CYCLE, "ra/CONFIG.RA": ra}, ["PROBOARD=C:\\pb"],
                directories=["pb"], screens_allowed=pro_screens, clean_end=screens.CONFIG_PRO_MISSING),
        # The setup check explains a run and changes nothing; its exit status says
        # whether a run would fail.
        RunKind("setup-check", {"bbs/glypher.ctl": CONTROL_CYCLE, **ra_files, **plain}, ["RA=C:\\ra"],
                args=["--check"], cwd="work", directories=["work"], mode="ra", setup_check=True),
        RunKind("version-screen", {"glypher.ctl": CONTROL_CYCLE, **ra_files}, ["RA=C:\\ra"], args=["/V"],
                screens_allowed=[screens.VERSION_SCREEN], clean_end=screens.VERSION_SCREEN),
    ]
    return {kind.name: kind for kind in kinds}


class Point:
    """One run: the kind of run and the fault (none for a counting run)."""

    def __init__(self, run, call=None, nth=0, error=None, then_close=None, for_good=False):
        self.run, self.call, self.nth, self.error, self.then_close = run, call, nth, error, then_close
        self.for_good = for_good

    def label(self):
        if self.call is None:
            return f"{self.run} without a fault"
        close = f" then close {self.then_close}" if self.then_close else ""
        good = " and every later one" if self.for_good else ""
        return f"{self.run} {self.call} #{self.nth}{good} {self.error}{close}"

    def argument(self):
        """The point as --point takes it."""
        close = ":close" if self.then_close else ""
        good = ":for-good" if self.for_good else ""
        return f"{self.run}:{self.call}:{self.nth}:{self.error}{close}{good}"

    def environment(self):
        if self.call is None:
            return {}
        entries = {"GLYPHER_FAULTS_KIND": self.call, "GLYPHER_FAULTS_NTH": str(self.nth)}
        if self.error == "short":
            entries.update(GLYPHER_FAULTS_SHORT="1", GLYPHER_FAULTS_ERRNO="0")
        else:
            entries["GLYPHER_FAULTS_ERRNO"] = str(getattr(errno, self.error))
        if self.then_close:
            entries["GLYPHER_FAULTS_THEN_CLOSE"] = str(getattr(errno, self.then_close))
        if self.for_good:
            entries["GLYPHER_FAULTS_FOR_GOOD"] = "1"
        return entries


class Outcome:
    def __init__(self, point, problems, counts, output, fired):
        self.point, self.problems, self.counts, self.output, self.fired = point, problems, counts, output, fired


def read_report(path):
    """The counts of the calls of each kind, and where the fault fell: None when it
    fell nowhere, "passed by" when its call cannot give the errno (fstat never
    reports ENOENT) and went through; and whether a process of the run aborted."""
    counts, fired, aborted = {}, None, False
    try:
        with open(path) as handle:
            for line in handle:
                words = line.split()
                if words[:1] == ["count"]:
                    counts[words[1]] = int(words[2])
                elif words[:1] == ["fired"]:
                    fired = {"function": words[1], "fd": int(words[3]), "console": words[4] == "console",
                             "child": words[5] == "child"}
                elif words == ["passed", "by"]:
                    fired = "passed by"
                elif words == ["aborted"]:
                    aborted = True
    except FileNotFoundError:
        return None, None, False
    return counts, fired, aborted


def with_gap(output, whole):
    """True when output is whole with one piece left out (console output that a failed
    write lost)."""
    common = 0
    limit = min(len(output), len(whole))
    while common < limit and output[common] == whole[common]:
        common += 1
    return len(output) <= len(whole) and whole.endswith(output[common:])


def without_interpreter_lines(output):
    """The output with the built-in interpreter's complaints after the banner taken out."""
    if not output.startswith(screens.BANNER):
        return output
    rest = output[len(screens.BANNER):]
    while True:
        match = INTERPRETER_LINE.match(rest)
        if not match:
            return screens.BANNER + rest
        rest = rest[match.end():]


def check_output(kind, output, fired):
    """Problems with the output, and the byte it reports as written (None when it
    reports none)."""
    if kind.setup_check:
        return [], None  # its report is free text, checked by its own tests
    if 1 in kind.closed:
        return ([] if output == b"" else [f"output with standard output closed: {output[-300:]!r}"]), None
    outputs = kind.complete_outputs()
    output = without_interpreter_lines(output)
    for whole, new in outputs:
        if output == whole:
            return [], new
    match = screens.ERROR_REPORT.search(output)
    if match and match.end() == len(output):
        before = output[:match.start()]
        if match.group("message") not in MESSAGES:
            return [f"error report with an unknown message {match.group('message')!r}"], None
        if any(whole.startswith(before) for whole, _ in outputs):
            return [], None
        return [f"error report after an output that no screen begins with: {before[-200:]!r}"], None
    on_console = isinstance(fired, dict) and fired["console"]
    if on_console and any(with_gap(output, whole) for whole, _ in outputs):
        return [], None  # the failed write was the screen's own
    if on_console and match and any(with_gap(output[:match.start()], whole) for whole, _ in outputs):
        return [], None
    return [f"output is no screen and no error report: {output[-300:]!r}"], None


def check_clean_end(kind, output):
    """Problems with how the run without a fault ended: each kind of run has one end."""
    if kind.clean_end is None:
        return []
    output = without_interpreter_lines(output)
    if kind.clean_end == "normal":
        if any(output == whole for whole, new in kind.complete_outputs() if new is not None):
            return []
    elif kind.clean_end.endswith(b"\r\n"):
        if output == kind.clean_end:
            return []
    else:
        match = screens.ERROR_REPORT.search(output)
        if match and match.end() == len(output) and match.group("message") == kind.clean_end:
            return []
    return [f"without a fault the run does not end as it should: {output[-300:]!r}"]


def check_files(kind, before, after, written):
    problems = []
    for path in sorted(set(after) - set(before)):
        if path in kind.created and after[path] == ("file", b""):
            continue
        what = after[path][0]
        problems.append(f"left behind: {path} {what} of {len(after[path][1])} bytes" if what == "file"
                        else f"left behind: {path} {what}")
    for path in sorted(set(before) - set(after)):
        problems.append(f"gone: {path}")
    for path in sorted(set(before) & set(after)):
        if before[path] == after[path]:
            continue
        if path != kind.config or before[path][0] != "file" or after[path][0] != "file":
            problems.append(f"changed: {path}")
            continue
        old, new = before[path][1], after[path][1]
        offset = kind.prompt_offset
        if len(old) != len(new) or old[:offset] != new[:offset] or old[offset + 1:] != new[offset + 1:]:
            problems.append(f"{path} changed beyond its prompt byte ({len(old)} -> {len(new)} bytes)")
        elif new[offset:offset + 1] not in kind.prompt_values():
            problems.append(f"{path} prompt byte is {new[offset:offset + 1]!r}")
    if written is not None and kind.config in after:
        shown = after[kind.config][1][kind.prompt_offset:kind.prompt_offset + 1]
        if shown != written:
            problems.append(f"the screen reports {written!r} written, the file holds {shown!r}")
    return problems


class Harness:
    """The templates of the drives, laid out once; each worker process copies one into
    a directory of its own for every run."""

    def __init__(self, program, preload, kinds):
        self.program = os.path.abspath(program)
        self.preload = os.path.abspath(preload)
        self.kinds = kinds
        self.top = tempfile.mkdtemp(prefix="glypher-faults-")
        self.templates = {}
        for name, kind in kinds.items():
            template = os.path.join(self.top, "template", name)
            kind.lay_out(template)
            self.templates[name] = (template, snapshot(template))
        self.directory = None

    def cleanup(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def worker_directory(self):
        if self.directory is None:
            self.directory = os.path.join(self.top, f"worker{os.getpid()}")
            os.makedirs(self.directory)
        return self.directory

    def run(self, point):
        kind = self.kinds[point.run]
        template, before = self.templates[point.run]
        work = self.worker_directory()
        drive = os.path.join(work, "C")
        if os.path.exists(drive):
            shutil.rmtree(drive)
        shutil.copytree(template, drive, symlinks=True)
        report = os.path.join(work, "report")
        if os.path.exists(report):
            os.remove(report)
        env = {}
        for entry in kind.env:
            name, _, value = entry.partition("=")
            env[name] = value
        if kind.dosbox:
            # Beside the drive, so that it is no file of the drive's.
            configuration = os.path.join(work, "dosbox.conf")
            with open(configuration, "w") as handle:
                handle.write(f'[sdl]\nfullscreen=false\n\n[autoexec]\nmount c "{drive}"\nc:\n')
            env["GLYPHER_DOSBOX"] = configuration
        else:
            env["GLYPHER_DRIVE_C"] = drive
        env["LD_PRELOAD"] = self.preload
        env["GLYPHER_FAULTS_REPORT"] = report
        env.update(point.environment())
        problems = []
        with open(os.path.join(work, "out"), "w+b") as out:
            process = subprocess.Popen([self.program, *kind.args], cwd=os.path.join(drive, kind.cwd), env=env,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                       start_new_session=True, preexec_fn=closing(kind.closed))
            try:
                status = process.wait(timeout=TIME_LIMIT)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                status = None
                problems.append(f"no end within {TIME_LIMIT} seconds")
            # A child that outlived the run would change the drive after the check.
            try:
                os.killpg(process.pid, signal.SIGKILL)
                problems.append("a child process outlived the run")
            except ProcessLookupError:
                pass
            out.seek(0)
            output = out.read()
        if status is not None and status != 0 and not (kind.setup_check and status == 1):
            problems.append(f"exit status {status}" if status > 0 else f"ended by signal {-status}")
        counts, fired, aborted = read_report(report)
        if counts is None:
            problems.append("the run did not end through exit (no report of its calls)")
        if aborted:
            problems.append("a process of the run aborted (a forked interpreter among them)")
        if point.call is None:
            problems += check_clean_end(kind, output)
        output_problems, written = check_output(kind, output, fired)
        problems += output_problems
        problems += check_files(kind, before, snapshot(drive), written)
        return Outcome(point, problems, counts, output, fired)


def closing(descriptors):
    """What the child runs before the program starts: closes the descriptors."""
    if not descriptors:
        return None

    def close():
        for descriptor in descriptors:
            os.close(descriptor)
    return close


# The spacing of the sample's calls past the first three, by kind of call: fixed, so
# that the sample is the same on every machine even where a run's count varies.
SAMPLE_STEP = {"alloc": 40, "dir": 25, "open": 10, "close": 10}


def sample_of(call, count):
    """The calls of a kind that the sample of `make test` fails: the first three, the
    last, and every SAMPLE_STEP-th (every fifth by default) between them."""
    step = SAMPLE_STEP.get(call, 5)
    return sorted({n for n in range(1, count + 1) if n <= 3 or n == count or n % step == 0})


_harness = None


def _start_worker(harness):
    global _harness
    _harness = harness


def _run_point(point):
    return _harness.run(point)


def points_for(kind, counts, sample):
    points = []
    for call, count in counts.items():
        if count == 0 or call not in ERRNOS:
            continue
        calls = sample_of(call, count) if sample else range(1, count + 1)
        for nth in calls:
            errors = ERRNOS[call]
            if sample and nth > 3:
                # Past the first calls, the sample turns through the errnos instead of
                # taking each one.
                errors = [errors[nth % len(errors)]]
            for error in errors:
                points.append(Point(kind, call, nth, error))
            if not sample or nth % 2 == 0:
                points.append(Point(kind, call, nth, ERRNOS[call][0], THEN_CLOSE))
            if call in FOR_GOOD:
                points.append(Point(kind, call, nth, FOR_GOOD[call], for_good=True))
    return points


def report_failures(failures, every_failure):
    """One line for each kind of failure (the kind of run, the call and the problem with
    its numbers left out), with how often it came and the first point to repeat it."""
    if every_failure:
        for outcome in failures:
            print(f"FAILED {outcome.point.label()} ({outcome.point.argument()}): {'; '.join(outcome.problems)}")
        return
    groups = {}
    for outcome in failures:
        problems = "; ".join(re.sub(r"[0-9]+", "N", problem)[:160] for problem in outcome.problems)
        groups.setdefault((outcome.point.run, outcome.point.call, problems), []).append(outcome)
    for (run, call, problems), outcomes in groups.items():
        first = outcomes[0]
        fired = first.fired if isinstance(first.fired, dict) else None
        where = f"{fired['function']} in the {'child' if fired['child'] else 'parent'}, " if fired else ""
        print(f"FAILED {len(outcomes)} x {run} {call}: {problems} (first: {where}--point {first.point.argument()})"
              if call else f"FAILED {run} without a fault: {problems}")


def parse_point(text):
    parts = text.split(":")
    return Point(parts[0], parts[1], int(parts[2]), parts[3], THEN_CLOSE if "close" in parts[4:] else None,
                 "for-good" in parts[4:])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.environ.get("GLYPHER_BIN", "build-check/glypher"))
    parser.add_argument("--preload", default="build-check/tests/faults/glypher_fault_preload.so")
    parser.add_argument("--sample", action="store_true", help="the fixed sample that make test runs")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--run", action="append", help="only this kind of run (repeatable)")
    parser.add_argument("--point", help="run one point and show its output")
    parser.add_argument("--list", action="store_true", help="list the kinds of run")
    parser.add_argument("--every-failure", action="store_true",
                        help="one line for each failed point, not one for each kind of failure")
    arguments = parser.parse_args()

    kinds = run_kinds()
    if arguments.list:
        print("\n".join(kinds))
        return 0
    for path in (arguments.program, arguments.preload):
        if not os.path.exists(path):
            print(f"{path} is not built", file=sys.stderr)
            return 2
    if arguments.run:
        kinds = {name: kinds[name] for name in arguments.run}
    harness = Harness(arguments.program, arguments.preload, kinds)
    started = time.monotonic()
    try:
        if arguments.point:
            point = parse_point(arguments.point)
            outcome = harness.run(point)
            print(point.label())
            print("fired:", outcome.fired)
            print("calls:", outcome.counts)
            sys.stdout.buffer.write(outcome.output)
            print("\n".join(outcome.problems) or "passed")
            return 1 if outcome.problems else 0
        failures = []
        with ProcessPoolExecutor(max_workers=arguments.jobs, initializer=_start_worker,
                                 initargs=(harness,)) as pool:
            counting = list(pool.map(_run_point, [Point(name) for name in kinds]))
            points = []
            for outcome in counting:
                # Every run writes its screen and allocates: a run that counts neither
                # was not reached by the library (a program linked statically, say).
                if outcome.counts is not None and not (outcome.counts["write"] and outcome.counts["alloc"]):
                    outcome.problems.append("the fault library counted no writes or allocations")
                if outcome.problems:
                    failures.append(outcome)
                if outcome.counts:
                    points += points_for(outcome.point.run, outcome.counts, arguments.sample)
            outcomes = list(pool.map(_run_point, points, chunksize=8))
        failures += [outcome for outcome in outcomes if outcome.problems]
        unfired = sum(1 for outcome in outcomes if outcome.fired is None and not outcome.problems)
        passed_by = sum(1 for outcome in outcomes if outcome.fired == "passed by")
        runs = len(counting) + len(outcomes)
        report_failures(failures, arguments.every_failure)
        for outcome in counting:
            made = [point for point in points if point.run == outcome.point.run]
            calls = ", ".join(f"{call} {count}" for call, count in (outcome.counts or {}).items() if count)
            print(f"  {outcome.point.run}: {len(made)} points; calls of a run: {calls}")
        elapsed = time.monotonic() - started
        calls = sum(sum(outcome.counts.values()) for outcome in counting if outcome.counts)
        print(f"{'sample of the ' if arguments.sample else ''}fault points: {len(points)} points "
              f"over {len(kinds)} kinds of run ({calls} calls counted), {runs} runs in {elapsed:.0f} s; "
              f"{len(failures)} failed, {unfired} faults not reached, {passed_by} passed by (the call cannot give "
              f"the errno)")
        # The calls of a run with clock mode or several threads vary a little in number
        # from run to run, so a few faults are not reached; many means the faults
        # have stopped falling where they are counted.
        if unfired > len(points) // 20:
            print(f"{unfired} of {len(points)} faults were not reached")
            return 1
        return 1 if failures else 0
    finally:
        harness.cleanup()


if __name__ == "__main__":
    sys.exit(main())
