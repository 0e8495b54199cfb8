#!/usr/bin/env python3
"""Every tool's command line: --help, an unknown option, a bad word, a missing input.

The tools are found in tools/ itself: the programs tools/CMakeLists.txt builds
(run from TOOLS_BIN, the build's tools folder) and every Python file there but
the modules others import. Each runs in an empty folder, which must stay empty.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(ROOT, "tools")
TOOLS_BIN = os.environ.get("TOOLS_BIN", "")

# Imported by the tools, no command line of their own.
MODULES = {"chartcard_lake", "lakecard_catalog", "lakecard_text", "lakecard_tiles", "tool_args", "zuzwriter_data",
           "zuzwriter_tiles"}

# The status of a refused command line where it is not 2: kept for the scripts and tests that read it.
USAGE = {"chartdump": 1, "chartinfo": 1, "sendkey": 1, "chartrender": 64, "charthash": 64, "maprender": 64}
# Where a missing input ends with the usage status too (a tree without src/LAYERS).
MISSING_AS_USAGE = {"chartdump", "chartinfo", "sendkey", "check_layers"}


def tool(*parts):
    return os.path.join(TOOLS, *parts)


# Per tool: words it must refuse (a bad number where it takes numbers, else an
# extra word), and words naming an input that is missing with the name stderr
# must give (None: the tool reads no input file).
CASES = {
    # C++
    "accsim": (["img", "--refuse", "1:x"], None),
    "chartdump": (["card.nv2", "--zoom", "abc"], (["missing.nv2"], "missing.nv2")),
    "charthash": (["folder", "--powers", "11-x"], (["missing"], "missing")),
    "chartinfo": (["card.nv2", "50,1", "abc", "0"], (["missing.nv2", "50,1", "1", "0"], "missing.nv2")),
    "chartrender": (["folder", "o.png", "--zoom", "abc"], (["missing", "o.png"], "missing")),
    "damdump": (["d.dds", "--tile", "abc"], (["missing.dds"], "missing.dds")),
    "damwrite": (["root", "--columns", "abc"], None),
    "fbshot": (["fb0", "abc"], (["missing.fb"], "missing.fb")),
    "fontsrc": (["a", "b", "c", "d"], (["missing.ttf", "o.cpp", "N"], "missing.ttf")),
    "gen_chart_art": (["a", "b", "c", "d"], ([tool("chart_art.tsv"), "missing.ttf", "o.cpp"], "missing.ttf")),
    "iitread": (["p.jpg", "o.png", "--depth", "abc"], (["missing.jpg", "o.png"], "missing.jpg")),
    "imgwrite": (["a", "b"], None),
    "lakerender": (["root", "abc", "9", "6", "o.png"], (["missing", "1", "1", "1", "o.png"], "missing")),
    "langfit": (["word"], None),
    "maprender": (["b.zuz", "o.png", "--ppmmm", "abc"], (["missing.zuz", "o.png"], "missing.zuz")),
    "moon_phase_table": (["meeus-check"], None),
    "nmeafeed": (["--lat", "abc"], None),
    "pbrender": (["p.pbp", "--width", "abc"], (["missing.pbp"], "missing.pbp")),
    "portdump": (["p.bp2", "--language", "abc"], (["missing.bp2"], "missing.bp2")),
    "rasterscene": (["a", "b"], None),
    "render3d": (["root", "abc", "0", "o.png"], (["missing", "0", "0", "o.png"], "missing")),
    "sendkey": (["--wait", "abc", "MENU"], (["MENU"], "event6")),
    "sensorfeed": (["--step", "abc", "s.txt"], (["missing.txt"], "missing.txt")),
    "tidepredict": (["--date", "abc", "--moon-phase"],
                    (["missing.bp2", "--code", "1", "--date", "010101", "--tide", "--daily"], "missing.bp2")),
    # Python
    "acc_images": (["a", "b"], None),
    "aerialcard": (["out", "--photos", "abc"], None),
    "ais_corpus": (["feed", "--lat", "abc", "--lon", "0"], None),
    "capturefiles": (["a", "b"], None),
    "cardkinds": (["memcard", "folder", "extra"], None),
    "chartcard": (["out", "--maps", "abc"], (["out", "--lake", "--shore", "missing.txt"], "missing.txt")),
    "check_layers": (["extra"], (["--root", "missing"], "missing")),
    "check_deps": (["--for", "everything"], None),
    "dongle": (["dev", "script", "extra"], (["missing.tty", "--steps", "hello"], "missing.tty")),
    "factoryhost": (["link", "--wait", "abc"], None),
    "fishbmp": (["o.bmp", "--width", "abc"], None),
    "fishcard": (["a", "b"], None),
    "fishpkg": (["root", "folder", "--width", "abc"], None),
    "fishxml": (["a", "b"], None),
    "fuzzpack": (["--names", "a", "f", "o", "extra"], (["--names", "a", "missing", "o"], "missing")),
    "fuzzseeds": (["xmodem", "o", "extra"], None),
    "gen_kernel_objects": (["d", "extra"], (["missing.txt", "--ids", "o.h"], "missing.txt")),
    "gen_lang_texts": (["extra"], (["--texts", "missing.tsv", "--source", "o.cpp"], "missing.tsv")),
    "gen_s57_tables": (["a", "b", "c", "d", "e"],
                       (["missing.tsv", tool("s57_attributes.tsv"), tool("s57_texts.tsv"), "o.cpp"], "missing.tsv")),
    "gen_xp_texts": (["a"] * 8, (["missing.tsv", tool("xp_texts.tsv")] +
                                 [tool("xp_texts_%s.tsv" % c) for c in ("fr", "es", "de", "it")] + ["o.cpp"],
                                 "missing.tsv")),
    "ipcrypt_key": (["a", "b"], None),
    "json_cases": (["a", "b"], None),
    "keyscript": (["long-goto", "extra"], (["long-goto", "--sendkey", "missing"], "missing")),
    "lakecard": (["out", "--levels", "abc"], None),
    "lakeshore": (["a", "b"], (["missing.txt"], "missing.txt")),
    "lang_fit": (["--tool", "t", "extra"], (["--tool", "missing"], "missing")),
    "navviewinfo": (["o", "--scales", "8,x"], None),
    "perspcard": (["a", "b"], None),
    "pilotbook": (["cases", "f", "extra"], None),
    "posphotos": (["a", "b"], None),
    "snapshotcard": (["card", "--at", "1,x"], None),
    "sonardat": (["o", "--layout", "v3", "--beams", "abc"], None),
    "spira_keys": (["a", "b"], None),
    "spira_msgs": (["a", "b"], None),
    "sun_moon_reference": (["extra"], None),
    "tide_node_tables": (["a", "b"], (["--check", "missing.cpp"], "missing.cpp")),
    "unitprofile": (["o", "--pad", "abc"], None),
    "updateimage": (["o", "--body", "abc"], None),
    "zerocard": (["o", "--cols", "abc"], None),
    "zuzwriter": (["o", "--part-minor", "abc"], None),
}

# Values a tool refuses at the command line (status 2, with its usage) and inputs
# it names when they are missing (status 1), before it writes anything: the tool,
# its words, the status and what stderr must name.
VALUES = [
    ("lakecard", ["out", "--tile-side", "0"], 2, "--tile-side"),
    ("lakecard", ["out", "--basin-centre", "1,x"], 2, "--basin-centre"),
    ("lakecard", ["out", "--tile-run", "0"], 2, "--tile-run"),
    ("lakecard", ["out", "--lakes", "-1"], 2, "--lakes"),
    ("zuzwriter", ["out", "--segment-size", "0"], 2, "--segment-size"),
    ("zuzwriter", ["out", "--segment-size", "64"], 2, "--segment-size"),
    ("zuzwriter", ["out", "--max-level", "-1"], 2, "--max-level"),
    ("zuzwriter", ["out", "--dictionary-language", "70000"], 2, "--dictionary-language"),
    ("perspcard", ["out", "--tables", "missing"], 1, "missing"),
    ("gen_lang_texts", ["--source", "o.cpp", "--po-dir", "missing"], 1, "missing"),
    ("keyscript", ["bogus", "--print"], 2, "bogus"),
]


def cpp_tools():
    """The programs tools/CMakeLists.txt builds, and the sources each is built from."""
    with open(tool("CMakeLists.txt")) as f:
        text = f.read()
    return {m.group(1): m.group(2).split() for m in re.finditer(r"add_executable\((\S+)\s+([^)]*)\)", text)}


def python_tools():
    return sorted(f[:-3] for f in os.listdir(TOOLS) if f.endswith(".py") and f[:-3] not in MODULES)


def command(name):
    if name in cpp_tools():
        return [os.path.join(TOOLS_BIN, name)]
    return [sys.executable, tool(name + ".py")]


class ToolCommandLines(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.work = os.path.join(self.tmp.name, "work")
        os.mkdir(self.work)
        # No tool may reach the machine's devices or the unit's folder.
        self.env = dict(os.environ, TARROW_DEVROOT=os.path.join(self.tmp.name, "devroot"),
                        TARROW_CWD=os.path.join(self.tmp.name, "unit"))

    def tearDown(self):
        self.tmp.cleanup()

    def run_tool(self, name, args):
        p = subprocess.run(command(name) + args, cwd=self.work, env=self.env, capture_output=True, text=True,
                           stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual([], os.listdir(self.work), "%s %s made files" % (name, " ".join(args)))
        return p

    def tools(self):
        return sorted(cpp_tools()) + python_tools()

    def test_the_list_covers_tools(self):
        built = {src for sources in cpp_tools().values() for src in sources}
        for f in sorted(os.listdir(TOOLS)):
            path = tool(f)
            if f.endswith(".cpp") and re.search(r"^int main\(", open(path).read(), re.M):
                self.assertIn(f, built, "%s has a main but no add_executable" % f)
            if f.endswith(".py") and f[:-3] in MODULES:
                self.assertNotIn("__main__", open(path).read(), "%s is a command: take it off MODULES" % f)
        self.assertEqual([], sorted(set(self.tools()) - set(CASES)), "tools without a row in CASES")
        self.assertEqual([], sorted(set(CASES) - set(self.tools())), "rows of CASES for no tool")
        for name in cpp_tools():
            self.assertTrue(os.access(command(name)[0], os.X_OK), "%s is not built in TOOLS_BIN" % name)

    def test_help_says_the_usage_and_the_exit_statuses(self):
        for name in self.tools():
            with self.subTest(tool=name):
                p = self.run_tool(name, ["--help"])
                self.assertEqual(0, p.returncode, p.stderr)
                said = (p.stdout + p.stderr).lower()
                self.assertIn("usage", said)
                self.assertIn("exit status", said)

    def test_an_unknown_option_is_refused(self):
        for name in self.tools():
            with self.subTest(tool=name):
                p = self.run_tool(name, ["--no-such-option"])
                self.assertEqual(USAGE.get(name, 2), p.returncode, p.stdout + p.stderr)
                self.assertIn("usage", p.stderr.lower())

    def test_bad_words_are_refused(self):
        for name in self.tools():
            args = CASES[name][0]
            with self.subTest(tool=name, args=args):
                p = self.run_tool(name, args)
                self.assertEqual(USAGE.get(name, 2), p.returncode, p.stdout + p.stderr)
                self.assertIn("usage", p.stderr.lower())

    def test_a_missing_input_is_named(self):
        for name in self.tools():
            if CASES[name][1] is None:
                continue
            args, named = CASES[name][1]
            with self.subTest(tool=name, args=args):
                p = self.run_tool(name, args)
                self.assertNotEqual(0, p.returncode, p.stdout + p.stderr)
                if name not in MISSING_AS_USAGE:
                    self.assertNotEqual(USAGE.get(name, 2), p.returncode, p.stderr)
                self.assertIn(named, p.stderr)

    def test_bad_values_and_missing_inputs_end_before_any_output(self):
        for name, args, status, named in VALUES:
            with self.subTest(tool=name, args=args):
                # What an earlier case left must not fail this one.
                shutil.rmtree(self.work)
                os.mkdir(self.work)
                p = self.run_tool(name, args)
                self.assertEqual(status, p.returncode, p.stdout + p.stderr)
                self.assertIn(named, p.stderr)
                self.assertNotIn("Traceback", p.stderr)
                if status == 2:
                    self.assertIn("usage", p.stderr.lower())


if __name__ == "__main__":
    unittest.main()
