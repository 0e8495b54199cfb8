#!/usr/bin/env python3
"""pbrender on the writer's pages: statuses, element and piece counts, the
page extent, and a PNG of a scrolled, selected page."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import pilotbook  # noqa: E402

TOOL = os.environ.get("PBRENDER", "pbrender")


def run(path, *args):
    p = subprocess.run([TOOL, path] + list(args), capture_output=True, text=True, encoding="latin-1")
    return p.returncode, p.stdout


def count(out, kind):
    return sum(1 for line in out.splitlines() if line.startswith(kind + " "))


def field(out, name):
    m = re.search(r"^%s (\S+)" % name, out, re.M) or re.search(r"%s (\S+)" % name, out)
    return m.group(1)


class Cases(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        pilotbook.cases(cls.tmp.name)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def page(self, name, *args):
        return run(os.path.join(self.tmp.name, name + ".pbp"), *args)

    def test_statuses(self):
        want = {"elements2001": "0x80000000", "text12001": "0x80000000", "attr257": "0x80000000",
                "pre600": "0x80000000", "images101": "0x80000000", "links601": "0x10400009",
                "comments101": "0x10400008", "empty": "0x80000000", "escapes": "0x80000000", "mixed": "0x80000000"}
        for name, status in want.items():
            rc, out = self.page(name)
            self.assertEqual(field(out, "status"), status, name)
            self.assertEqual(rc, 0, name)

    def test_limits(self):
        _, out = self.page("elements2001")
        self.assertEqual(count(out, "elem"), 2000)
        _, out = self.page("text12001")
        self.assertIn("len=0 (null)", out)
        _, out = self.page("images101")
        self.assertEqual(out.count(" IMG"), 101)
        _, out = self.page("pre600")
        self.assertEqual(field(out, "max_width"), str(1 + 13 + 600 * 9 + 19))
        _, out = self.page("empty")
        self.assertEqual(count(out, "disp"), 0)
        self.assertEqual(field(out, "max_height"), "3")
        _, out = self.page("attr257")
        self.assertRegex(out, r'link 0 disp=0 n=1 "h{256}"')

    def test_png_and_narrow_pane(self):
        png = os.path.join(self.tmp.name, "escapes.png")
        rc, _ = self.page("escapes", "--png", png, "--scroll", "40", "--select", "2")
        self.assertEqual(rc, 0)
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        rc, out = self.page("mixed", "--width", "1")
        self.assertEqual(rc, 0)
        self.assertGreater(count(out, "disp"), 10)


if __name__ == "__main__":
    unittest.main()
