"""The lake card writer's tile module: tile files whose index finds every
written cell, records that unpack to exactly one tile, symbol tables in both
forms, and each defect flag making its defect."""
import os
import shutil
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import lakecard  # noqa: E402
import lakecard_tiles as lt  # noqa: E402


_FOLDERS = []


def tearDownModule():
    for d in _FOLDERS:
        shutil.rmtree(d, ignore_errors=True)


def write(*args):
    out = tempfile.mkdtemp(prefix="lakecard_tiles_")
    _FOLDERS.append(out)
    assert lakecard.main(list(args) + ["--no-text", out]) == 0
    return os.path.join(out, "Shoalbk") + "/"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def trailer(data):
    return struct.unpack("<6i", data[-24:])


def lookup(data, cell):
    """The cell's compressed record through the index, or None."""
    _, _, per_rec, levels, loc, _ = trailer(data)
    for _ in range(levels):
        block = [struct.unpack_from("<ii", data, loc + 8 * i) for i in range(per_rec + 1)]
        if cell < block[0][0]:
            return None
        j = 0
        while j + 1 <= per_rec and block[j + 1][1] >= 0 and block[j + 1][0] <= cell:
            j += 1
        loc = block[j][1]
    while True:
        cid, length = struct.unpack_from("<ii", data, loc)
        if length < 0:
            return None
        if cid == cell:
            return data[loc + 8:loc + 8 + length]
        loc += 8 + length


def unpack(record, side=64):
    stream = lakecard.lzo_decompress(record, 2 * (54 + 1024 + side * side))
    return None if stream is None else lakecard.rle_unpack(stream)


class TileFiles(unittest.TestCase):
    def test_every_written_cell_is_found_and_unpacks_to_one_tile(self):
        folder = write()
        data = read(folder + "mn11A.bin")
        self.assertEqual((64, 64, 2, 2), trailer(data)[:4])
        for cell in (0, 1, 2):
            bmp = unpack(lookup(data, cell))
            self.assertEqual(54 + 1024 + 64 * 64, len(bmp))
            palette = [tuple(bmp[54 + 4 * i:58 + 4 * i]) for i in range(16)]
            self.assertEqual(lt.TILE_PALETTE[:16], palette)
            pixels = bmp[54 + 1024:]
            self.assertEqual(lt.BLOCKS[0], pixels[0])
            self.assertEqual(lt.BLOCKS[15], pixels[-1])
        self.assertIsNone(lookup(data, 3))

    def test_runs_of_several_records_and_a_wide_index(self):
        folder = write("--levels", "3", "--tile-run", "3", "--tile-per-rec", "64")
        data = read(folder + "mn12A.bin")
        self.assertEqual(1, trailer(data)[3])
        for cell in range(16):
            self.assertIsNotNone(lookup(data, cell), cell)

    def test_tile_side_sets_the_levels_scale(self):
        folder = write("--tile-side", "128")
        grids = read(folder + "mngrddef.bin")
        mpp = struct.unpack_from("<9id", grids, 4 + 44)[9]
        self.assertEqual(1000 / 128, mpp)
        self.assertEqual(54 + 1024 + 128 * 128, len(unpack(lookup(read(folder + "mn11A.bin"), 0), 128)))


