#!/usr/bin/env python3
"""The catalogue module of the lake-card writer: layer folder files as the
catalogue reads them (setup prefix, metadata entries, CR LF information
text, TAB-separated lake list), the layouts, and each defect flag."""
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import lakecard  # noqa: E402
import lakecard_catalog as lc  # noqa: E402


def write(*args):
    tmp = tempfile.TemporaryDirectory()
    if lakecard.main([tmp.name, "--no-text"] + list(args)) != 0:
        raise AssertionError("lakecard failed")
    return tmp, tmp.name


def read(*parts):
    with open(os.path.join(*parts), "rb") as f:
        return f.read()


def entries(data):
    """{entry: bytes} of entries 1..19 and the nine numbers, or raises past the end."""
    pos, out = 16, {}
    for n in range(1, 20):
        (head,) = struct.unpack_from("<i", data, pos)
        length = head - n * 65536
        if length < 0 or pos + 4 + length > len(data):
            raise ValueError("entry %d does not fit" % n)
        out[n] = data[pos + 4:pos + 4 + length]
        pos += 4 + length
    nums = []
    for fmt in ("<I", "<I", "<i", "<I", "<I", "<d", "<d", "<I", "<I"):
        pos += 4
        nums.append(struct.unpack_from(fmt, data, pos)[0])
        pos += struct.calcsize(fmt)
    if pos != len(data):
        raise ValueError("trailing bytes")
    return out, nums


class LayerFiles(unittest.TestCase):
    def test_layer_folder(self):
        tmp, root = write("--lakes", "1", "--layers", "BT")
        with tmp:
            sb = os.path.join(root, "Lake000", "BT", "shoalbk")
            self.assertEqual(read(sb, "setup.bin")[8:10], b"cs")
            self.assertEqual(len(read(sb, "setup.bin")), 24)
            e, nums = entries(read(sb, "csmdata.bin"))
            self.assertEqual(e[2], b"Lake000,Main County,HE")
            self.assertEqual(e[4], b"BT")
            self.assertEqual(e[6], b"V15")
            self.assertEqual(e[8], b"G00000")
            self.assertEqual(nums[2], lc.PRIORITY["BT"])
            info = read(sb, "csminfo.txt").split(b"\r\n")
            self.assertEqual(info[0], b"Lake000,Main County,HE")
            self.assertEqual(info[2], b"BT")
            lines = read(sb, "lakelist.txt").split(b"\r\n")
            self.assertEqual(len(lines[1].split(b"\t")), 8)
            # A chart-select card has no card-root layer.
            self.assertFalse(os.path.exists(os.path.join(root, "Shoalbk")))
            facts = [r["code"] for r in lakecard.json.loads(read(root, "lakecard.json"))["catalog"]["records"]]
            self.assertEqual(facts, ["2D", "BT"])

    def test_long_texts(self):
        tmp, root = write("--lakes", "1", "--long-texts")
        with tmp:
            sb = os.path.join(root, "Lake000", "shoalbk")
            e, _ = entries(read(sb, "csmdata.bin"))
            self.assertEqual(len(e[2]), lc.LONG)
            self.assertEqual(len(e[3]), lc.LONG)
            self.assertEqual(len(read(sb, "csminfo.txt").split(b"\r\n")[1]), lc.LONG)

    def test_second_card_and_partial(self):
        other = tempfile.TemporaryDirectory()
        self.addCleanup(other.cleanup)
        second = os.path.join(other.name, "second")
        tmp, root = write("--lakes", "1", "--layers", "BT", "--partial", "BT", "--second-card", second)
        with tmp:
            self.assertTrue(os.path.isdir(os.path.join(second, "Lake000", "AER2010", "shoalbk")))
            self.assertEqual(entries(read(second, "Lake000", "shoalbk", "csmdata.bin"))[0][8], b"G00000")
            self.assertEqual(read(root, "Lake000", "BT", "shoalbk", "partial.txt"), b"G00000-BT\r\n")

    def test_whole_kinds(self):
        for kind, path in (("plus", "aer/Shoalbk/setup.bin"), ("shoreline", "BT/shoalbk/setup.bin"),
                           ("shoalbook", "Shoalbk/mnminfo.txt")):
            tmp, root = write("--whole", kind, "--layers", "BT")
            with tmp:
                self.assertTrue(os.path.isfile(os.path.join(root, path)), kind)
                self.assertTrue(os.path.isfile(os.path.join(root, "Shoalbk", "setup.bin")), kind)


