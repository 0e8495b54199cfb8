"""The package-list check on a small cache, with dpkg and apt-cache answering
from tables as they answer on Debian: what it names, what it lets through."""
import os
import re
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import check_deps  # noqa: E402

# Which packages hold which paths ("{sys}" is a folder of links made below).
OWNERS = {
    "/usr/lib/x86_64-linux-gnu/libproj.so": ["libproj-dev:amd64"],
    "/usr/include/cairo": ["libcairo2-dev:amd64"],
    "/usr/include/glib-2.0": ["libglib2.0-dev:amd64"],
    "/usr/include": ["libc6-dev:amd64", "libproj-dev:amd64", "libcairo2-dev:amd64"],
    "/lib/tarrow-fake/libz.so.1": ["zlib1g:amd64"],
    "/lib/tarrow-fake/libother.so.2": ["libother2:amd64"],
    "/usr/bin/git": ["git"],
    "/usr/bin/valgrind": ["valgrind"],
    "/usr/bin/xmllint": ["libxml2-utils"],
    "/usr/bin/llvm-ar": ["llvm"],
    "{sys}/bin/g++": ["g++"],
    "{sys}/bin/g++-12": ["g++-12"],
}
# Depends of the installed packages; RECOMMENDS are installed but must not count.
DEPENDS = {
    "g++": ["g++-12"],
    "g++-12": ["libc6-dev"],
    "libcairo2-dev": ["libcairo2", "libglib2.0-dev"],
    "libglib2.0-dev": ["zlib1g-dev"],
    "zlib1g-dev": ["zlib1g"],
}
RECOMMENDS = {"gdal-bin": ["libproj-dev"]}

CACHE = """# This is the CMakeCache file.
########################
//Path to a library.
pkgcfg_lib_PROJ_proj:FILEPATH=/usr/lib/x86_64-linux-gnu/libproj.so
CAIRO_INCLUDE_DIRS:INTERNAL=/usr/include/cairo;/usr/include/glib-2.0;/usr/include
ZLIB_LIBRARY_RELEASE:FILEPATH=/usr/lib/tarrow-fake/libz.so.1
CMAKE_CXX_COMPILER:FILEPATH={sys}/bin/c++
CMAKE_CXX_FLAGS:STRING=-O2 -I/usr/include/cairo
GITCOMMAND:FILEPATH=/usr/bin/git
MEMORYCHECK_COMMAND:FILEPATH=/usr/bin/valgrind
LIBXML2_XMLLINT_EXECUTABLE:FILEPATH=/usr/bin/xmllint
CMAKE_AR:FILEPATH=/usr/bin/llvm-ar
UNUSED_LIB:FILEPATH=/usr/lib/no-such-folder/libgone.so
CMAKE_HOME_DIRECTORY:INTERNAL={root}
tarrow_BINARY_DIR:STATIC={root}/build/depcheck/test
"""
LISTED = ["g++", "libcairo2-dev", "libproj-dev"]


class FakeMachine:
    """dpkg -S, apt-cache depends and nothing else, in their own words."""

    def __init__(self, owners, root):
        self.owners, self.root = owners, root

    def __call__(self, argv):
        if argv[:2] == ["dpkg", "-S"]:
            return self.dpkg(argv[2:])
        if argv[:2] == ["apt-cache", "depends"]:
            return self.apt(argv[2:])
        raise AssertionError("the check ran %s" % argv)

    def dpkg(self, paths):
        out, err = [], []
        for p in paths:
            assert not p.startswith(self.root), "asked dpkg about the project's own %s" % p
            if p in self.owners:
                out.append("%s: %s" % (", ".join(self.owners[p]), p))
            else:
                err.append("dpkg-query: no path found matching pattern %s" % p)
        out.append("diversion by dash from: /bin/sh")
        return (1 if err else 0), "\n".join(out) + "\n", "\n".join(err) + "\n"

    def apt(self, words):
        flags = [w for w in words if w.startswith("--")]
        todo = [w for w in words if not w.startswith("--")]
        if "--recurse" not in flags or "--installed" not in flags:
            return 0, "".join(w + "\n" for w in todo), ""
        follow = {**DEPENDS}
        if "--no-recommends" not in flags:
            for k, v in RECOMMENDS.items():
                follow[k] = follow.get(k, []) + v
        out, seen = [], set()
        while todo:
            pkg = todo.pop(0)
            if pkg in seen:
                continue
            seen.add(pkg)
            out.append(pkg)
            out += ["  Depends: %s" % d for d in DEPENDS.get(pkg, [])]
            out += ["  Recommends: %s" % d for d in RECOMMENDS.get(pkg, [])]
            todo += follow.get(pkg, [])
        return 0, "\n".join(out) + "\n", ""


