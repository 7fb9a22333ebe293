#!/usr/bin/env python3
"""Fails when a test passed only on a repeat and is not in the quarantine file.

CTest reruns a failing test once (the ci test preset's "until-pass" repeat); its log,
Testing/Temporary/LastTest.log, keeps every run as a block that begins with
"<n>/<total> Testing: <name>" and holds "Test Passed." when that run passed. A test that
failed and then passed is a fault, unless the quarantine file names it with its reason:
one test a line, its CTest name, blanks, then the reason; "#" begins a comment.

usage: passed-on-repeat.py <LastTest.log> <quarantine file>
"""
import re
import sys

START = re.compile(r"^\d+/\d+ Testing: (.+?)\s*$")
FAILED_TAIL = 60


def runs(log_path):
    """Each test's runs in the order they ran: (True for a pass, the run's lines in the log)."""
    results = {}
    name = None
    passed = False
    lines = []
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            start = START.match(line)
            if start:
                if name is not None:
                    results.setdefault(name, []).append((passed, lines))
                name, passed, lines = start.group(1), False, []
            elif name is not None:
                lines.append(line.rstrip("\n"))
                if line.startswith("Test Passed."):
                    passed = True
    if name is not None:
        results.setdefault(name, []).append((passed, lines))
    return results


def quarantined(path):
    """The quarantined tests with their reasons; a line without a reason is an error."""
    tests = {}
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split(None, 1)
            if len(parts) < 2:
                sys.exit(f"{path}:{number}: {parts[0]} has no reason")
            tests[parts[0]] = parts[1]
    return tests


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    results = runs(sys.argv[1])
    allowed = quarantined(sys.argv[2])
    repeated = sorted(
        n for n, r in results.items() if r[-1][0] and not all(passed for passed, _ in r))
    faults = [n for n in repeated if n not in allowed]
    for name in repeated:
        if name in allowed:
            print(f"passed on a repeat (quarantined: {allowed[name]}): {name}")
            continue
        print(f"passed only on a repeat: {name}")
        # What the failing run printed, so that a run seen only in CI's output names its case.
        failed = next(lines for passed, lines in results[name] if not passed)
        print(f"--- the end of its failing run ({len(failed)} lines in the log):")
        for line in failed[-FAILED_TAIL:]:
            print(f"    {line}")
    if faults:
        print(f"{len(faults)} test(s) passed only on a repeat and are not in {sys.argv[2]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
