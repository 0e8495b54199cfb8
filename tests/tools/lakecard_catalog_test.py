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
        tmp, root = write("--lakes", "1", "--layers", "BT", "--partial", "BT",
                          "--second-card", os.path.join(tempfile.gettempdir(), "lc_second_%d" % os.getpid()))
        with tmp:
            second = os.path.join(tempfile.gettempdir(), "lc_second_%d" % os.getpid())
            self.assertTrue(os.path.isdir(os.path.join(second, "Lake000", "AER2010", "shoalbk")))
            self.assertEqual(entries(read(second, "Lake000", "shoalbk", "csmdata.bin"))[0][8], b"G00000")
            self.assertEqual(read(root, "Lake000", "BT", "shoalbk", "partial.txt"), b"G00000-BT\r\n")
            import shutil
            shutil.rmtree(second)

    def test_whole_kinds(self):
        for kind, path in (("plus", "aer/Shoalbk/setup.bin"), ("shoreline", "BT/shoalbk/setup.bin"),
                           ("shoalbook", "Shoalbk/mnminfo.txt")):
            tmp, root = write("--whole", kind, "--layers", "BT")
            with tmp:
                self.assertTrue(os.path.isfile(os.path.join(root, path)), kind)
                self.assertTrue(os.path.isfile(os.path.join(root, "Shoalbk", "setup.bin")), kind)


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