class CheckDeps(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "project")
        os.mkdir(self.root)
        # c++ -> the alternatives' link -> g++ -> g++-12, as the compilers are installed.
        sysdir = os.path.join(self.tmp.name, "sys")
        os.makedirs(os.path.join(sysdir, "bin"))
        os.makedirs(os.path.join(sysdir, "alt"))
        open(os.path.join(sysdir, "bin", "g++-12"), "w").close()
        open(os.path.join(sysdir, "bin", "libhandmade.so"), "w").close()
        os.symlink("g++-12", os.path.join(sysdir, "bin", "g++"))
        os.symlink("../bin/g++", os.path.join(sysdir, "alt", "c++"))
        os.symlink("../alt/c++", os.path.join(sysdir, "bin", "c++"))
        self.sys = sysdir
        self.owners = {k.format(sys=sysdir): v for k, v in OWNERS.items()}

    def tearDown(self):
        self.tmp.cleanup()

    def check(self, listed, extra=""):
        cache = (CACHE + extra).format(sys=self.sys, root=self.root)
        return check_deps.problems("test", cache, listed, FakeMachine(self.owners, self.root), self.root)

    def test_a_list_holding_every_package_found_passes(self):
        # libglib2.0-dev and zlib1g come as dependencies of the listed; the
        # folder /usr/include is held by several, one of them reached; git,
        # valgrind, xmllint and llvm's archiver are CMake's own finds.
        self.assertEqual([], self.check(LISTED))

    def test_a_package_neither_listed_nor_a_dependency_is_named(self):
        cases = [
            ("libproj-dev", [p for p in LISTED if p != "libproj-dev"], "", "pkgcfg_lib_PROJ_proj="),
            # Recommended by a listed package is not enough: installs leave them out.
            ("libproj-dev", [p for p in LISTED if p != "libproj-dev"] + ["gdal-bin"], "", "libproj.so"),
            # Found by way of a dependency, only that dependency listed.
            ("libcairo2-dev", ["g++", "libproj-dev", "libglib2.0-dev"], "", "/usr/include/cairo"),
            # The compiler through its links: the package of the first link dpkg knows.
            ("g++", ["g++-12", "libcairo2-dev", "libproj-dev"], "", "CMAKE_CXX_COMPILER="),
            # dpkg knows a library by its name on the other side of the /usr merge.
            ("libother2", LISTED, "OTHER_LIB:FILEPATH=/usr/lib/tarrow-fake/libother.so.2\n", "OTHER_LIB="),
            # What the project itself asks for is checked whatever it finds.
            ("git", LISTED, "TARROW_GIT:FILEPATH=/usr/bin/git\n", "TARROW_GIT=/usr/bin/git"),
        ]
        for package, listed, extra, where in cases:
            with self.subTest(package=package, listed=listed):
                found = self.check(listed, extra)
                self.assertEqual(1, len(found), found)
                self.assertRegex(found[0], r"^test: %s is missing from its list" % re.escape(package))
                self.assertIn(where, found[0])

    def test_a_system_file_of_no_package_is_named(self):
        path = os.path.join(self.sys, "bin", "libhandmade.so")
        found = self.check(LISTED, "HAND_LIB:FILEPATH=%s\n" % path)
        self.assertEqual(["test: HAND_LIB=%s is in no package" % path], found)

    def test_listed_packages_that_are_not_installed_are_named(self):
        """What is not installed cannot be found: the lists could not be judged."""
        def dpkg_query(argv):
            self.assertEqual(["dpkg-query", "-W"], argv[:2])
            return 1, ("g++ install ok installed\nlibproj-dev deinstall ok config-files\n"
                       "libcairo2-dev install ok installed\n"), "dpkg-query: no packages found matching libnosuch\n"
        self.assertEqual(["libnosuch", "libproj-dev"],
                         check_deps.not_installed(["g++", "libcairo2-dev", "libproj-dev", "libnosuch"], dpkg_query))

    def test_each_configure_is_its_scripts(self):
        """The check configures each use as the file it names does."""
        for use, (env, words, where) in check_deps.CONFIGURE.items():
            with self.subTest(use=use):
                with open(os.path.join(ROOT, where), encoding="utf-8") as f:
                    text = re.sub(r"\s*\\\n\s*", " ", f.read())
                line = " ".join(["%s=%s" % kv for kv in sorted(env.items(), reverse=True)] + ["cmake", "-S", "."])
                self.assertRegex(text, re.escape(line) + r" -B \S+ " + re.escape(" ".join(words)) + r"(\s|$)")


if __name__ == "__main__":
    unittest.main()
