#!/usr/bin/env python3
"""The kernel object generator refuses a faulty data file, naming its line."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GEN = os.path.join(ROOT, "tools", "gen_kernel_objects.py")

GOOD = """\
task 1 ONE 1024 100 T_ONE_vMain
task 2 TWO 2048 90 T_TWO_vMain
main 3 MAINTHREAD
sema 1 SEMA_ONE
sema 2 SEMA_TWO
mbox 1 M_ONE
res 1 RES_ONE
queue 1 Q_ONE 2 64
timers 4
maps 0 2
cmd 0 CMD_ID_INVALID_ID
cmd 1 CMD_ID_GO
bind M_ONE SEMA_TWO
"""


def run(text, outdir):
    path = os.path.join(outdir, "objects.txt")
    with open(path, "w") as f:
        f.write(text)
    outs = {k: os.path.join(outdir, "out", k) for k in ("ids.h", "cmds.h", "t.h", "t.cpp")}
    p = subprocess.run([sys.executable, GEN, path, "--ids", outs["ids.h"], "--cmds", outs["cmds.h"],
                        "--header", outs["t.h"], "--source", outs["t.cpp"]], capture_output=True, text=True)
    return p, path, outs


def read(path):
    with open(path) as f:
        return f.read()


def replace(line_no, new):
    lines = GOOD.splitlines()
    lines[line_no - 1] = new
    return "\n".join(lines) + "\n"


class GeneratorTest(unittest.TestCase):
    # (what, data, line named, words the message holds)
    CASES = [
        ("duplicate number", replace(5, "sema 1 SEMA_TWO"), 5, "duplicate semaphore number 1"),
        ("duplicate name", replace(5, "sema 2 SEMA_ONE"), 5, "duplicate name SEMA_ONE"),
        ("name used by another kind", replace(6, "mbox 1 SEMA_ONE"), 6, "duplicate name SEMA_ONE"),
        ("gap", replace(5, "sema 3 SEMA_TWO"), 5, "leaves a gap"),
        ("commands start at 0", replace(11, "cmd 1 CMD_ID_INVALID_ID"), 11, "expected 0"),
        ("missing field", replace(1, "task 1 ONE 1024 100"), 1, "has 6 fields"),
        ("number not a number", replace(8, "queue 1 Q_ONE two 64"), 8, "not a number"),
        ("bad name", replace(4, "sema 1 SEMA-ONE"), 4, "not a valid name"),
        ("unknown kind", replace(7, "mutex 1 RES_ONE"), 7, "unknown row kind"),
        ("binding to no mailbox", replace(13, "bind M_TWO SEMA_TWO"), 13, "M_TWO is no mailbox"),
        ("main thread misplaced", replace(3, "main 4 MAINTHREAD"), 3, "must be number 3"),
    ]

    def test_refuses_with_file_and_line(self):
        for what, text, line, words in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                p, path, outs = run(text, d)
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertIn(f"{path}:{line}:", p.stderr)
                self.assertIn(words, p.stderr)
                self.assertFalse(any(os.path.exists(o) for o in outs.values()))

    def test_good_file_gives_ids_and_tables(self):
        with tempfile.TemporaryDirectory() as d:
            p, _, outs = run(GOOD, d)
            self.assertEqual(p.returncode, 0, p.stderr)
            ids = read(outs["ids.h"])
            self.assertIn("    TWO = 2,\n    MAINTHREAD = 3,\n", ids)
            self.assertIn("constexpr U32 ntmrs = 4;", ids)
            self.assertIn("    CMD_ID_GO = 1,\n} CMD_ID;", read(outs["cmds.h"]))
            src = read(outs["t.cpp"])
            self.assertIn("{2048, 90, L_TASK_StubEntry}, // 2 TWO T_TWO_vMain", src)
            self.assertIn("{M_ONE, SEMA_TWO},", src)

    def test_unchanged_output_is_not_rewritten(self):
        with tempfile.TemporaryDirectory() as d:
            run(GOOD, d)
            _, _, outs = run(GOOD, d)
            before = {k: os.stat(v).st_mtime_ns for k, v in outs.items()}
            os.utime(outs["cmds.h"], ns=(1, 1))
            run(GOOD.replace("cmd 1 CMD_ID_GO", "cmd 1 CMD_ID_GO\ncmd 2 CMD_ID_STOP"), d)
            self.assertNotEqual(os.stat(outs["cmds.h"]).st_mtime_ns, 1)
            self.assertEqual(os.stat(outs["t.cpp"]).st_mtime_ns, before["t.cpp"])
            self.assertEqual(os.stat(outs["ids.h"]).st_mtime_ns, before["ids.h"])


if __name__ == "__main__":
    unittest.main()
