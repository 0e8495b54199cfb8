#!/usr/bin/env python3
"""Registers a GoogleTest program's suites with ctest, one entry per suite.

Run after each link of a test program (as gtest_discover_tests does for single
tests): lists the program's tests and writes a ctest script with one
add_test per suite, named <program>:<Suite> and run with
--gtest_filter=<Suite>.*. A sanitizer process costs about a second to start
and to check for leaks at its end, so one process per suite rather than per
test; ctest still runs the suites in parallel and names the one that failed.

Each entry's COST (ctest starts the dearest first, so a few long suites do
not end a run alone) comes from tests/suite_costs.txt, seconds a suite took;
a suite not listed there costs a tenth of a second per test.

    test_suites.py --exe PROGRAM --out FILE --name NAME --labels a,b
                   --workdir DIR --costs FILE [--env VAR=VALUE ...]
    test_suites.py --refresh-costs BUILD_DIR COSTS_FILE
        rewrites the cost table from ctest's own record of the last run
        (BUILD_DIR/Testing/Temporary/CTestCostData.txt).
"""
import argparse
import os
import subprocess
import sys


def read_costs(path):
    costs = {}
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].split()
                if len(line) == 2:
                    costs[line[0]] = float(line[1])
    except OSError:
        pass
    return costs


def list_suites(exe, workdir, timeout):
    """The suites in the order the program runs them, each with its test count.
    Suites and tests named DISABLED_ are left out, as gtest leaves them out."""
    out = subprocess.run([exe, "--gtest_list_tests"], cwd=workdir, timeout=timeout, check=True,
                         stdout=subprocess.PIPE, universal_newlines=True).stdout
    suites = []
    for line in out.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            name = line.split("#", 1)[0].strip().rstrip(".")
            suites.append([name, 0])
        elif suites and not line.strip().startswith("DISABLED_"):
            suites[-1][1] += 1
    return [(name, n) for name, n in suites
            if n > 0 and not name.startswith("DISABLED_") and "/DISABLED_" not in name]


def quote(text):
    eq = "="
    while "]" + eq + "]" in text:
        eq += "="
    return "[" + eq + "[" + text + "]" + eq + "]"


def write_script(args):
    costs = read_costs(args.costs)
    suites = list_suites(args.exe, args.workdir, args.timeout)
    labels = [l for l in args.labels.split(",") if l]
    env = ["TZ=UTC"] + (args.env or [])
    lines = []
    for suite, count in suites:
        name = "%s:%s" % (args.name, suite)
        cost = costs.get(name, 0.1 * count)
        lines.append("add_test(%s %s %s)" % (quote(name), quote(args.exe), quote("--gtest_filter=%s.*" % suite)))
        lines.append("set_tests_properties(%s PROPERTIES WORKING_DIRECTORY %s LABELS %s ENVIRONMENT %s COST %g)"
                     % (quote(name), quote(args.workdir), quote(";".join(labels)), quote(";".join(env)), cost))
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, args.out)


def refresh_costs(build, path):
    """ctest's record: "name runs average-seconds" lines, then "---" and the failed tests."""
    record = os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")
    costs = {}
    with open(record, encoding="utf-8") as f:
        for line in f:
            if line.startswith("---"):
                break
            words = line.split()
            if len(words) == 3 and ":" in words[0]:
                costs[words[0]] = float(words[2])
    with open(path, "w", encoding="utf-8") as f:
        f.write("# Seconds each test suite took (ASan build, one run), dearest first: ctest\n"
                "# starts the dearest first. Suites under a second are left out.\n"
                "# Rewritten by: python3 cmake/test_suites.py --refresh-costs build/asan tests/suite_costs.txt\n")
        for name, cost in sorted(costs.items(), key=lambda kv: (-kv[1], kv[0])):
            if cost >= 1.0:
                f.write("%s %.0f\n" % (name, cost))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe")
    p.add_argument("--out")
    p.add_argument("--name")
    p.add_argument("--labels", default="")
    p.add_argument("--workdir")
    p.add_argument("--costs", default="")
    p.add_argument("--env", action="append")
    p.add_argument("--timeout", type=float, default=60)
    p.add_argument("--refresh-costs", nargs=2, metavar=("BUILD_DIR", "COSTS_FILE"))
    args = p.parse_args()
    if args.refresh_costs:
        refresh_costs(*args.refresh_costs)
        return 0
    write_script(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