def tile_palette(path):
    """The palette quads of the first tile of a tile file."""
    data = read(path)
    _, length = struct.unpack_from("<ii", data, 0)
    bmp = lakecard.rle_unpack(lakecard.lzo_decompress(data[8:8 + length], 1 << 20))
    return [tuple(bmp[54 + 4 * i:58 + 4 * i]) for i in range(256)]


class LayerCharts(unittest.TestCase):
    def test_layer_folders_hold_the_chart_in_finished_colours(self):
        tmp, root = write("--lakes", "1", "--layers", "AER2010", "--layer-charts")
        with tmp:
            self.assertFalse(os.path.exists(os.path.join(root, "Shoalbk")))
            pals = {}
            for code, sb in (("2D", os.path.join(root, "Lake000", "shoalbk")),
                             ("AER2010", os.path.join(root, "Lake000", "AER2010", "shoalbk"))):
                # The chart's own setup record and prefix serve the catalogue's files too.
                self.assertEqual(read(sb, "setup.bin")[8:10], b"mn", code)
                for name in ("mngrddef.bin", "mn10A.bin", "mn11X.bin"):
                    self.assertTrue(os.path.isfile(os.path.join(sb, name)), code + " " + name)
                e, nums = entries(read(sb, "mnmdata.bin"))
                self.assertEqual(e[4], code.encode())
                self.assertAlmostEqual(nums[6], lc.CHART_CENTRE[0], places=5)  # the lake on the chart
                pals[code] = tile_palette(os.path.join(sb, "mn11A.bin"))
                # Finished colours: no depth codes left for the library to convert.
                self.assertFalse([q for q in pals[code] if lc.is_depth_code(q)], code)
            self.assertNotEqual(pals["2D"], pals["AER2010"])
            self.assertIn((55, 120, 75, 0), pals["AER2010"])  # the picture's land

    def test_colour_maps(self):
        symbols = {1: (0, 5), 2: (5, 0), 3: (20, 30)}
        shallow, contour, deep = (lakecard.depth_code(s) for s in (1, 2, 3))
        land = (40, 120, 90, 0)
        self.assertEqual(lc.chart_colour(land, symbols), land)
        self.assertEqual(lc.chart_colour(contour, symbols), (110, 60, 20, 0))
        a, b = lc.chart_colour(shallow, symbols), lc.chart_colour(deep, symbols)
        self.assertGreater(sum(a), sum(b))  # shallow water lighter
        self.assertLess(max(a[0], b[0]), 254)
        water = {lc.aerial_colour(q, symbols) for q in (shallow, contour, deep, lakecard.NO_DEPTH_SR)}
        self.assertEqual(len(water), 1)  # one water, no contours
        self.assertEqual(lc.aerial_colour(land, symbols), (55, 120, 75, 0))
        self.assertEqual(lc.aerial_colour(lakecard.NO_DATA_SR, symbols), (30, 45, 35, 0))

    def test_plus_card_carries_its_chart_in_the_aerial_folder(self):
        tmp, root = write("--whole", "plus", "--layer-charts")
        with tmp:
            aer = os.path.join(root, "aer", "Shoalbk")
            self.assertEqual(read(aer, "setup.bin"), read(root, "Shoalbk", "setup.bin"))
            self.assertEqual(read(aer, "mn11A.bin"), read(root, "Shoalbk", "mn11A.bin"))


class Defects(unittest.TestCase):
    def test_each_metadata_defect_breaks_only_lake000(self):
        for name in ("meta-negative", "meta-past-end", "meta-short"):
            tmp, root = write("--lakes", "2", "--defect", name)
            with tmp:
                with self.assertRaises((ValueError, struct.error), msg=name):
                    entries(read(root, "Lake000", "shoalbk", "csmdata.bin"))
                entries(read(root, "Lake001", "shoalbk", "csmdata.bin"))

    def test_other_defects(self):
        checks = {
            "meta-no-code": lambda r: entries(read(r, "Lake000", "shoalbk", "csmdata.bin"))[0][4] == b"",
            "setup-missing": lambda r: not os.path.exists(os.path.join(r, "Lake000", "shoalbk", "setup.bin")),
            "partial-empty": lambda r: read(r, "Lake000", "shoalbk", "partial.txt") == b"\r\n",
            "prefix-bad": lambda r: read(r, "Lake000", "shoalbk", "setup.bin")[8:10] == b"..",
        }
        for name, check in checks.items():
            tmp, root = write("--lakes", "2", "--defect", name)
            with tmp:
                self.assertTrue(check(root), name)
                self.assertTrue(os.path.exists(os.path.join(root, "Lake001", "shoalbk", "setup.bin")), name)


if __name__ == "__main__":
    unittest.main()
