"""The zero-line card writer: the marker, setup with its hemisphere tails,
grid records with the extraction level at its index, symbol pairs, level
markers, bounds, and tiles that unpack (LZO1X, then RLE) to 256 x 256 BMPs
found through the index; each defect making its defect."""
import os
import shutil
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import lakecard  # noqa: E402
import zerocard  # noqa: E402

_FOLDERS = []


def tearDownModule():
    for d in _FOLDERS:
        shutil.rmtree(d, ignore_errors=True)


def write(*args):
    out = tempfile.mkdtemp(prefix="zerocard_")
    _FOLDERS.append(out)
    assert zerocard.main(list(args) + [out]) == 0
    return os.path.join(out, "Shoalbk") + "/"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lookup(data, cell):
    """The record of a cell, through the trailer and the index tree."""
    w, h, per_rec, levels, root, count = struct.unpack("<6i", data[-24:])
    at = root
    for _ in range(levels):
        entries = [struct.unpack_from("<ii", data, at + 8 * k) for k in range(per_rec + 1)]
        if cell < entries[0][0]:
            return None
        j = 0
        while j + 1 <= per_rec and entries[j + 1][1] >= 0 and entries[j + 1][0] <= cell:
            j += 1
        at = entries[j][1]
    while True:
        cid, length = struct.unpack_from("<ii", data, at)
        if length < 0:
            return None
        if cid == cell:
            return data[at + 8:at + 8 + length]
        at += 8 + length


def unpack(record):
    stream = lakecard.lzo_decompress(record, 2 * 66614)
    return None if stream is None else lakecard.rle_unpack(stream)


class Layout(unittest.TestCase):
    def test_files_of_a_level_20_card(self):
        folder = write("--scene", "water", "--subfiles", "2", "--missing-cell", "5")
        self.assertTrue(os.path.exists(folder + "dwvudgrid.bin"))
        self.assertTrue(os.path.exists(folder + "dwv20A.bin"))
        setup = read(folder + "setup.bin")
        self.assertEqual(28, len(setup))
        self.assertEqual((32, 1), struct.unpack_from("<ii", setup))
        self.assertEqual(b"zl", setup[8:10])
        self.assertEqual(1, struct.unpack_from("<i", setup, 24)[0])
        grids = read(folder + "zlgrddef.bin")
        self.assertEqual(13, struct.unpack_from("<i", grids)[0])
        g12 = struct.unpack_from(lakecard.GRID_RECORD, grids, 4 + 12 * 44)
        self.assertEqual((200, 200, 4, 4, 0.78125), g12[5:])
        sym = read(folder + "zlsymls2.bin")
        self.assertEqual((5, 7, 0, 0, 0, 5, 5, 10), struct.unpack("<8h", sym))
        bounds = read(folder + "zl20X.bin")
        self.assertEqual([(500000, 5500000, 500400, 5500800), (500400, 5500000, 500800, 5500800)],
                         [struct.unpack_from("<4i", bounds, 16 * k) for k in range(2)])
        a, b = read(folder + "zl20A.bin"), read(folder + "zl20B.bin")
        for cell in range(16):
            data = a if cell % 4 < 2 else b
            rec = lookup(data, cell)
            if cell == 5:
                self.assertIsNone(rec)
                continue
            bmp = unpack(rec)
            self.assertEqual(66614, len(bmp))
            self.assertEqual(bytes([251, 128, 0, 0]), bmp[54 + 4:54 + 8])
            self.assertEqual(1, bmp[1078])

    def test_levels_and_tails(self):
        folder = write("--level", "80", "--south", "--tail", "byte-hemi")
        self.assertTrue(os.path.exists(folder + "dwv80A.bin"))
        self.assertTrue(os.path.exists(folder + "zl80A.bin"))
        setup = read(folder + "setup.bin")
        self.assertEqual(29, len(setup))
        self.assertEqual(0, struct.unpack_from("<i", setup, 25)[0])
        g10 = struct.unpack_from(lakecard.GRID_RECORD, read(folder + "zlgrddef.bin"), 4 + 10 * 44)
        self.assertEqual(800, g10[5])

    def test_scenes(self):
        folder = write("--scene", "dot-land", "--cols", "1", "--rows", "1")
        px = unpack(lookup(read(folder + "zl20A.bin"), 0))[1078:]
        self.assertEqual(2, px[60 * 256 + 100])
        self.assertEqual(256 * 256 - 1, px.count(0))
        shore = unpack(lookup(read(write("--cols", "1", "--rows", "1") + "zl20A.bin"), 0))[1078:]
        self.assertEqual(1, shore[128 * 256 + 128])  # water in the middle
        self.assertEqual(0, shore[0])                # land in the corner
        self.assertIn(2, shore)


class Defects(unittest.TestCase):
    def test_each_defect(self):
        f = write("--scene", "water", "--defect", "grids-few")
        self.assertEqual(11, struct.unpack_from("<i", read(f + "zlgrddef.bin"))[0])
        f = write("--scene", "water", "--defect", "sym-reversed")
        self.assertEqual((7, 5), struct.unpack_from("<hh", read(f + "zlsymls2.bin")))
        f = write("--scene", "water", "--defect", "per-rec-65", "--defect", "levels-9")
        self.assertEqual((65, 9), struct.unpack_from("<2i", read(f + "zl20A.bin")[-24:], 8))
        f = write("--scene", "water", "--defect", "tile-short")
        self.assertEqual(66613, len(unpack(lookup(read(f + "zl20A.bin"), 0))))
        self.assertEqual(66614, len(unpack(lookup(read(f + "zl20A.bin"), 1))))
        f = write("--scene", "water", "--defect", "length-huge")
        data = read(f + "zl20A.bin")
        self.assertEqual((0, 0x7FFFFF00), struct.unpack_from("<ii", data, 0))
        f = write("--scene", "water", "--defect", "setup-short", "--defect", "no-level-marker")
        self.assertEqual(20, len(read(f + "setup.bin")))
        self.assertFalse(os.path.exists(f + "dwv20A.bin"))


if __name__ == "__main__":
    unittest.main()
