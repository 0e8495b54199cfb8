#!/usr/bin/env python3
"""Every tool's command line: --help, an unknown option, a bad word, a missing input.

The tools are found in tools/ itself: the programs tools/CMakeLists.txt builds
(run from TOOLS_BIN, the build's tools folder) and every Python file there but
the modules others import. Each runs in an empty folder, which must stay empty.
"""
import contextlib
import ctypes
import fcntl
import os
import re
import shutil
import struct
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

# How a command line that cannot be carried out ends, before or after a tool has begun to write: the
# tool, its words, what the empty working folder is given first (a name ending in "/" a folder, in "|"
# a FIFO, "NAME=TEXT" a file holding TEXT, any other an empty file; "ro:" before it, a read-only file,
# and the tool runs without root's right to write any file; "ap:", an append-only file, which can be
# opened to write but not replaced: only root can make one, so for another user the row is skipped,
# saying why), the status and what stderr must name.
# No traceback, nothing on stdout (no file named as written, no layout or log before the refusal), a
# failure's reason on one line, and the folder holds just what it was given, each file as it was:
# nothing a tool made is left behind, and no file it would replace has changed. The one exception: a
# hidden temporary of a run killed before its end (DEAD in its name, a number no process has), which
# the next run writing in its folder takes away; LIVE, a live process's, stays. A tool that fails
# with an earlier output's file there ("=old") says in its help what a failure leaves.
OUT = "f/x"  # below a plain file: no folder or file can be made there
# The keypad as a plain file in the device root (beside the working folder), which takes whatever
# is written to it.
KEYPAD = ("../devroot/", "../devroot/dev/", "../devroot/dev/input/", "../devroot/dev/input/event6")
DEAD = str(4 * 1024 * 1024)  # above the highest process id Linux gives


# A file's flags, as lsattr and chattr read and set them.
FS_IOC_GETFLAGS, FS_IOC_SETFLAGS, FS_APPEND_FL = 0x80086601, 0x40086602, 0x20


def flags(path):
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, FS_IOC_GETFLAGS, b"\0" * 4))[0]
    finally:
        os.close(fd)


def set_flags(path, value):
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        fcntl.ioctl(fd, FS_IOC_SETFLAGS, struct.pack("i", value))
    finally:
        os.close(fd)


def may_set_append_only():
    """This process holds the capability the append-only flag takes (CAP_LINUX_IMMUTABLE, root's)."""
    with open("/proc/self/status") as f:
        caps = next(line.split()[1] for line in f if line.startswith("CapEff:"))
    return bool(int(caps, 16) >> 9 & 1)


def unprivileged():
    """In the child before it runs the tool: root's rights to read and write any file dropped, as a
    user who is not root has none (the bounding set, so that the tool never regains them)."""
    prctl = ctypes.CDLL(None, use_errno=True).prctl
    for cap in (1, 2):  # CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
        if prctl(24, cap, 0, 0, 0) != 0:  # PR_CAPBSET_DROP
            raise OSError(ctypes.get_errno(), "cannot drop capability %d" % cap)