class Basin(unittest.TestCase):
    """The basin pattern: closed one-pixel contours at 5 and 10 feet, and the
    depth grid gdal_contour reads, sampled at the same pixel centres."""

    def pixels(self, folder, cell):
        bmp = unpack(lookup(read(folder + "mn11A.bin"), cell))
        return [list(bmp[54 + 1024 + 64 * r:54 + 1024 + 64 * (r + 1)]) for r in range(64)]

    def test_contours_are_one_pixel_lines_between_their_bands(self):
        folder = write("--tile-pattern", "basin", "--missing-cell", "-1")
        rows = self.pixels(folder, 3)  # north-east quarter: the centre at its south-west corner
        self.assertEqual(9, rows[0][0])  # 10-20 feet at the centre
        self.assertEqual(5, rows[63][63])  # land at the corner
        along = [rows[0][c] for c in range(64)]  # eastwards from the centre
        for contour, inside, outside in ((4, 9, 3), (2, 3, 1)):
            first = along.index(contour)
            self.assertEqual(contour, along[first])
            self.assertEqual(inside, along[first - 1])
            self.assertEqual(outside, along[first + 1], "one pixel wide")
        # The 10 foot contour is at 900 * sqrt(0.5) m: pixel 40 of 15.625 m.
        self.assertEqual(40, along.index(4))

    def test_depth_grid_matches_the_finest_level(self):
        out = tempfile.mkdtemp(prefix="lakecard_basin_")
        _FOLDERS.append(out)
        grid = os.path.join(out, "depth.asc")
        assert lakecard.main(["--no-text", "--tile-pattern", "basin", "--basin-centre=-700,0",
                              "--depth-grid", grid, os.path.join(out, "card")]) == 0
        with open(grid) as f:
            head = [next(f).split() for _ in range(5)]
            first = [float(v) for v in next(f).split()]
        self.assertEqual([["ncols", "128"], ["nrows", "128"]], head[:2])
        self.assertEqual(500000.0, float(head[2][1]))
        self.assertEqual(5500000.0, float(head[3][1]))
        self.assertEqual(15.625, float(head[4][1]))
        self.assertEqual(128, len(first))
        # The north-west pixel: 1992 m north, 291 m west of the moved centre.
        centre = (501000 - 700, 5501000)
        self.assertAlmostEqual(lt.basin_depth(500000 + 7.8125, 5502000 - 7.8125, centre), first[0], places=3)

    def test_without_the_options_the_card_is_unchanged(self):
        plain = write()
        again = tempfile.mkdtemp(prefix="lakecard_basin_")
        _FOLDERS.append(again)
        assert lakecard.main(["--no-text", "--depth-grid", os.path.join(again, "unused.asc"), again]) == 0
        names = sorted(os.listdir(plain))
        self.assertEqual(names, sorted(os.listdir(os.path.join(again, "Shoalbk"))))
        for name in names:
            self.assertEqual(read(plain + name), read(os.path.join(again, "Shoalbk", name)), name)
        self.assertFalse(os.path.exists(os.path.join(again, "unused.asc")), "only the basin has depths")


class Scenic(unittest.TestCase):
    """The lifelike card: land all round, deep water in the middle, and a
    band edge only ever crossed through a contour pixel."""

    @classmethod
    def setUpClass(cls):
        cls.folder = write("--scenic")
        cls.lake = lakecard.ScenicLake()
        cls.pal = lt.ScenicPalette(cls.lake)

    def tile(self, level, cell):
        data = read(self.folder + "mn%dA.bin" % (10 + level))
        bmp = unpack(lookup(data, cell), 256)
        self.assertEqual(54 + 1024 + 256 * 256, len(bmp))
        return bmp[54 + 1024:]

    def test_every_level_covers_its_grid(self):
        for k, lv in enumerate(lakecard.scenic_levels()):
            data = read(self.folder + "mn%dA.bin" % lv.grid_id)
            self.assertEqual((256, 256), trailer(data)[:2])
            self.assertEqual(lv.cols * lv.rows, trailer(data)[5])
            self.assertEqual(lakecard.SCENIC_SIDE / 2 ** k / 256, lv.mpp)
            corner = self.tile(k, 0)
            self.assertEqual(1, corner[0], "land at the south-west corner, level %d" % k)

    def test_middle_is_deep_and_bands_change_through_contours(self):
        # Finest level: the cell whose south-west corner is the lake's centre.
        pixels = self.tile(5, 16 * 32 + 16)
        water = range(lt.SCENIC_FIRST_WATER, self.pal.first_contour)
        contour = range(self.pal.first_contour, self.pal.first_contour + len(self.lake.bounds))
        self.assertIn(pixels[0], water)
        self.assertGreaterEqual(self.pal.symbols[pixels[0] - lt.SCENIC_FIRST_WATER + 1][0], 40)
        seen = set()
        for r in range(256):
            row = pixels[256 * r:256 * (r + 1)]
            for a, b in zip(row, row[1:]):
                seen.add(b)
                if a in water and b in water:
                    self.assertEqual(a, b, "two bands meet without a contour in row %d" % r)
        self.assertTrue(seen & set(contour))
        self.assertGreater(len(seen & set(water)), 2)

    def test_symbols_are_the_bands_and_their_edges(self):
        table = read(self.folder + "mnsymls2.bin")
        lo, hi = struct.unpack_from("<hh", table)
        pairs = [struct.unpack_from("<hh", table, 4 + 4 * i) for i in range(hi - lo + 1)]
        self.assertEqual(self.lake.water_pairs() + [(d, 0) for d in self.lake.bounds], pairs)
        metric = lakecard.ScenicLake(metric=True)
        self.assertEqual(0, metric.bounds[0])
        self.assertEqual([4 * m for m in (1, 2, 3, 5)], metric.bounds[1:5])


