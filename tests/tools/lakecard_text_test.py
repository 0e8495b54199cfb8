#!/usr/bin/env python3
"""The text module of the lake-card writer: glyph files and the font list
as the library reads them, cell files whose index finds every record, and
each defect makes its defect. Read back with a small reader of its own."""
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import lakecard  # noqa: E402
import lakecard_text as lt  # noqa: E402


def write(*args):
    tmp = tempfile.TemporaryDirectory()
    if lakecard.main([tmp.name] + list(args)) != 0:
        raise AssertionError("lakecard failed")
    return tmp, os.path.join(tmp.name, "Shoalbk")


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def glyphs(data):
    """(L, n, [(code, offset, w, h)]) of a glyph file."""
    L, n = struct.unpack_from("<ii", data)
    return L, n, [struct.unpack_from("<4i", data, 8 + 16 * i) for i in range(n)]


def lookup(data, key):
    """The record of key in a cell file, or None."""
    _, per, levels, loc, _ = struct.unpack_from("<5i", data, len(data) - 20)
    for _ in range(levels):
        block = [struct.unpack_from("<ii", data, loc + 8 * i) for i in range(per + 1)]
        if key < block[0][0]:
            return None
        chosen = None
        for k, at in block:
            if at < 0 or k > key:
                break
            chosen = at
        if chosen is None:
            return None
        loc = chosen
    while True:
        rid, length = struct.unpack_from("<ii", data, loc)
        if length < 0:
            return None
        if rid == key:
            return data[loc + 8:loc + 8 + length]
        loc += 8 + length


