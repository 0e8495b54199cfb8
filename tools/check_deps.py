#!/usr/bin/env python3
"""Checks that scripts/install-deps lists, for each use, every Debian package
whose files that use's build finds.

Each use's build is configured as its script configures it (configure only,
in build/depcheck/USE, a fresh folder every time); every CMakeCache.txt entry
whose value names a path into the system (an absolute path outside the
project) is mapped to the package holding it (dpkg -S: the path, each step of
its link chain, its real path). A package must be listed for the use
(scripts/install-deps --list USE) or be a dependency of a listed one
(apt-cache depends --recurse --installed, Depends and Pre-Depends only: the
installs leave recommendations out). A path that several packages hold (a
shared folder such as /usr/include) is covered when one of them is.

The entries of CMake's own look-ups, which the project never asks for, are
left out by name (IGNORED). The packages listed must be installed: what is
not installed is not found, so the lists could not be judged.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
USES = ("run", "test", "bench", "fuzz")

# Each use's configure: (extra environment, cmake words after -S/-B, the file
# that configures it so). The caller's compiler and launcher choices are left
# out: the lists are for the scripts' own builds. The test sources' batching
# is left off (NO_BATCHES): it finds nothing and is most of a configure's time.
CONFIGURE = {
    "test": ({}, ["-G", "Ninja", "-DTARROW_SANITIZE=ON", "-DTARROW_BENCH=OFF", "-DCMAKE_BUILD_TYPE=Debug"],
             "scripts/test"),
    "run": ({}, ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DBUILD_TESTING=OFF", "-DTARROW_BENCH=OFF"],
            "scripts/run"),
    "bench": ({}, ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"], "README.md"),
    "fuzz": ({"CXX": "clang++", "CC": "clang"},
             ["-G", "Ninja", "-DTARROW_FUZZ=ON", "-DTARROW_SANITIZE=ON", "-DTARROW_BENCH=OFF",
              "-DCMAKE_BUILD_TYPE=Debug"], "scripts/fuzz"),
}
NO_BATCHES = "-DTARROW_TEST_UNITY=OFF"
DROPPED_ENV = ("CC", "CXX", "CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER")

# Cache entries of CMake's own look-ups, not the project's.
IGNORED = {
    # include(CTest) looks up version control, memory checkers and coverage
    # tools for dashboard runs the project does not make.
    "BZRCOMMAND", "COVERAGE_COMMAND", "CVSCOMMAND", "DRMEMORY_COMMAND", "GITCOMMAND", "HGCOMMAND", "MAKECOMMAND",
    "MEMORYCHECK_COMMAND", "MEMORYCHECK_SUPPRESSIONS_FILE", "P4COMMAND", "SVNCOMMAND",
    # FindLibXml2 looks up xmllint beside the library.
    "LIBXML2_XMLLINT_EXECUTABLE",
    # The platform set-up: where an install would go, and uname.
    "CMAKE_INSTALL_PREFIX", "CMAKE_UNAME",
}
# The archiver, linker and object tools CMake picks beside the compiler: llvm's
# when installed, else binutils', which the compilers bring.
IGNORED_TOOLS = re.compile(r"^CMAKE_(ADDR2LINE|AR|DLLTOOL|LINKER|MT|NM|OBJCOPY|OBJDUMP|RANLIB|READELF|STRIP|TAPI"
                           r"|[A-Z]+_COMPILER_(AR|RANLIB))$")

ENTRY = re.compile(r"^([A-Za-z_0-9.+-]+):([A-Z_]+)=(.*)$")
# apt-cache depends: only these lines lead on.
DEPENDS_FLAGS = ["--recurse", "--installed", "--no-recommends", "--no-suggests", "--no-conflicts", "--no-breaks",
                 "--no-replaces", "--no-enhances"]


class CannotCheck(Exception):
    """The machine cannot answer (a command missing or failing): status 2."""


def run_command(argv):
    env = dict(os.environ, LC_ALL="C")
    try:
        p = subprocess.run(argv, capture_output=True, text=True, env=env)
    except OSError as e:
        raise CannotCheck("cannot run %s: %s" % (argv[0], e.strerror))
    return p.returncode, p.stdout, p.stderr


def listed_packages(root, use, run):
    """The packages scripts/install-deps installs for USE."""
    script = os.path.join(root, "scripts", "install-deps")
    st, out, err = run([script, "--list", use])
    if st != 0:
        raise CannotCheck("%s --list %s: %s" % (script, use, err.strip() or "status %d" % st))
    return out.split()


def system_paths(cache_text, root):
    """{path: [entry names]} for every value of the cache naming a path outside ROOT."""
    roots = {os.path.normpath(root), os.path.realpath(root)}
    found = {}
    for line in cache_text.splitlines():
        m = ENTRY.match(line)
        if not m or m.group(1) in IGNORED or IGNORED_TOOLS.match(m.group(1)):
            continue
        for item in m.group(3).split(";"):
            item = item.strip()
            if not item.startswith("/"):
                continue
            path = os.path.normpath(item)
            if any(path == r or path.startswith(r + "/") for r in roots):
                continue
            found.setdefault(path, []).append(m.group(1))
    return found


def candidates(path):
    """Where dpkg may know PATH by: the path, each step of its link chain, its
    real path, and each of these under the other side of the /usr merge."""
    seen = [path]
    p = path
    for _ in range(16):
        try:
            target = os.readlink(p)
        except OSError:
            break
        p = os.path.normpath(os.path.join(os.path.dirname(p), target))
        seen.append(p)
    seen.append(os.path.realpath(path))
    out = []
    for c in seen:
        for alias in (c, merged_alias(c)):
            if alias and alias not in out:
                out.append(alias)
    return out


def merged_alias(path):
    m = re.match(r"^/usr(/(?:bin|sbin|lib[^/]*)/.*)$", path)
    if m:
        return m.group(1)
    m = re.match(r"^(/(?:bin|sbin|lib[^/]*)/.*)$", path)
    return "/usr" + m.group(1) if m else None


def dpkg_owners(paths, run):
    """{path: set of packages} for the paths dpkg knows."""
    owners = {}
    if not paths:
        return owners
    st, out, err = run(["dpkg", "-S"] + sorted(paths))
    if st not in (0, 1):
        raise CannotCheck("dpkg -S: %s" % (err.strip() or "status %d" % st))
    for line in out.splitlines():
        if line.startswith(("diversion by", "local diversion")) or ": " not in line:
            continue
        pkgs, _, path = line.partition(": ")
        owners.setdefault(path.strip(), set()).update(p.strip().split(":")[0] for p in pkgs.split(","))
    return owners


def covered_packages(listed, run):
    """The listed packages and every installed package they depend on."""
    st, out, err = run(["apt-cache", "depends"] + DEPENDS_FLAGS + sorted(listed))
    if st != 0:
        raise CannotCheck("apt-cache depends: %s" % (err.strip() or "status %d" % st))
    covered = set(listed)
    for line in out.splitlines():
        if line and not line[0].isspace() and not line.startswith("<"):
            covered.add(line.strip().split(":")[0])
    return covered


def not_installed(pkgs, run):
    st, out, err = run(["dpkg-query", "-W", "-f", "${Package} ${Status}\n"] + sorted(pkgs))
    if st not in (0, 1):
        raise CannotCheck("dpkg-query: %s" % (err.strip() or "status %d" % st))
    installed = {line.split()[0] for line in out.splitlines() if line.endswith(" install ok installed")}
    return sorted(set(pkgs) - installed)


def problems(use, cache_text, listed, run, root):
    """What USE's list lacks for the build whose cache is CACHE_TEXT, one line each."""
    found = system_paths(cache_text, root)
    owners = dpkg_owners(found, run)
    missing = [p for p in found if p not in owners]
    if missing:
        tries = {p: candidates(p)[1:] for p in missing}
        more = dpkg_owners({c for cs in tries.values() for c in cs}, run)
        for p, cs in tries.items():
            for c in cs:
                if c in more:
                    owners[p] = more[c]
                    break
    covered = covered_packages(listed, run)
    by_package, out = {}, []
    for path, entries in sorted(found.items()):
        where = "%s=%s" % (entries[0], path)
        if path not in owners:
            # A path that is not there found nothing; one that is there must
            # come from a package, or a fresh machine would not have it.
            if os.path.lexists(path):
                out.append("%s: %s is in no package" % (use, where))
            continue
        held = owners[path]
        if held & covered:
            continue
        by_package.setdefault(", ".join(sorted(held)), []).append(where)
    for pkgs, wheres in sorted(by_package.items()):
        what = pkgs if "," not in pkgs else "one of " + pkgs
        out.append("%s: %s is missing from its list (the build found %s)" % (use, what, ", ".join(wheres)))
    return out