class Defects(unittest.TestCase):
    def trailer_of(self, defect):
        return trailer(read(write("--defect", defect) + "mn11A.bin"))

    def test_trailer_defects(self):
        cases = {"tile-per-rec-0": (2, 0), "tile-per-rec-65": (2, 65), "tile-levels-0": (3, 0),
                 "tile-levels-9": (3, 9), "tile-not-square": (1, 32), "tile-side-512": (0, 512)}
        for defect, (field, value) in cases.items():
            self.assertEqual(value, self.trailer_of(defect)[field], defect)
        # Level 0 keeps a sound trailer.
        folder = write("--defect", "tile-per-rec-65")
        self.assertEqual(2, trailer(read(folder + "mn10A.bin"))[2])

    def test_per_rec_65_in_the_last_subfile_only(self):
        folder = write("--last-letter", "B", "--defect", "tile-per-rec-65-last-letter")
        self.assertEqual(2, trailer(read(folder + "mn11A.bin"))[2])
        self.assertEqual(65, trailer(read(folder + "mn11B.bin"))[2])
        self.assertEqual(2, trailer(read(folder + "mn10B.bin"))[2])
        scenic = write("--scenic", "--last-letter", "B", "--defect", "tile-per-rec-65-last-letter")
        for name in sorted(os.listdir(scenic)):
            if name.endswith(("A.bin", "B.bin")) and name[2:-5].isdigit():
                self.assertEqual(65 if name.endswith("B.bin") else 32, trailer(read(scenic + name))[2], name)

    def test_record_defects_touch_cell_0_only(self):
        size = 54 + 1024 + 64 * 64
        cases = {"tile-lzo-garbage": None, "tile-rle-long": size + 1, "tile-rle-short": size - 1}
        for defect, want in cases.items():
            data = read(write("--defect", defect) + "mn11A.bin")
            got = unpack(lookup(data, 0))
            self.assertEqual(want, None if got is None else len(got), defect)
            self.assertEqual(size, len(unpack(lookup(data, 1))), defect)
        data = read(write("--defect", "tile-length-huge") + "mn11A.bin")
        self.assertEqual((0, 0x7FFFFF00), struct.unpack_from("<ii", data, 0))

    def test_next_back_points_every_unused_entry_at_cell_0(self):
        data = read(write("--defect", "tile-next-back") + "mn11A.bin")
        _, _, per_rec, _, loc, _ = trailer(data)
        root = [struct.unpack_from("<ii", data, loc + 8 * i) for i in range(per_rec + 1)]
        self.assertEqual((0, -1), root[-1])
        self.assertIsNotNone(lookup(data, 2))


class SymbolTables(unittest.TestCase):
    def test_both_forms_hold_the_symbols(self):
        folder = write()
        wide = read(folder + "mnsymls2.bin")
        narrow = read(folder + "mnsymlst.bin")
        lo, hi = struct.unpack_from("<hh", wide)
        self.assertEqual((1, 8), (lo, hi))
        self.assertEqual(4 + 4 * 8, len(wide))
        self.assertEqual(4 + 2 * 8, len(narrow))
        self.assertEqual(lt.SYMBOLS[5], struct.unpack_from("<hh", wide, 4 + 4 * 4))
        self.assertEqual(bytes(lt.SYMBOLS[5]), narrow[4 + 2 * 4:4 + 2 * 5])

    def test_choices_and_defects(self):
        self.assertFalse(os.path.exists(write("--symbols", "byte") + "mnsymls2.bin"))
        self.assertFalse(os.path.exists(write("--symbols", "none") + "mnsymlst.bin"))
        self.assertEqual((8, 1), struct.unpack_from("<hh", read(write("--defect", "sym-reversed") + "mnsymls2.bin")))
        self.assertEqual((0, 4096), struct.unpack_from("<hh", read(write("--defect", "sym-too-many") + "mnsymls2.bin")))

    def test_parameter_file_text(self):
        folder = write("--parms", "LAKETS=18\\nHDC=255 0 0")
        self.assertEqual(b"LAKETS=18\nHDC=255 0 0", read(folder + "CVLParm.txt"))


if __name__ == "__main__":
    unittest.main()
