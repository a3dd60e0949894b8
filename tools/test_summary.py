#!/usr/bin/env python3
"""The summary at the end of `make test`: per leg what passed, failed and was skipped
(with the reason), from the legs' JUnit files written by ctest, and as the last line
"N passed, N failed, N skipped" for CI to read.

A ctest entry that runs a Python test module counts as the tests of that module, read
from its verbose unittest output; a unit test counts as itself; a leg without a JUnit
file (the fuzz run) counts as one test, or as one skip when it left the reason why it
could not run in <leg>.skipped (the Windows leg without wine, an ARM leg
without its cross compiler or qemu).

Usage: test_summary.py RESULTS_DIR
  RESULTS_DIR holds <leg>.xml files and the list "legs": one "<leg> passed" or
  "<leg> failed" a line, in the order the legs ran.
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

# Which JUnit file belongs to which leg of the Makefile.
LEG_RESULTS = {"test-normal": "normal.xml", "test-asan": "asan.xml", "test-clone": "clone.xml"}

_UNITTEST_NAME = re.compile(r"^(test\w*) \(([\w.]+)\)")
_UNITTEST_STATUS = re.compile(
    r"(?:^| \.\.\. )(ok|FAIL|ERROR|expected failure|unexpected success|skipped (['\"])(.*)\2)$")
_GTEST_SKIP_REASON = re.compile(r":\d+: Skipped\n(.*)\n")


class Tally:
    def __init__(self):
        self.passed = 0
        self.failed = []
        self.skipped = []  # (name, reason)

    def add(self, other):
        self.passed += other.passed
        self.failed += other.failed
        self.skipped += other.skipped


def unittest_results(output, tally):
    """Adds the results in a module's `unittest -v` output; False when there were none."""
    found = False
    pending = None
    for line in output.splitlines():
        name = _UNITTEST_NAME.match(line)
        if name:
            pending = f"{name.group(2)}"
        status = _UNITTEST_STATUS.search(line)
        if status is None or pending is None:
            continue
        found = True
        word = status.group(1)
        if word in ("ok", "expected failure"):
            tally.passed += 1
        elif word.startswith("skipped"):
            tally.skipped.append((pending, status.group(3)))
        else:
            tally.failed.append(pending)
        pending = None
    return found


def junit_results(path):
    tally = Tally()
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name = case.get("name")
        status = case.get("status")
        output_node = case.find("system-out")
        output = (output_node.text or "") if output_node is not None else ""
        skipped = case.find("skipped") is not None or status in ("notrun", "disabled")
        failed = case.find("failure") is not None or status == "fail"
        if name.startswith(("e2e.", "terminal.", "windows.", "windows32.")):
            module = Tally()
            if unittest_results(output, module):
                tally.add(module)
                if failed and not module.failed:
                    tally.failed.append(name)
                continue
        if failed:
            tally.failed.append(name)
        elif skipped:
            reason = _GTEST_SKIP_REASON.search(output)
            tally.skipped.append((name, reason.group(1).strip() if reason else "skipped"))
        else:
            tally.passed += 1
    return tally


def read_legs(path):
    if not os.path.exists(path):
        return []
    with open(path) as handle:
        return [tuple(line.split()) for line in handle if line.strip()]


def main():
    results = sys.argv[1]
    total = Tally()
    print("\n==== make test: summary ====")
    for leg, outcome in read_legs(os.path.join(results, "legs")):
        junit = os.path.join(results, LEG_RESULTS.get(leg, leg + ".xml"))
        # A leg that could not run at all leaves its reason here instead of results.
        skip_note = os.path.join(results, leg + ".skipped")
        leg_failed = outcome != "passed"
        if os.path.exists(junit):
            tally = junit_results(junit)
            if leg_failed and not tally.failed:
                tally.failed.append(f"{leg} (after its tests)")
        else:
            tally = Tally()
            if leg_failed:
                tally.failed.append(leg)
            elif os.path.exists(skip_note):
                with open(skip_note) as handle:
                    tally.skipped.append((leg, handle.read().strip()))
            else:
                tally.passed = 1
        verdict = "FAILED" if tally.failed else "passed"
        print(f"{leg}: {verdict}: {tally.passed} passed, {len(tally.failed)} failed, "
              f"{len(tally.skipped)} skipped")
        for name in tally.failed:
            print(f"    failed:  {name}")
        for name, reason in tally.skipped:
            print(f"    skipped: {name}: {reason}")
        total.add(tally)
    print(f"{total.passed} passed, {len(total.failed)} failed, {len(total.skipped)} skipped")


if __name__ == "__main__":
    main()
