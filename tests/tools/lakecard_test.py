#!/usr/bin/env python3
"""The lake-card writer lays out the setup, grid and bounds files as the
library reads them, packs payloads that unpack again, and each defect flag
produces the defect it names. Read back here with a small reader of its own."""
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import lakecard  # noqa: E402


def write(*args):
    tmp = tempfile.TemporaryDirectory()
    rc = lakecard.main([tmp.name] + list(args))
    if rc != 0:
        raise AssertionError("lakecard failed: %d" % rc)
    return tmp, os.path.join(tmp.name, "Shoalbk")


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def grids(data):
    n, = struct.unpack_from("<i", data, 0)
    out = []
    for k in range(max(0, min(n, (len(data) - 4) // 44))):
        out.append(struct.unpack_from("<9id", data, 4 + 44 * k))
    return n, out


class Layout(unittest.TestCase):
    def test_setup_record_and_tails(self):
        # (flags, file length, hemisphere field or None)
        cases = [
            ([], 28, 1),
            (["--tail", "none"], 24, None),
            (["--tail", "byte"], 25, None),
            (["--south"], 28, 0),
            (["--tail", "byte-hemi", "--south"], 29, 0),
            (["--tail", "odd"], 26, None),
        ]
        for flags, length, hemi in cases:
            with self.subTest(flags=flags):
                tmp, folder = write(*flags)
                data = read(folder, "setup.bin")
                self.assertEqual(len(data), length)
                zone, layer, prefix, last, _, name = struct.unpack_from("<ii2scc12s", data)
                self.assertEqual((zone, layer, prefix, last), (32, 1, b"mn", b"A"))
                self.assertEqual(name.rstrip(b"\0"), b"TESTLAKE")
                if hemi is not None:
                    self.assertEqual(struct.unpack_from("<i", data, length - 4)[0], hemi)
                tmp.cleanup()

    def test_grid_file_levels_and_markers(self):
        for flags, metric in (([], 0), (["--metric"], lakecard.MARKER_METRIC)):
            with self.subTest(flags=flags):
                tmp, folder = write("--levels", "3", *flags)
                data = read(folder, "mngrddef.bin")
                n, levels = grids(data)
                self.assertEqual(n, 3)
                self.assertEqual(len(data), 4 + 44 * 3 + 8)
                self.assertEqual(struct.unpack_from("<II", data, 4 + 44 * 3),
                                 (metric, lakecard.MARKER_CONTOUR))
                # Coarsest first; every level covers its extent with whole cells.
                mpp = [lv[9] for lv in levels]
                self.assertEqual(mpp, sorted(mpp, reverse=True))
                for gid, xmn, ymn, xmx, ymx, cw, ch, cols, rows, _ in levels:
                    self.assertEqual((xmx - xmn, ymx - ymn), (cw * cols, ch * rows))
                    self.assertTrue(os.path.exists(os.path.join(folder, "mn%dA.bin" % gid)))
                    bounds = read(folder, "mn%dX.bin" % gid)
                    self.assertEqual(struct.unpack("<4i", bounds), (xmn, ymn, xmx, ymx))
                tmp.cleanup()

    def test_subfile_bounds_split_the_level(self):
        tmp, folder = write("--last-letter", "C")
        bounds = read(folder, "mn11X.bin")
        recs = [struct.unpack_from("<4i", bounds, 16 * k) for k in range(len(bounds) // 16)]
        self.assertEqual(len(recs), 3)
        self.assertEqual(recs[0][0], 500000)
        self.assertEqual(recs[-1][2], 502000)
        for a, b in zip(recs, recs[1:]):
            self.assertEqual(a[2], b[0])
        tmp.cleanup()

    def test_sample_pictures_bottom_up_and_top_down(self):
        tmp, folder = write()
        bu, td = read(folder, "mn90.bmp"), read(folder, "mn91.bmp")
        for data, sign in ((bu, 1), (td, -1)):
            off, = struct.unpack_from("<I", data, 10)
            _, w, h, _, bits, comp = struct.unpack_from("<IiiHHI", data, 14)
            self.assertEqual((w, h, bits, comp, off), (6, 5 * sign, 8, 0, 1078))
            self.assertEqual(len(data), 1078 + 8 * 5)  # rows padded to 8 bytes
        # The same picture: the top-down file holds the rows in reverse order.
        rows_bu = [bu[1078 + 8 * r:1078 + 8 * r + 6] for r in range(5)]
        rows_td = [td[1078 + 8 * r:1078 + 8 * r + 6] for r in range(5)]
        self.assertEqual(rows_bu, list(reversed(rows_td)))
        tmp.cleanup()


class Payload(unittest.TestCase):
    def test_rle_vector(self):
        self.assertEqual(lakecard.rle_unpack(bytes([3, 0x41, 0x42, 0x43, 0xFD, 0x58, 0x00, 0x20])),
                         b"ABCXXX")

    def test_pack_unpacks_to_the_same_bytes(self):
        tile = lakecard.bmp8(64, 64, [[(x // 8 + y // 8) % 6 for x in range(64)] for y in range(64)],
                             lakecard.sample_palette())
        for data in (tile, bytes(range(256)) * 3, b"\x05" * 1000, b"x"):
            with self.subTest(n=len(data)):
                rle = lakecard.rle_pack(data)
                self.assertEqual(lakecard.rle_unpack(rle), data)
                packed = lakecard.pack_payload(data)
                self.assertEqual(lakecard.lzo_decompress(packed, len(rle)), rle)
        self.assertEqual(len(tile), 54 + 1024 + 64 * 64)

    def test_palette_codes(self):
        pal = lakecard.sample_palette()
        b, g, r, _ = pal[2]
        self.assertEqual((b, (r | g << 8) - 0x8000), (254, 2))
        self.assertEqual(struct.unpack("<I", bytes(pal[6]))[0], 0x0000F0F0)
        self.assertEqual(struct.unpack("<I", bytes(pal[7]))[0], 0x000080FB)
        self.assertEqual(pal[8][0], 255)
        self.assertLess(pal[5][0], 254)


class Defects(unittest.TestCase):
    def test_each_defect_makes_its_defect(self):
        def setup(folder):
            return read(folder, "setup.bin")

        def zone(folder):
            return struct.unpack_from("<i", setup(folder))[0]

        def level1(folder):
            return grids(read(folder, "mngrddef.bin"))[1][1]

        def bmp_head(folder):
            data = read(folder, "mn92.bmp")
            return data, struct.unpack_from("<IiiHHIIiiI", data, 14)

        checks = {
            "no-setup": lambda f: not os.path.exists(os.path.join(f, "setup.bin")),
            "setup-short": lambda f: len(setup(f)) == 20,
            "zone-0": lambda f: zone(f) == 0,
            "zone-61": lambda f: zone(f) == 61,
            "zone-negative": lambda f: zone(f) == -5,
            "prefix-dots": lambda f: setup(f)[8:10] == b".." and os.path.exists(os.path.join(f, "..grddef.bin")),
            "prefix-slash": lambda f: setup(f)[8:10] == b"/x",
            "prefix-percent": lambda f: setup(f)[8:10] == b"%s",
            "name-format": lambda f: setup(f)[12:24] == b"%s%n%s%n%x%x",
            "no-grddef": lambda f: not os.path.exists(os.path.join(f, "mngrddef.bin")),
            "grids-0": lambda f: read(f, "mngrddef.bin")[:4] == b"\0\0\0\0",
            "grids-19": lambda f: grids(read(f, "mngrddef.bin"))[0] == 19
            and len(read(f, "mngrddef.bin")) == 4 + 44 * 19 + 8,
            "grids-negative": lambda f: grids(read(f, "mngrddef.bin"))[0] == -1,
            "grddef-short": lambda f: len(read(f, "mngrddef.bin")) == 4 + 44 * 2 - 20,
            "grddef-no-markers": lambda f: len(read(f, "mngrddef.bin")) == 4 + 44 * 2,
            "cell-width-0": lambda f: level1(f)[5] == 0,
            "cell-height-0": lambda f: level1(f)[6] == 0,
            "cols-negative": lambda f: level1(f)[7] == -2,
            "rows-negative": lambda f: level1(f)[8] == -2,
            "bounds-far": lambda f: level1(f)[1] == 1398009928,
            "cells-far": lambda f: level1(f)[7] == 40000000,
            "mpp-huge": lambda f: level1(f)[9] == 1e300,
            "no-level-file": lambda f: not os.path.exists(os.path.join(f, "mn11A.bin"))
            and os.path.exists(os.path.join(f, "mn10A.bin")),
            "bounds-odd": lambda f: len(read(f, "mn11X.bin")) == 20,
            "bounds-many": lambda f: len(read(f, "mn11X.bin")) == 40 * 16,
            "bmp-24bit": lambda f: bmp_head(f)[1][4] == 24,
            "bmp-rle": lambda f: bmp_head(f)[1][5] == 1,
            "bmp-wide": lambda f: bmp_head(f)[1][1] == 5000 and len(bmp_head(f)[0]) == 1078 + 5000 * 5,
            "bmp-tall": lambda f: bmp_head(f)[1][2] == -5000 and len(bmp_head(f)[0]) == 1078 + 8 * 5000,
            "bmp-zero": lambda f: bmp_head(f)[1][1] == 0,
            "bmp-colors": lambda f: bmp_head(f)[1][9] == 300,
            "bmp-short": lambda f: len(bmp_head(f)[0]) < 1078 + 8 * 5,
            "bmp-offset": lambda f: struct.unpack_from("<I", bmp_head(f)[0], 10)[0] > len(bmp_head(f)[0]),
        }
        # Every defect of the base layouts has its check; the added modules test their own.
        self.assertEqual(set(lakecard.BASE_DEFECTS), set(checks))
        for name, check in checks.items():
            with self.subTest(defect=name):
                tmp, folder = write("--defect", name)
                self.assertTrue(check(folder), name)
                tmp.cleanup()

    def test_unknown_defect_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            with self.assertRaises(SystemExit) as end:
                lakecard.main([d, "--defect", "no-such-thing"])
            self.assertEqual(2, end.exception.code)


if __name__ == "__main__":
    unittest.main()