ENDS = [
    # Values refused at the command line: status 2, with the usage.
    ("lakecard", ["out", "--tile-side", "0"], (), 2, "--tile-side"),
    ("lakecard", ["out", "--basin-centre", "1,x"], (), 2, "--basin-centre"),
    ("lakecard", ["out", "--tile-run", "0"], (), 2, "--tile-run"),
    ("lakecard", ["out", "--lakes", "-1"], (), 2, "--lakes"),
    ("lakecard", ["out", "--last-letter", "9"], (), 2, "--last-letter"),
    ("lakecard", ["out", "--last-letter", "AB"], (), 2, "--last-letter"),
    ("lakecard", ["out", "--name", "\u6e56"], (), 2, "--name"),
    ("lakecard", ["out", "--prefix", "a/"], (), 2, "--prefix"),
    ("lakecard", ["out", "--parms", "\u6e56"], (), 2, "--parms"),
    ("lakecard", ["out", "--tile-per-rec", "9" * 20], (), 2, "--tile-per-rec"),
    ("zuzwriter", ["out", "--segment-size", "0"], (), 2, "--segment-size"),
    ("zuzwriter", ["out", "--segment-size", "64"], (), 2, "--segment-size"),
    ("zuzwriter", ["out", "--max-level", "-1"], (), 2, "--max-level"),
    ("zuzwriter", ["out", "--dictionary-language", "70000"], (), 2, "--dictionary-language"),
    ("zuzwriter", ["out", "--name", "n" * 300], (), 2, "--name"),
    ("zuzwriter", ["out", "--name", "a/b"], (), 2, "--name"),
    ("zuzwriter", ["out", "--header-size", str(2 ** 64)], (), 2, "--header-size"),
    ("keyscript", ["bogus", "--print"], (), 2, "bogus"),
    ("aerialcard", ["out", "--name", "a/b"], (), 2, "--name"),
    ("aerialcard", ["out", "--photos", str(2 ** 40)], (), 2, "--photos"),
    ("cardkinds", ["lake", "out", "--prefix", "\u6e56"], (), 2, "--prefix"),
    ("chartcard", ["out", "--dense", str(10 ** 12)], (), 2, "--dense"),
    ("fishbmp", ["o.bmp", "--width", str(10 ** 11)], (), 2, "--width"),
    ("fishbmp", ["o.bmp", "--clr-used", "-1"], (), 2, "--clr-used"),
    ("fishpkg", ["root", "p", "--origin", "1,2,3"], (), 2, "--origin"),
    ("fishpkg", ["root", "p", "--width", "40000"], (), 2, "--width"),
    ("pilotbook", ["tree", "out", "--ports", "\u6e56"], (), 2, "--ports"),
    ("snapshotcard", ["out", "--at", "%d,0" % 2 ** 31], (), 2, "--at"),
    ("sonardat", ["o", "--layout", "v3", "--speed", "1", "nan"], (), 2, "--speed"),
    ("sonardat", ["o", "--layout", "v2", "--water", "0", "1e308"], (), 2, "--water"),
    ("unitprofile", ["o", "--owner", "\u6e56"], (), 2, "--owner"),
    ("updateimage", ["o", "--model", "\u6e56"], (), 2, "--model"),
    ("updateimage", ["o", "--body", str(10 ** 12)], (), 2, "--body"),
    ("updateimage", ["o", "--entry", "k=" + "v" * 600], (), 2, "--entry"),
    ("zerocard", ["out", "--cols", str(10 ** 6)], (), 2, "--cols"),
    ("zerocard", ["out", "--prefix", "a/b"], (), 2, "--prefix"),
    ("zerocard", ["out", "--missing-cell", "99999"], (), 2, "--missing-cell"),
    ("lakecard", ["out", "--defect", "bogus"], (), 2, "bogus"),
    ("unitprofile", ["o", "--pad", str(10 ** 12)], (), 2, "--pad"),
    ("unitprofile", ["o", "--serial", "1", "2", str(2 ** 32)], (), 2, "--serial"),
    ("unitprofile", ["o", "--key", "BOGUS=1"], (), 2, "BOGUS"),
    ("unitprofile", ["o", "--owner-number", "9" * 20], (), 2, "--owner-number"),
    ("zuzwriter", ["out", "--drop-segment", "99"], (), 2, "--drop-segment"),
    ("zuzwriter", ["out", "--truncated-segment", "99"], (), 2, "--truncated-segment"),
    ("zuzwriter", ["out", "--target-block", "5", "--corrupt-zlib"], (), 2, "--target-block"),
    ("factoryhost", ["link", "--wait", "nan"], (), 2, "--wait"),
    ("iitread", ["p.jpg", "o.png", "--size", "%d,1" % (2 ** 32 + 1)], (), 2, "--size"),
    # A lake package's folder is one name in LAKEROOT, never a path out of it.
    ("fishpkg", ["root", "../../escape"], (), 2, "FOLDER"),
    # A dataset's name is one file name, never a path out of the card's chart folder.
    ("damwrite", ["root", "--name", "../../escaped"], (), 2, "--name"),
    ("damwrite", ["root", "--name", "n" * 300], (), 2, "--name"),
    ("fontsrc", [tool("chart_art.tsv"), "o.cpp", "a-b"], (), 2, "a-b"),
    ("fontsrc", [tool("chart_art.tsv"), "o.cpp", "int"], (), 2, "int"),
    # A missing input or one that is no regular file: status 1, named.
    ("perspcard", ["out", "--tables", "missing"], (), 1, "missing"),
    ("chartcard", ["out", "--tables", "missing"], (), 1, "missing"),
    ("gen_lang_texts", ["--source", "o.cpp", "--po-dir", "missing"], (), 1, "missing"),
    ("spira_keys", ["keys"], ("keys|",), 1, "keys"),
    ("ipcrypt_key", ["key"], ("key|",), 1, "key"),
    ("fishxml", ["fish.xml"], ("fish.xml|",), 1, "fish.xml"),
    # An input that is a FIFO: refused, never opened (it would wait for a writer, or read as empty).
    ("fontsrc", ["F", "o.cpp", "N"], ("F|",), 1, "F: not a regular file"),
    ("pbrender", ["F"], ("F|",), 1, "F: not a regular file"),
    ("gen_chart_art", ["F", "f.ttf", "o.cpp"], ("F|", "f.ttf"), 1, "F: not a regular file"),
    ("gen_chart_art", [tool("chart_art.tsv"), "F", "o.cpp"], ("F|",), 1, "F: not a regular file"),
    ("sensorfeed", ["F"], ("F|",), 1, "F: not a regular file"),
    ("chartcard", ["out", "--lake", "--shore", "F"], ("F|",), 1, "not a regular file: 'F'"),
    ("gen_kernel_objects", ["F", "--ids", "o.h"], ("F|",), 1, "F: not a regular file"),
    ("gen_lang_texts", ["--texts", "F", "--source", "o.cpp"], ("F|",), 1, "F: not a regular file"),
    ("gen_s57_tables", ["F", tool("s57_attributes.tsv"), tool("s57_texts.tsv"), "o.cpp"], ("F|",), 1,
     "F: not a regular file"),
    ("gen_xp_texts", ["F", tool("xp_texts.tsv")] + [tool("xp_texts_%s.tsv" % c) for c in ("fr", "es", "de", "it")] +
     ["o.cpp"], ("F|",), 1, "not a regular file: 'F'"),
    ("lakeshore", ["F"], ("F|",), 1, "not a regular file: 'F'"),
    ("tide_node_tables", ["--check", "F"], ("F|",), 1, "F: not a regular file"),
    ("fuzzpack", ["--names", "F", ".", "o"], ("F|",), 1, "F: not a regular file"),
    ("dongle", ["/dev/null", "F"], ("F|",), 1, "not a regular file: 'F'"),
    ("fbshot", ["F", "0", "o.png"], ("F|",), 1, "F: not a regular file"),
    ("fbshot", ["fb", "-", "o.png"], ("fb", "fb.pan|"), 1, "fb.pan: not a regular file"),
    # With a keypad to write to, a tap would go on to read the log.
    ("sendkey", ["--log", "F", "MENU", "tap"], KEYPAD + ("F|",), 1, "F: not a regular file"),
    ("sendkey", ["--log", "missing.log", "--wait", "1", "MENU", "tap"], KEYPAD, 1,
     "missing.log: No such file or directory"),
    # A row that cannot be read: named with its line.
    ("gen_s57_tables", ["o.tsv", tool("s57_attributes.tsv"), tool("s57_texts.tsv"), "o.cpp"],
     ("o.tsv=1\tACHARE\tPLA\tx\t12\t-\n",), 1, "o.tsv:1: not a whole number"),
    ("gen_s57_tables", ["o.tsv", tool("s57_attributes.tsv"), tool("s57_texts.tsv"), "o.cpp"],
     ("o.tsv=# \u00e9\n1\tACH\udcffRE\tPLA\t1\t12\t-\n",), 1, "o.tsv:2: not UTF-8"),
    ("gen_kernel_objects", ["k.txt", "--ids", "o.h"], ("k.txt=# \u00e9\ntask 1 A\udcff 1 1 x\n",), 1,
     "k.txt:2: not UTF-8"),
    # An output that cannot be written, named with status 1: every writer.
    ("acc_images", [OUT], ("f",), 1, OUT),
    ("aerialcard", [OUT], ("f",), 1, OUT),
    ("aerialcard", [OUT, "--panoramic"], ("f",), 1, OUT),
    ("ais_corpus", [OUT], ("f",), 1, OUT),
    ("ais_corpus", ["feed", "--lat", "0", "--lon", "0", "--out", OUT], ("f",), 1, OUT),
    ("capturefiles", [OUT], ("f",), 1, OUT),
    ("cardkinds", ["memcard", OUT], ("f",), 1, OUT),
    ("chartcard", [OUT], ("f",), 1, OUT),
    ("chartcard", ["out", "--internal", "world.nv2", "--internal-root", OUT], ("f",), 1, OUT),
    ("fishbmp", [OUT], ("f",), 1, OUT),
    ("fishcard", [OUT], ("f",), 1, OUT),
    ("fishpkg", [OUT, "p"], ("f",), 1, OUT),
    ("fishpkg", ["root", "p", "--expect", OUT], ("f",), 1, OUT),
    ("fishxml", [OUT], ("f",), 1, OUT),
    ("fuzzpack", ["--names", "s57_texts.tsv", TOOLS, OUT], ("f",), 1, OUT),
    ("fuzzseeds", ["xmodem", OUT], ("f",), 1, OUT),
    ("gen_kernel_objects", [os.path.join(ROOT, "src", "app", "kernel_objects.txt"), "--ids", OUT], ("f",), 1, OUT),
    ("gen_lang_texts", ["--source", OUT], ("f",), 1, OUT),
    ("gen_s57_tables", [tool("s57_objects.tsv"), tool("s57_attributes.tsv"), tool("s57_texts.tsv"), OUT], ("f",), 1,
     OUT),
    ("gen_xp_texts", [tool("s57_texts.tsv"), tool("xp_texts.tsv")] +
     [tool("xp_texts_%s.tsv" % c) for c in ("fr", "es", "de", "it")] + [OUT], ("f",), 1, OUT),
    ("ipcrypt_key", [OUT], ("f",), 1, OUT),
    ("json_cases", [OUT], ("f",), 1, OUT),
    ("lakecard", [OUT], ("f",), 1, OUT),
    ("lakecard", ["out", "--lakes", "1", "--second-card", OUT], ("f",), 1, OUT),
    ("navviewinfo", [OUT], ("f",), 1, OUT),
    ("perspcard", [OUT], ("f",), 1, OUT),
    ("pilotbook", ["tree", OUT], ("f",), 1, OUT),
    ("pilotbook", ["cases", OUT], ("f",), 1, OUT),
    ("posphotos", [OUT], ("f",), 1, OUT),
    ("snapshotcard", [OUT, "--at", "1,1"], ("f",), 1, OUT),
    ("sonardat", [OUT, "--layout", "v3"], ("f",), 1, OUT),
    ("spira_keys", [OUT], ("f",), 1, OUT),
    ("spira_msgs", [OUT], ("f",), 1, OUT),
    ("tide_node_tables", [OUT], ("f",), 1, OUT),
    ("unitprofile", [OUT], ("f",), 1, OUT),
    ("updateimage", [OUT], ("f",), 1, OUT),
    ("zerocard", [OUT], ("f",), 1, OUT),
    ("zuzwriter", [OUT], ("f",), 1, OUT),
    ("accsim", [OUT], ("f",), 1, OUT),
    ("damwrite", [OUT], ("f",), 1, OUT + "/RUDIRARA/CHARTS: Not a directory"),
    ("fontsrc", [tool("chart_art.tsv"), OUT, "N"], ("f",), 1, OUT),
    ("imgwrite", [OUT], ("f",), 1, OUT),
    ("pbrender", [tool("s57_texts.tsv"), "--png", OUT], ("f",), 1, OUT),
    ("rasterscene", [OUT], ("f",), 1, OUT),
    # Checked before the drawing: the reason named, and a FIFO never opened.
    ("maprender", ["b.zuz", "no/o.png"], ("b.zuz",), 74, "no/o.png: No such file or directory"),
    ("pbrender", [tool("s57_texts.tsv"), "--png", "no/o.png"], (), 1, "no/o.png: No such file or directory"),
    ("pbrender", [tool("s57_texts.tsv"), "--png", "o.png"], ("o.png|",), 1, "o.png: not a regular file"),
    ("chartrender", ["card", "no/o.png"], ("card/",), 74, "no/o.png: No such file or directory"),
    ("lakerender", ["root", "45", "-93", "6", "no/o.png"], ("root/",), 1, "no/o.png: No such file or directory"),
    ("render3d", ["root", "0", "0", "no/o.png"], ("root/",), 1, "no/o.png: No such file or directory"),
    ("iitread", ["p.jpg", "no/o.png"], ("p.jpg",), 1, "no/o.png: No such file or directory"),
    ("gen_chart_art", [tool("chart_art.tsv"), "f.ttf", "no/o.cpp"], ("f.ttf",), 1,
     "no/o.cpp: No such file or directory"),
    ("damdump", ["d.dds", "--tile", "0", "--raster", "0", "0", "64", "no/o.png"], ("d.dds",), 1,
     "no/o.png: No such file or directory"),
    ("fbshot", ["fb", "0", "no/o.png"], ("fb",), 1, "no/o.png: No such file or directory"),
    # A file that could not be opened to write is not replaced either.
    ("pbrender", [tool("s57_texts.tsv"), "--png", "o.png"], ("ro:o.png=old",), 1, "o.png: Permission denied"),
    ("chartcard", ["out", "--maps", "1"], ("out/", "out/TESTCARD=old", "out/RUDIRARA/", "out/RUDIRARA/CHARTS/",
                                          "out/RUDIRARA/CHARTS/TESTCARD.NV2=old",
                                          "ro:out/RUDIRARA/CHARTS/TESTCARD.json=old"), 1,
     "TESTCARD.json: Permission denied"),
    ("damwrite", ["root"], ("root/", "root/RUDIRARA/", "root/RUDIRARA/CHARTS/", "root/RUDIRARA/CHARTS/Bay.DDS=old",
                            "root/RUDIRARA/CHARTS/TopDown/", "ro:root/RUDIRARA/CHARTS/TopDown/Bay.tpg=old"), 1,
     "Bay.tpg: Permission denied"),
    # One that can be opened to write but not replaced, met when the files move in after others have:
    # those are taken out again, each old file back as it was.
    ("chartcard", ["out", "--maps", "1"], ("out/", "out/TESTCARD=old", "out/RUDIRARA/", "out/RUDIRARA/CHARTS/",
                                          "out/RUDIRARA/CHARTS/TESTCARD.NV2=old",
                                          "ap:out/RUDIRARA/CHARTS/TESTCARD.json=old"), 1,
     "TESTCARD.json: Operation not permitted"),
    ("damwrite", ["root"], ("root/", "root/RUDIRARA/", "root/RUDIRARA/CHARTS/", "root/RUDIRARA/CHARTS/Bay.DDS=old",
                            "root/RUDIRARA/CHARTS/TopDown/", "ap:root/RUDIRARA/CHARTS/TopDown/Bay.tpg=old"), 1,
     "Bay.tpg: Operation not permitted"),
    ("chartinfo", ["--fill", "root", "50,1", "--png", "no/o.png"], ("root/",), 1,
     "no/o.png: No such file or directory"),
    ("chartinfo", ["--fill", "root", "50,1", "--png", "o.png"], ("root/", "o.png|"), 1,
     "o.png: not a regular file"),
    # A file a writer cannot make after it has written others (a folder in its place), over an earlier
    # output holding a file the run writes before it ("old"): named, what it wrote taken away, and the
    # old file as it was.
    ("acc_images", ["out"], ("out/", "out/image_60.bin=old", "out/image_59.bin/"), 1, "image_59.bin"),
    ("aerialcard", ["out"], ("out/", "out/RUDIRARA/", "out/RUDIRARA/CHARTS/", "out/RUDIRARA/CHARTS/TESTCARD.AP=old",
                             "out/aerialcard.json/"), 1, "aerialcard.json"),
    ("aerialcard", ["out", "--panoramic"], ("out/", "out/RUDIRARA/", "out/RUDIRARA/CHARTS/",
                                            "out/RUDIRARA/CHARTS/TESTCARD.PP=old", "out/panoramic.json/"), 1,
     "panoramic.json"),
    ("ais_corpus", ["out"], ("out/", "out/class_a=old", "out/update/"), 1, "update"),
    ("capturefiles", ["out"], ("out/", "out/S00001.PNG=old", "out/cases.tsv/"), 1, "cases.tsv"),
    ("cardkinds", ["satellite", "out"], ("out/", "out/Shoalbk/", "out/Shoalbk/setup.bin=old",
                                         "out/Shoalbk/ABminfo.txt/"), 1, "ABminfo.txt"),
    ("chartcard", ["out", "--psg"], ("out/", "out/TESTCARD=old", "out/RUDIRARA/", "out/RUDIRARA/CHARTS/",
                                     "out/RUDIRARA/CHARTS/TESTCARD.PSG=old", "out/RUDIRARA/CHARTS/TESTCARD.NV2=old",
                                     "out/RUDIRARA/CHARTS/.DEAD.k1ll3d_x.tmp=half",
                                     "out/RUDIRARA/CHARTS/.LIVE.wr1t1ng.tmp=half",
                                     "out/RUDIRARA/CHARTS/TESTCARD.json/"), 1, "TESTCARD.json"),
    ("fishcard", ["out"], ("out/", "out/lakes/", "out/lakes/lakelist.txt=old", "out/lakes/l002"), 1, "l002"),
    ("fishcard", ["out", "--variant", "package"], ("out/", "out/lakes/", "out/lakes/lakelist.txt=old",
                                                   "out/lakes/g001/", "out/lakes/g001/preview.png/"), 1,
     "preview.png"),
    ("fishpkg", ["root", "p"], ("root/", "root/p/", "root/p/data.gmq=old", "root/p/preview.png/"), 1, "preview.png"),
    ("fuzzseeds", ["xmodem", "out"], ("out/", "out/receive=old", "out/send/"), 1, "send"),
    ("gen_kernel_objects", [os.path.join(ROOT, "src", "app", "kernel_objects.txt"), "--ids", "ids.h", "--cmds",
                            "cmds.h"], ("ids.h=old", "cmds.h/"), 1, "cmds.h"),
    ("gen_lang_texts", ["--source", "s.cpp", "--names", "n.cpp"], ("s.cpp=old", "n.cpp/"), 1, "n.cpp"),
    ("json_cases", ["out"], ("out/", "out/y_000.json=old", "out/cases.tsv/"), 1, "cases.tsv"),
    # lakecard writes its folder afresh: what an earlier card had there stays when it fails.
    ("lakecard", ["out"], ("out/", "out/Shoalbk/", "out/Shoalbk/setup.bin=old", "out/Shoalbk/stale.bin=old",
                           "out/lakecard.json/"), 1, "lakecard.json"),
    ("lakecard", ["out", "--lakes", "1", "--layer-charts"], ("out/", "out/Shoalbk/", "out/Shoalbk/setup.bin=old",
                                                             "out/lakecard.json/"), 1, "lakecard.json"),
    ("perspcard", ["out"], ("out/", "out/TESTCARD=old", "out/RUDIRARA/", "out/RUDIRARA/CHARTS/",
                            "out/RUDIRARA/CHARTS/TESTCARD.NV2/"), 1, "TESTCARD.NV2"),
    ("pilotbook", ["tree", "out"], ("out/", "out/rudirara/", "out/rudirara/charts/", "out/rudirara/charts/pb/",
                                    "out/rudirara/charts/pb/index.pbp=old", "out/rudirara/charts/pb/harbours"), 1,
     "harbours"),
    ("pilotbook", ["cases", "out"], ("out/", "out/elements2001.pbp=old", "out/mixed.pbp/"), 1, "mixed.pbp"),
    ("posphotos", ["out"], ("out/", "out/PHOTO1.png=old", "out/PHOTO2.png/"), 1, "PHOTO2.png"),
    ("snapshotcard", ["out", "--at", "1,1"], ("out/", "out/SNAPSHOT/", "out/SNAPSHOT/S00001.PNG=old",
                                              "out/SNAPSHOT/S00003.DAT/"), 1, "S00003.DAT"),
    ("spira_msgs", ["out"], ("out/", "out/good_setSpiraMode_cmd.json=old", "out/cases.tsv/"), 1, "cases.tsv"),
    ("zerocard", ["out"], ("out/", "out/Shoalbk/", "out/Shoalbk/setup.bin=old", "out/zerocard.json/"), 1,
     "zerocard.json"),
    ("zuzwriter", ["out", "--segment-size", "4096"], ("out/", "out/zadadar.zuz=old", "out/zadadar.k16/"), 1,
     "zadadar.k16"),
    ("fontsrc", [tool("chart_art.tsv"), "o.cpp", "N"], ("o.cpp/",), 1, "o.cpp"),
    ("imgwrite", ["out"], ("out/", "out/colour.jpg=old", "out/untiled.jp2/"), 1, "untiled.jp2"),
    ("imgwrite", ["out", "--jp2-seeds"], ("out/", "out/small_tiles16=old", "out/small_levels0/"), 1,
     "small_levels0"),
    ("damwrite", ["root"], ("root/", "root/RUDIRARA/", "root/RUDIRARA/CHARTS/", "root/RUDIRARA/CHARTS/Bay.DDS=old",
                            "root/RUDIRARA/CHARTS/.DEAD.K1LL3D.tmp=half", "root/RUDIRARA/CHARTS/.LIVE.wr1t1n.tmp=half",
                            "root/RUDIRARA/CHARTS/TopDown/", "root/RUDIRARA/CHARTS/TopDown/Bay.tpg/"), 1, "Bay.tpg"),
    ("damwrite", ["root", "--overlap"], ("root/", "root/RUDIRARA/", "root/RUDIRARA/CHARTS/",
                                         "root/RUDIRARA/CHARTS/Bay.D2T=old", "root/RUDIRARA/CHARTS/Cove.DDS=old",
                                         "root/RUDIRARA/CHARTS/Cove.D2T/"), 1, "Cove.D2T"),
    ("rasterscene", ["out"], ("out/", "out/raster-scene.png=old", "out/raster-symbols-5.png/"), 1,
     "raster-symbols-5.png"),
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
        self.append_only = []
        # No tool may reach the machine's devices or the unit's folder.
        self.env = dict(os.environ, TARROW_DEVROOT=os.path.join(self.tmp.name, "devroot"),
                        TARROW_CWD=os.path.join(self.tmp.name, "unit"))

    def tearDown(self):
        self.release()
        self.tmp.cleanup()

    def release(self):
        """The append-only files made writable again, so that they can be taken away."""
        for path in self.append_only:
            with contextlib.suppress(FileNotFoundError):
                set_flags(path, flags(path) & ~FS_APPEND_FL)
        self.append_only = []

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

    def make(self, names):
        for name in names:
            name, _, text = name.partition("=")
            read_only, append_only = name.startswith("ro:"), name.startswith("ap:")
            name = name[3:] if read_only or append_only else name
            path = os.path.join(self.work, name.rstrip("/|").replace("DEAD", DEAD).replace("LIVE", str(os.getpid())))
            if name.endswith("/"):
                os.mkdir(path)
            elif name.endswith("|"):
                os.mkfifo(path)
            else:
                # A text's lone surrogates are the bytes that are no UTF-8.
                with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.write(text)
                if read_only:
                    os.chmod(path, 0o444)
                if append_only:
                    # Root (CI) runs these; a user without the right cannot make the file.
                    if not may_set_append_only():
                        self.skipTest("an append-only file takes CAP_LINUX_IMMUTABLE (root's) to make, which "
                                      "this user lacks")
                    self.append_only.append(path)
                    try:
                        set_flags(path, flags(path) | FS_APPEND_FL)
                    except OSError as e:
                        self.fail("%s cannot be made append-only (it takes root and a file system that keeps the "
                                  "flag): %s" % (path, e))
                    self.assertTrue(flags(path) & FS_APPEND_FL, "%s is not append-only" % path)

    def listing(self):
        found = set()
        for at, dirs, files in os.walk(self.work):
            found.update(os.path.relpath(os.path.join(at, n), self.work) for n in dirs + files)
        return found

    def contents(self):
        """Every path in the working folder with what a regular file there holds (None: anything else)."""
        found = {}
        for name in self.listing():
            path = os.path.join(self.work, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    found[name] = f.read()
            else:
                found[name] = None
        return found

    def test_bad_values_missing_inputs_and_unwritable_outputs_leave_nothing(self):
        for name, args, given, status, named in ENDS:
            with self.subTest(tool=name, args=args, given=given):
                # What an earlier case left must not fail this one.
                self.release()
                shutil.rmtree(self.work)
                os.mkdir(self.work)
                if os.path.exists(self.env["TARROW_DEVROOT"]):
                    shutil.rmtree(self.env["TARROW_DEVROOT"])
                self.make(given)
                before = self.contents()
                # A read-only file: root could write it.
                drop = any(g.startswith("ro:") for g in given) and os.geteuid() == 0
                # The unit's log, where a tool prints it, is not always UTF-8.
                p = subprocess.run(command(name) + args, cwd=self.work, env=self.env, capture_output=True,
                                   text=True, errors="replace", stdin=subprocess.DEVNULL, timeout=120,
                                   preexec_fn=unprivileged if drop else None)
                self.assertEqual(status, p.returncode, p.stdout + p.stderr)
                self.assertIn(named, p.stderr)
                self.assertNotIn("Traceback", p.stderr)
                self.assertEqual("", p.stdout)
                if status == 2:
                    self.assertIn("usage", p.stderr.lower())
                else:
                    self.assertEqual(1, len(p.stderr.splitlines()), p.stderr)
                if given == ("f",):
                    self.assertIn("Not a directory", p.stderr)
                killed = {n for n in before if DEAD in n}
                self.assertEqual({n: c for n, c in before.items() if n not in killed}, self.contents(),
                                 "%s %s left files or changed one" % (name, " ".join(args)))
                if any("=old" in g and not g.startswith("ro:") for g in given):
                    helped = subprocess.run(command(name) + ["--help"], env=self.env, capture_output=True, text=True,
                                            timeout=120)
                    self.assertIn("changes no file that was there", " ".join(helped.stdout.split()))

    def test_a_failed_run_leaves_the_files_it_would_replace_as_they_were(self):
        # The first output is written whole before the second fails.
        with open(os.path.join(self.work, "ids.h"), "w") as f:
            f.write("old\n")
        self.make(["cmds.h/"])
        p = subprocess.run(command("gen_kernel_objects") + [os.path.join(ROOT, "src", "app", "kernel_objects.txt"),
                                                            "--ids", "ids.h", "--cmds", "cmds.h"],
                           cwd=self.work, env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(1, p.returncode, p.stderr)
        self.assertIn("cmds.h", p.stderr)
        with open(os.path.join(self.work, "ids.h")) as f:
            self.assertEqual("old\n", f.read())
        self.assertEqual(["cmds.h", "ids.h"], sorted(self.listing()))

    def test_a_dump_that_fails_on_a_later_raster_leaves_those_it_would_replace(self):
        card = os.path.join(self.tmp.name, "card")
        subprocess.run(command("damwrite") + [card], env=self.env, capture_output=True, check=True, timeout=120)
        self.make(["a.png=old"])
        p = subprocess.run(command("damdump") + [os.path.join(card, "RUDIRARA", "CHARTS", "Bay.DDS")] +
                           ["--raster", "0", "0", "64", "a.png", "--raster", "9999", "0", "64", "d.png"],
                           cwd=self.work, env=self.env, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                           timeout=120)
        self.assertEqual(1, p.returncode, p.stdout + p.stderr)
        self.assertIn("raster tile 0 type 0 64x64 -> a.png", p.stdout)
        self.assertIn("tile 9999 does not load", p.stderr)
        self.assertEqual({"a.png": b"old"}, self.contents())

    def test_every_python_writer_has_an_unwritable_output_in_ends(self):
        # A tool that makes a folder or opens a file to write is a writer; check_deps writes only its
        # own logs in the build tree.
        writes = re.compile(r"makedirs|open\([^)]*[\"'][wa]b?[\"']|tool_args\.(run|folder_main|private_main)\(")
        covered = {name for name, _, _, _, named in ENDS if named == OUT}
        for name in python_tools():
            with open(tool(name + ".py")) as f:
                if name != "check_deps" and writes.search(f.read()):
                    self.assertIn(name, covered, "%s writes files but has no row of ENDS writing to %s" % (name, OUT))

    def test_python_writers_write_through_replacing(self):
        # A file opened to write in place would change before the run ends; check_deps writes only its
        # own logs in the build tree.
        in_place = re.compile(r"(?<![\w.])open\((?:[^()]|\([^()]*\))*?[\"'][wa]b?[\"']")
        for f in sorted(os.listdir(TOOLS)):
            if f.endswith(".py") and f not in ("tool_args.py", "check_deps.py"):
                with open(tool(f)) as text:
                    self.assertIsNone(in_place.search(text.read()), "%s writes a file in place" % f)


if __name__ == "__main__":
    unittest.main()
