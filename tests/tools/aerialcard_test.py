#!/usr/bin/env python3
"""The aerial-photo card writer: the record chain as the chart reader walks it
(mark, information record, directory, sections, photo records, end), the facts
against the bytes, the photo files, and the JPEG encoder (decoded with GDAL's
tools when they are installed)."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import aerialcard  # noqa: E402


def write(*args):
    tmp = tempfile.TemporaryDirectory()
    path, facts = aerialcard.write_folder(tmp.name, *args)
    with open(path, "rb") as f:
        data = f.read()
    return tmp, data, facts


def head(data, addr):
    """(type, body address, body length) of the record at addr."""
    (word,) = struct.unpack_from("<H", data, addr)
    width = (word >> 6) & 3
    if width == 0:
        n, size = data[addr + 2], 1
    elif width == 1:
        (n,) = struct.unpack_from("<H", data, addr + 2)
        size = 2
    else:
        (n,) = struct.unpack_from("<I", data, addr + 2)
        size = 4
    return word & 0x3F, addr + 2 + size, n


def walk_list(data, addr):
    """The photo list as the reader steps it: [(type, record address, body, length)]."""
    out = []
    while True:
        t, body, n = head(data, addr)
        out.append((t, addr, body, n))
        if t == 0:
            return out
        addr = body + n


def photo(data, body):
    area = struct.unpack_from("<4i", data, body + 4)
    resx, resy = struct.unpack_from("<2I", data, body + 24)
    upper, lower = struct.unpack_from("<2i", data, body + 36)
    n = data[body + 52]
    length = data[body + 53 + 16 * n]
    name = data[body + 54 + 16 * n:body + 54 + 16 * n + length].decode("latin-1")
    return {"area": list(area), "resolution": [resx, resy], "upper": upper, "lower": lower, "entries": n,
            "name": name}


def ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    w, h = map(int, parts[1].split())
    return w, h, parts[3]


class Layout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.data, cls.facts = write()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_mark_information_and_directory(self):
        d = self.data
        self.assertEqual(struct.unpack_from("<I", d, 4)[0], 0x1103EF70)
        t, body, n = head(d, 0)
        self.assertEqual((t, n), (16, 130))
        self.assertEqual(d[body + 25:body + 33], b"TESTCARD")
        self.assertEqual(d[body + 33:body + 41], b"TOPDOWN1")
        t, dbody, _ = head(d, body + n)
        self.assertEqual(t, 4)
        self.assertEqual(struct.unpack_from("<I", d, dbody)[0], self.facts["list"])

    def test_list_sections_and_photos_match_the_facts(self):
        recs = walk_list(self.data, self.facts["list"])
        types = [r[0] for r in recs]
        self.assertEqual(types, [19] + [17] * 25 + [19] + [17] * 3 + [17] * 7 + [0])
        photos = [photo(self.data, r[2]) for r in recs if r[0] == 17]
        self.assertEqual(len(photos), len(self.facts["photos"]))
        for got, want in zip(photos, self.facts["photos"]):
            for key in ("area", "resolution", "upper", "lower", "entries", "name"):
                self.assertEqual(got[key], want[key], want["name"])
        # A section's continuation is the record after its last photo.
        by_addr = {r[1]: i for i, r in enumerate(recs)}
        for s, count in (("grid", 25), ("far", 3)):
            sec = next(x for x in self.facts["sections"] if x["name"] == s)
            t, body, _ = head(self.data, sec["address"])
            self.assertEqual(list(struct.unpack_from("<4i", self.data, body)), sec["area"])
            cont = struct.unpack_from("<I", self.data, body + 16)[0]
            self.assertEqual(cont, sec["continue"])
            self.assertEqual(by_addr[cont], by_addr[sec["address"]] + count + 1)

    def test_loose_photos_carry_their_cases(self):
        p = {x["name"]: x for x in self.facts["photos"]}
        self.assertEqual((p["LEVEL.JPG"]["lower"], p["LEVEL.JPG"]["upper"]), (5, 7))
        e = p["ENTRIES.JPG"]
        self.assertEqual(self.data[e["body"] + 85], len("ENTRIES.JPG"))
        long_name = next(n for n in p if len(n) == 255)
        self.assertEqual(self.data[p[long_name]["body"] + 53], 255)
        flat = p["FLAT.JPG"]["area"]
        self.assertEqual(flat[0], flat[2])
        self.assertIn("../ESCAPE.JPG", p)
        self.assertIn("/ABSOLUTE.JPG", p)

    def test_photo_files(self):
        top = os.path.join(self.tmp.name, "RUDIRARA", "CHARTS", "TOPDOWN")
        for p in self.facts["photos"]:
            if not p["file"]:
                self.assertNotIn("written", p)
                continue
            with open(os.path.join(self.tmp.name, p["written"]), "rb") as f:
                jpeg = f.read()
            self.assertEqual(jpeg[:2], b"\xff\xd8", p["name"])
            self.assertEqual(jpeg[-2:], b"\xff\xd9", p["name"])
            sof = jpeg.index(b"\xff\xc0")
            self.assertEqual(struct.unpack_from(">HH", jpeg, sof + 5), (p["resolution"][1], p["resolution"][0]))
        self.assertTrue(os.path.isfile(os.path.join(top, "..", "ESCAPE.JPG")))
        self.assertTrue(os.path.isfile(os.path.join(top, "L" * 251 + ".JPG")))
        self.assertFalse(os.path.exists(os.path.join(top, "MISSING.JPG")))


class Variants(unittest.TestCase):
    def test_plain_grids(self):
        for n in (10, 1000):
            tmp, data, facts = write("TESTCARD", n, True)
            with tmp:
                recs = walk_list(data, facts["list"])
                self.assertEqual([r[0] for r in recs], [19] + [17] * n + [0])
                self.assertEqual(len(os.listdir(os.path.join(tmp.name, aerialcard.TOPDOWN))), n)

    def test_section_loop_leads_back_to_the_list(self):
        tmp, data, facts = write("TESTCARD", 25, False, aerialcard.ORIGIN, ["section-loop"])
        with tmp:
            loop = next(s for s in facts["sections"] if s["name"] == "loop")
            t, body, _ = head(data, loop["address"])
            self.assertEqual(t, 19)
            self.assertEqual(struct.unpack_from("<I", data, body + 16)[0], facts["list"])
            self.assertLess(facts["list"], loop["address"])


class JpegDecodes(unittest.TestCase):
    def decode(self, w, h, pixel):
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "a.jpg"), os.path.join(d, "a.ppm")
            with open(src, "wb") as f:
                f.write(aerialcard.encode_jpeg(w, h, pixel))
            subprocess.run(["gdal_translate", "-q", "-of", "PNM", src, dst], check=True)
            return ppm(dst)

    def test_sizes_and_pixels(self):
        for w, h in ((32, 24), (13, 7), (8, 8)):
            pixel = aerialcard.photo_pixels(3)
            gw, gh, px = self.decode(w, h, pixel)
            self.assertEqual((gw, gh), (w, h))
            err = sum(abs(px[(y * w + x) * 3 + c] - pixel(x, y)[c])
                      for y in range(h) for x in range(w) for c in range(3)) / (w * h * 3)
            self.assertLess(err, 6.0, (w, h))

    def test_flat_colour_is_exact_enough(self):
        _, _, px = self.decode(16, 16, lambda x, y: (200, 40, 90))
        for c, want in enumerate((200, 40, 90)):
            self.assertLessEqual(abs(px[c] - want), 2)


class Panoramic(unittest.TestCase):
    """--panoramic: the photo chart beside the chart card and the photos
    where each folder leads, the one climbing out of the card included."""

    def test_photos_lie_where_each_folder_leads(self):
        with tempfile.TemporaryDirectory() as tmp:
            card = os.path.join(tmp, "card")
            path, facts = aerialcard.write_panoramic(card)
            with open(path, "rb") as f:
                self.assertEqual(struct.unpack_from("<I", f.read(), 4)[0], 0x081273AB)
            by_id = {o["uniqid"]: o for o in facts["objects"]}
            self.assertEqual(by_id[1000]["flpath"], "PHOTOS\\ALPHA")
            self.assertEqual(by_id[1000]["written"], ["PHOTOS/ALPHA/7.jpg", "PHOTOS/ALPHA/70.jpg"])
            self.assertIn("..", by_id[3000]["flpath"].split("\\"))
            self.assertTrue(all(w.startswith("../") for w in by_id[3000]["written"]))
            self.assertTrue(by_id[2000]["flpath"].startswith("/"))
            self.assertEqual(by_id[2000]["written"], [])
            for o in facts["objects"]:
                for w in o["written"]:
                    with open(os.path.join(card, w), "rb") as f:
                        self.assertEqual(f.read(2), b"\xff\xd8")


if __name__ == "__main__":
    unittest.main()