def configure(root, uses, scratch):
    """Configures each use's build at once in SCRATCH/USE; returns {use: cache text}."""
    procs = {}
    os.makedirs(scratch, exist_ok=True)
    for use in uses:
        extra, words, _ = CONFIGURE[use]
        build = os.path.join(scratch, use)
        if os.path.lexists(build):
            shutil.rmtree(build)
        env = {k: v for k, v in os.environ.items() if k not in DROPPED_ENV}
        env.update(extra)
        log = open(os.path.join(scratch, use + ".log"), "w")
        try:
            procs[use] = (subprocess.Popen(["cmake", "-S", root, "-B", build] + words + [NO_BATCHES], stdout=log,
                                           stderr=subprocess.STDOUT, env=env, cwd=root), log)
        except OSError as e:
            log.close()
            raise CannotCheck("cannot run cmake: %s" % e.strerror)
    caches, failed = {}, []
    for use, (proc, log) in procs.items():
        st = proc.wait()
        log.close()
        if st != 0:
            failed.append(use)
            continue
        with open(os.path.join(scratch, use, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            caches[use] = f.read()
    return caches, failed


def main(argv=None):
    ap = argparse.ArgumentParser(
        prog="check_deps.py", formatter_class=argparse.RawDescriptionHelpFormatter,
        description=__doc__.split("\n\n")[0] + "\n\nIt configures (never builds) each use's build in "
        "build/depcheck/USE as\nscripts/test, scripts/run, the README's benchmark recipe and scripts/fuzz do.",
        epilog="exit status: 0 every list holds what its build finds, 1 a list lacks a package (each named\n"
               "with its use), a build does not configure or a listed package is not installed,\n"
               "2 usage or cmake, dpkg or apt-cache cannot be run")
    ap.add_argument("--for", dest="uses", action="append", choices=USES, metavar="USE",
                    help="check only this use: run, test, bench or fuzz (again for more; all four unless given)")
    a = ap.parse_args(argv)
    uses = [u for u in USES if u in (a.uses or USES)]
    started = time.monotonic()
    scratch = os.path.join(ROOT, "build", "depcheck")
    try:
        lists = {use: listed_packages(ROOT, use, run_command) for use in uses}
        absent = not_installed({p for ps in lists.values() for p in ps}, run_command)
        if absent:
            print("check_deps: listed but not installed, so nothing of theirs can be found: %s "
                  "(scripts/install-deps installs them)" % " ".join(absent), file=sys.stderr)
            return 1
        caches, failed = configure(ROOT, uses, scratch)
        found = []
        for use in failed:
            found.append("%s: the build does not configure; its output: %s" %
                         (use, os.path.relpath(os.path.join(scratch, use + ".log"), ROOT)))
        for use in uses:
            if use in caches:
                found += problems(use, caches[use], lists[use], run_command, ROOT)
    except CannotCheck as e:
        print("check_deps: %s" % e, file=sys.stderr)
        return 2
    for line in found:
        print("check_deps: %s" % line, file=sys.stderr)
    took = time.monotonic() - started
    if found:
        print("check_deps: scripts/install-deps falls short (%d finding(s), %.0f s)" % (len(found), took),
              file=sys.stderr)
        return 1
    print("check_deps: %s: every package the builds find is listed (%.0f s)" % (", ".join(uses), took))
    return 0


if __name__ == "__main__":
    sys.exit(main())