class Layout(unittest.TestCase):
    def test_font_list_and_glyph_files(self):
        tmp, folder = write()
        lines = read(folder, "fonts.txt").decode().split("\n")
        self.assertEqual(lines[-1], "")  # a final LF
        sizes = [int(line.split(",")[0]) for line in lines[:-1]]
        self.assertEqual(sizes, list(lt.FONT_SIZES))
        for size in lt.FONT_SIZES:
            data = read(folder, "font%d.fnt" % size)
            L, n, recs = glyphs(data)
            self.assertEqual(L, len(data) - 4)
            pixels = L - 4 - 16 * n
            codes = [r[0] for r in recs]
            self.assertEqual(codes, list(range(32, 128)) + [lt.FALLBACK_CODE])
            for code, off, w, h in recs:
                self.assertLessEqual(off - (8 + 16 * n) + w * h, pixels)
                self.assertEqual(h, size // 2)
            # 'L': ink (0) in the bottom row (stored first) and the left column.
            code, off, w, h = recs[ord("L") - 32]
            self.assertEqual(data[off:off + w], b"\0" * w)
            self.assertEqual(data[off + w * (h - 1):off + w * h], b"\0" + b"\1" * (w - 1))
        tmp.cleanup()

    def test_cell_files_find_every_record(self):
        tmp, folder = write()
        grid = lakecard.default_levels()[-1]
        for name, items, size in (("mnpnts.bin", lt.POINTS, 76), ("mnlnames.bin", lt.LAKE_NAMES, 84),
                                  ("mncities.bin", lt.CITY_NAMES, 84)):
            data = read(folder, name)
            self.assertEqual(struct.unpack_from("<i", data, len(data) - 20)[0], grid.grid_id)
            found = 0
            for cell in range(grid.cols * grid.rows):
                rec = lookup(data, cell)
                found += len(rec) // size if rec else 0
            self.assertEqual(found, len(items), name)
        text = read(folder, "mntext.bin")
        for number, want in lt.OBJECT_TEXTS.items():
            self.assertEqual(lookup(text, number), want.encode())
        self.assertIsNone(lookup(text, 99))
        tmp.cleanup()

    def test_contour_labels_come_back_at_their_points(self):
        tmp, folder = write()
        grid = lakecard.default_levels()[-1]
        data = read(folder, "mnctextA.bin")
        labels = []
        for cell in range(grid.cols * grid.rows):
            rec = lookup(data, cell) or b""
            cx = grid.xmn + (cell % grid.cols) * grid.cell_w
            cy = grid.ymn + (cell // grid.cols) * grid.cell_h
            for i in range(0, len(rec), 12):
                start, ch, _, x, y, size, angle = struct.unpack_from("<hBBhhhh", rec, i)
                if start == 0:
                    labels.append([cx + (x // 10) * grid.cell_w // 1000,
                                   cy + ((10000 - y) // 10) * grid.cell_h // 1000, "", angle])
                labels[-1][2] += chr(ch)
        want = [[501000 + dx, 5501000 + dy, text + ("!" if exempt else ""), angle]
                for dx, dy, text, angle, exempt in lt.CONTOUR_LABELS]
        self.assertEqual(sorted(labels), sorted(want))
        tmp.cleanup()


class Defects(unittest.TestCase):
    def test_each_defect_makes_its_defect(self):
        def fonts(folder):
            return read(folder, "fonts.txt").decode()

        def font14(folder):
            return glyphs(read(folder, "font14.fnt"))

        checks = {
            "font-list-missing": lambda f: self.assertFalse(os.path.exists(os.path.join(f, "fonts.txt"))),
            "font-list-empty": lambda f: self.assertEqual(fonts(f), ""),
            "font-line-invalid": lambda f: self.assertIn("14 ,\n", fonts(f)),
            "font-name-long": lambda f: self.assertIn("f" * 196 + ".fnt", fonts(f)),
            "font-name-dotdot": lambda f: self.assertIn("../", fonts(f)),
            "font-name-absolute": lambda f: self.assertIn(",/etc/", fonts(f)),
            "font-dup14": lambda f: self.assertIn("\n14 ,font14.fnt\n14 ,missing14.fnt\n", fonts(f)),
            "glyph-l-large": lambda f: self.assertGreater(font14(f)[0], len(read(f, "font14.fnt")) - 4),
            "glyph-l-small": lambda f: self.assertLess(font14(f)[0], 4 + 16 * font14(f)[1]),
            "glyph-size-huge": lambda f: self.assertEqual(font14(f)[2][ord("W") - 32][2], 300),
            "glyph-outside": lambda f: self.assertGreater(
                font14(f)[2][ord("Z") - 32][1] + 12, len(read(f, "font14.fnt"))),
            "glyph-no-fallback": lambda f: self.assertNotIn(lt.FALLBACK_CODE, [r[0] for r in font14(f)[2]]),
            "glyph-missing-16": lambda f: self.assertIn("nofont16.fnt", fonts(f)),
            "name-long": lambda f: self.assertEqual(
                struct.unpack_from("<h", lookup(read(f, "mnlnames.bin"), 1), 6)[0], 32767),
            "symbol-bmp-missing": lambda f: self.assertFalse(os.path.exists(os.path.join(f, "mn7.bmp"))),
            "cells-next-back": lambda f: self.assertIn(struct.pack("<ii", 0, -1), read(f, "mnpnts.bin")),
            "ctext-trailer-bad": lambda f: self.assertEqual(
                struct.unpack_from("<i", read(f, "mnctextA.bin"), len(read(f, "mnctextA.bin")) - 16)[0], 65),
            "cells-length-huge": lambda f: self.assertGreater(
                struct.unpack_from("<ii", read(f, "mnpnts.bin"))[1], len(read(f, "mnpnts.bin"))),
        }
        self.assertEqual(sorted(checks), sorted(lt.DEFECTS))
        for name, check in sorted(checks.items()):
            with self.subTest(defect=name):
                tmp, folder = write("--defect", name)
                check(folder)
                tmp.cleanup()

    def test_fonts_only_and_no_text(self):
        tmp, folder = write("--fonts-only")
        self.assertTrue(os.path.exists(os.path.join(folder, "fonts.txt")))
        self.assertFalse(os.path.exists(os.path.join(folder, "mnpnts.bin")))
        tmp.cleanup()
        tmp, folder = write("--no-text")
        self.assertFalse(os.path.exists(os.path.join(folder, "fonts.txt")))
        tmp.cleanup()


class Scenic(unittest.TestCase):
    """The lifelike card's glyphs are letter shapes and its depth labels lie
    on their contours."""

    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.folder = write("--scenic")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def glyph(self, size, ch):
        data = read(self.folder, "font%d.fnt" % size)
        _, _, recs = glyphs(data)
        code, off, w, h = next(r for r in recs if r[0] == ord(ch))
        px = data[off:off + w * h]
        return [[px[r * w + c] == 0 for c in range(w)] for r in range(h)]  # bottom row first

    def test_letters_and_digits_have_their_shapes(self):
        for size in lt.FONT_SIZES:
            L = self.glyph(size, "L")
            ink = [(r, c) for r, row in enumerate(L) for c, v in enumerate(row) if v]
            base = min(r for r, _ in ink)
            # An L: its left column and base line are ink, its upper right is not.
            self.assertTrue(all(L[base][c] for c in range(2, 6)), size)
            self.assertTrue(all(row[0] for row in L[base:base + 5]), size)
            self.assertFalse(L[base + 4][4], size)
            self.assertNotEqual(self.glyph(size, "1"), self.glyph(size, "7"))
            g, o = self.glyph(size, "g"), self.glyph(size, "o")
            self.assertEqual(len(g), len(o))
            self.assertTrue(any(g[0]) or any(g[1]), "g reaches below the base line")
            self.assertFalse(any(o[0]))
        self.assertEqual(2 * len(self.glyph(12, "A")), len(self.glyph(16, "A")))

    def test_depth_labels_lie_on_contours_of_their_depth(self):
        import lakecard
        lake = lakecard.ScenicLake()
        data = read(self.folder, "mnctextA.bin")
        grid = lakecard.scenic_levels()[-1]
        cx, cy = lakecard.SCENIC_CENTRE
        count = 0
        for cell in range(grid.cols * grid.rows):
            rec = lookup(data, cell)
            if rec is None:
                continue
            col, row = cell % grid.cols, cell // grid.cols
            labels = []
            for i in range(0, len(rec), 12):
                start, ch, _, xo, yo, size, angle = struct.unpack_from("<hBBhhhh", rec, i)
                x = grid.xmn + col * grid.cell_w + xo * grid.cell_w / 10000 - cx
                y = grid.ymn + (row + 1) * grid.cell_h - yo * grid.cell_h / 10000 - cy
                if start == 0:
                    labels.append(["", x, y])
                labels[-1][0] += chr(ch)
            for text, x, y in labels:
                self.assertIn(int(text), lake.bounds)
                self.assertAlmostEqual(int(text), lake.depth(x, y), delta=1.5)
                count += 1
        self.assertGreater(count, 20)
        self.assertTrue(os.path.exists(os.path.join(self.folder, "mnpnts.bin")))


if __name__ == "__main__":
    unittest.main()
