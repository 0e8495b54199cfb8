import os
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import capturefiles  # noqa: E402


def chunks(data):
    at, out = 8, []
    while at + 8 <= len(data):
        n = struct.unpack_from(">I", data, at)[0]
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + n]
        crc = struct.unpack_from(">I", data, at + 8 + n)[0]
        out.append((kind, body, crc == zlib.crc32(kind + body) & 0xFFFFFFFF))
        at += 12 + n
    return out


class CaptureFilesTest(unittest.TestCase):
    """The cases are what cases.tsv says they are: the C++ replay checks the
    unit against the list, so a case that is not what it claims tests nothing."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        capturefiles.write(cls.tmp.name)
        with open(os.path.join(cls.tmp.name, "cases.tsv")) as f:
            cls.cases = [line.rstrip("\n").split("\t") for line in f]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def read(self, name):
        with open(os.path.join(self.tmp.name, name), "rb") as f:
            return f.read()

    def test_every_file_is_listed_once(self):
        listed = sorted(c[0] for c in self.cases)
        self.assertEqual(len(listed), len(set(listed)))
        self.assertEqual(listed, sorted(n for n in os.listdir(self.tmp.name) if n != "cases.tsv"))

    def test_rows_carry_the_filter_they_claim(self):
        for name, kinds in (("S00001.PNG", lambda y: 0), ("S00002.PNG", lambda y: 1), ("S00005.PNG", lambda y: 4),
                            ("S00006.PNG", lambda y: y % 5)):
            raw = zlib.decompress(b"".join(b for k, b, _ in chunks(self.read(name)) if k == b"IDAT"))
            stride = 1 + 800 * 3
            self.assertEqual(480 * stride, len(raw), name)
            self.assertEqual([kinds(y) for y in range(480)], [raw[y * stride] for y in range(480)], name)

    def test_split_and_extra_chunks_are_sound_files(self):
        split = chunks(self.read("S00007.PNG"))
        idat = [b for k, b, _ in split if k == b"IDAT"]
        self.assertGreaterEqual(len(idat), 7)
        self.assertIn(b"", idat)
        kinds = [k for k, _, _ in chunks(self.read("S00008.PNG"))]
        self.assertEqual([b"IHDR", b"tEXt", b"gAMA", b"prVt", b"IDAT", b"IDAT", b"tIME", b"IEND"], kinds)
        for name, expect, _ in self.cases:
            if expect == "loads" and name.endswith(".PNG"):
                self.assertTrue(all(ok for _, _, ok in chunks(self.read(name))), name)

    def test_bmp_and_thumbnail_sizes(self):
        self.assertEqual(1152054, len(self.read("S00030.BMP")))
        self.assertEqual((1152053, 1152055), (len(self.read("S00031.BMP")), len(self.read("S00032.BMP"))))
        self.assertEqual((48032, 40000), (len(self.read("S00040.DAT")), len(self.read("S00041.DAT"))))


if __name__ == "__main__":
    unittest.main()
