#!/usr/bin/env python3
"""Registers a GoogleTest program's suites with ctest.

Run after each link of a test program (as gtest_discover_tests does for single
tests): lists the program's tests and writes a ctest script with one add_test
per suite, named <program>:<Suite> and run with --gtest_filter=<Suite>.*, or
per run of short suites, <program>:<Suite>+<Suite>+... A sanitizer process
costs about a second to start and to check for leaks at its end, so one
process per suite or few short suites rather than per test; ctest still runs
them in parallel, and the entry and gtest's report name the test that failed.

Each suite's cost (seconds) comes from tests/suite_costs.txt; a suite not
listed there costs a tenth of a second per test. A suite of BATCH seconds or
more runs alone; shorter ones are put together up to that. ctest starts the
dearest entries first (COST), so a few long ones do not end a run alone.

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


BATCH = 5.0      # seconds: a suite this dear runs alone; shorter ones share a process up to this
BATCH_SUITES = 8  # and at most this many suites to a process


def entries(program, suites, costs):
    """(name, [suites], cost) in the program's order."""
    out, batch, batch_cost = [], [], 0.0

    def close():
        nonlocal batch, batch_cost
        if batch:
            out.append(("%s:%s" % (program, "+".join(batch)), batch, batch_cost))
        batch, batch_cost = [], 0.0

    for suite, count in suites:
        cost = costs.get("%s:%s" % (program, suite), 0.1 * count)
        if cost >= BATCH:
            out.append(("%s:%s" % (program, suite), [suite], cost))
            continue
        batch.append(suite)
        batch_cost += cost
        if batch_cost >= BATCH or len(batch) >= BATCH_SUITES:
            close()
    close()
    return out


def write_script(args):
    costs = read_costs(args.costs)
    suites = list_suites(args.exe, args.workdir, args.timeout)
    labels = [l for l in args.labels.split(",") if l]
    env = ["TZ=UTC"] + (args.env or [])
    lines = []
    for name, members, cost in entries(args.name, suites, costs):
        flt = "--gtest_filter=" + ":".join(m + ".*" for m in members)
        lines.append("add_test(%s %s %s)" % (quote(name), quote(args.exe), quote(flt)))
        lines.append("set_tests_properties(%s PROPERTIES WORKING_DIRECTORY %s LABELS %s ENVIRONMENT %s COST %g)"
                     % (quote(name), quote(args.workdir), quote(";".join(labels)), quote(";".join(env)), cost))
        # A suite that trades bytes with a real-time peer over a PTY runs on
        # its own: under a full machine the peer's protocol timeouts run out.
        if any(m.endswith("Interop") for m in members):
            lines.append("set_tests_properties(%s PROPERTIES RUN_SERIAL TRUE)" % quote(name))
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
                # A shared process's time is split evenly among its suites.
                program, suites = words[0].split(":", 1)
                members = suites.split("+")
                for m in members:
                    costs["%s:%s" % (program, m)] = float(words[2]) / len(members)
    with open(path, "w", encoding="utf-8") as f:
        f.write("# Seconds each test suite took (ASan build, one run), dearest first: ctest\n"
                "# starts the dearest first and runs the short ones together.\n"
                "# Suites under three seconds are left out (a tenth of a second a test).\n"
                "# Rewritten by: python3 cmake/test_suites.py --refresh-costs build/asan tests/suite_costs.txt\n")
        for name, cost in sorted(costs.items(), key=lambda kv: (-kv[1], kv[0])):
            if cost >= 3.0:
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
