#!/usr/bin/env python3
"""The pilot-book writer: the tree's pages and their links, the search
comments, and the large cases' sizes."""
import os
import re
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import pilotbook  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


class Tree(unittest.TestCase):
    def test_pages_links_and_comments(self):
        with tempfile.TemporaryDirectory() as tmp:
            pb = pilotbook.tree(tmp, ["Harbour Office", "North Quay"])
            names = sorted(os.path.relpath(os.path.join(d, f), pb) for d, _, fs in os.walk(pb) for f in fs)
            self.assertEqual(names, ["1.pbp", "2.pbp", "3.pbp", "harbours/index.pbp", "index.pbp"])
            for n in (1, 2, 3):
                text = read(os.path.join(pb, "%d.pbp" % n))
                links = re.findall(r'href="([^"]*)"', text)
                self.assertIn("index.pbp", links)
                self.assertEqual("%d.pbp" % (n - 1) in links, n > 1)
                self.assertEqual("%d.pbp" % (n + 1) in links, n < 3)
                self.assertIn("<!-- Harbour Office -->", text)
            for d, _, fs in os.walk(pb):
                for f in fs:
                    for link in re.findall(r'href="([^"#]*)', read(os.path.join(d, f))):
                        self.assertTrue(os.path.exists(os.path.join(d, link)), link)
                        self.assertEqual(link, link.lower())


class Cases(unittest.TestCase):
    def test_sizes(self):
        with tempfile.TemporaryDirectory() as tmp:
            pilotbook.cases(tmp)
            self.assertEqual(read(os.path.join(tmp, "elements2001.pbp")).count("<br>"), 2001)
            self.assertIn("x" * 12001, read(os.path.join(tmp, "text12001.pbp")))
            self.assertEqual(read(os.path.join(tmp, "links601.pbp")).count("<a "), 601)
            self.assertEqual(read(os.path.join(tmp, "comments101.pbp")).count("<!--"), 101)
            self.assertEqual(read(os.path.join(tmp, "images101.pbp")).count("<img"), 101)
            self.assertEqual(os.path.getsize(os.path.join(tmp, "empty.pbp")), 0)


if __name__ == "__main__":
    unittest.main()
