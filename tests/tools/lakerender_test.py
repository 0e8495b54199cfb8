#!/usr/bin/env python3
"""lakerender on written lake cards: the card root with or without its trailing
"/", a pane too small for the chart heap refused with its own message (never the
missing-card one, never the fatal-error path), a missing card, and a tile file the
library refuses: the render says so and the rest of the lake is drawn.

The lakerender binary comes from the environment (LAKERENDER)."""
import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import lakecard  # noqa: E402

LAKERENDER = os.environ.get("LAKERENDER", "")
CENTRE = ["49.6616", "9.0138", "6"]


def write(folder, *options):
    with contextlib.redirect_stdout(io.StringIO()):
        assert lakecard.main(list(options) + [folder]) == 0


@unittest.skipUnless(LAKERENDER and os.path.exists(LAKERENDER), "LAKERENDER not set")
class LakeRender(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Under /tmp whatever TMPDIR says: the card's paths must fit the
        # library's 128-byte names.
        cls.tmp = tempfile.TemporaryDirectory(dir="/tmp")
        cls.card = os.path.join(cls.tmp.name, "card")
        write(cls.card)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def render(self, root, *more):
        out = os.path.join(self.tmp.name, "lake.png")
        if os.path.exists(out):
            os.remove(out)
        r = subprocess.run([LAKERENDER, root] + CENTRE + [out] + list(more), capture_output=True, text=True,
                           timeout=120)
        return r, os.path.exists(out)

    def test_the_root_with_or_without_its_slash(self):
        for root in (self.card, self.card + "/"):
            with self.subTest(root=root):
                r, written = self.render(root)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("result 0\n", r.stdout)
                self.assertTrue(written)

    def test_sizes_the_chart_heap_cannot_hold_are_refused(self):
        cases = [("1x1", "--size 1x1 is too small"), ("200x120", "--size 200x120 is too small"),
                 ("0x5", "--size 0x5 is not WxH"), ("wide", "--size wide is not WxH")]
        for size, said in cases:
            with self.subTest(size=size):
                r, written = self.render(self.card, "--size", size)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(said, r.stderr)
                self.assertNotIn("no lake card", r.stderr)
                self.assertNotIn("FATAL", r.stdout + r.stderr)
                self.assertFalse(written)
        r, written = self.render(self.card, "--size", "320x240")
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_no_card_below_the_root(self):
        r, written = self.render(os.path.join(self.tmp.name, "nothing"))
        self.assertEqual(r.returncode, 1)
        self.assertIn("no lake card below", r.stderr)

    def test_a_refused_tile_file_is_said_and_the_rest_drawn(self):
        card = os.path.join(self.tmp.name, "half")
        write(card, "--last-letter", "B", "--defect", "tile-per-rec-65-last-letter")
        r, written = self.render(card)
        self.assertEqual(r.returncode, 1)
        self.assertIn("result 4\n", r.stdout)
        self.assertIn("mn11B.bin refused", r.stdout)
        self.assertIn("a tile file of the card was refused", r.stderr)
        self.assertTrue(written)


if __name__ == "__main__":
    unittest.main()
