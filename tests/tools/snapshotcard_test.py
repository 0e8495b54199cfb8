import os
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import snapshotcard  # noqa: E402


class SnapshotCardTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        snapshotcard.write(self.tmp.name, -9350309, 4030779)

    def tearDown(self):
        self.tmp.cleanup()

    def read(self, name):
        with open(os.path.join(self.tmp.name, "SNAPSHOT", name), "rb") as f:
            return f.read()

    def test_positions_and_sizes(self):
        full = 32 + 200 * 120 * 2
        for name, x, size in (("S00001.DAT", -9350309, full), ("S00002.DAT", -9350308, full),
                              ("S00003.DAT", -9350310, full - 400)):
            d = self.read(name)
            self.assertEqual(size, len(d), name)
            self.assertEqual((1, 1), (d[0], d[1]))
            self.assertEqual(1600000000 + int(name[1:6]), struct.unpack_from(">I", d, 8)[0], name)
            self.assertEqual((x, 4030779), struct.unpack_from(">ii", d, 12), name)
            self.assertEqual(name[:6] + ".PNG", d[20:30].decode())

    def test_pixels_lowest_row_first(self):
        d = self.read("S00001.DAT")
        self.assertEqual(snapshotcard.pixel(1, 0, 0), struct.unpack_from(">H", d, 32)[0])
        self.assertEqual(snapshotcard.pixel(1, 1, 3), struct.unpack_from(">H", d, 32 + (200 + 3) * 2)[0])

    def test_png_is_plain_rgb_of_the_screen(self):
        d = self.read("S00002.PNG")
        self.assertEqual(b"\x89PNG\r\n\x1a\n", d[:8])
        w, h, depth, kind = struct.unpack_from(">IIBB", d, 16)
        self.assertEqual((800, 480, 8, 2), (w, h, depth, kind))
        at = d.index(b"IDAT")
        n = struct.unpack_from(">I", d, at - 4)[0]
        raw = zlib.decompress(d[at + 4:at + 4 + n])
        self.assertEqual(480 * (1 + 800 * 3), len(raw))
        self.assertEqual(bytes(snapshotcard.screen(2)), raw[1:4])


    def test_options_add_a_recording_names_in_use_and_the_last_number(self):
        with tempfile.TemporaryDirectory() as card:
            snapshotcard.write(card, 10, 20, "IMAGES", recording=True, in_use=True, last=True)
            names = sorted(os.listdir(os.path.join(card, "IMAGES")))
            self.assertIn("S00007.png", names)
            self.assertIn("S00009X", names)
            self.assertIn("S99999.PNG", names)
            with open(os.path.join(card, "IMAGES", "S99999.DAT"), "rb") as f:
                d = f.read()
            self.assertEqual((10, 21), struct.unpack_from(">ii", d, 12))
            self.assertEqual(1600099999, struct.unpack_from(">I", d, 8)[0])
            self.assertTrue(os.path.exists(os.path.join(card, "RECORD", "R00004.DAT")))


if __name__ == "__main__":
    unittest.main()
