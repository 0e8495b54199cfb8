#!/usr/bin/env python3
"""The fishing-card writer: list lines in the reader's format, the marker,
folders with grid origins on the test grid, and the defects each variant
names."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import fishcard  # noqa: E402


def card(variant):
    tmp = tempfile.TemporaryDirectory()
    assert fishcard.main([tmp.name, "--variant", variant]) == 0
    return tmp, os.path.join(tmp.name, "lakes")


def lines(lakes):
    with open(os.path.join(lakes, "lakelist.txt")) as f:
        return f.read().split("\n")[:-1]


def folders(lakes):
    return sorted(e for e in os.listdir(lakes) if os.path.isdir(os.path.join(lakes, e)))


def grid(lakes, folder):
    with open(os.path.join(lakes, folder, "grid.txt")) as f:
        g = f.read().split("\n")
    x = float(g[2].split(",")[1])
    y = float(g[3].split(",")[1])
    zone = int(g[5].split("=")[2])
    return x / fishcard.GRID_SCALE - 180.0, y / fishcard.GRID_SCALE - 90.0, zone


class FishCardTest(unittest.TestCase):
    def test_line_format_and_marker(self):
        tmp, lakes = card("basic")
        with tmp:
            first = lines(lakes)[0]
            name, rest = first.split("|", 1)
            self.assertEqual(name, "Lake [North]")
            nums = [float(v) for v in rest.split("|")]
            self.assertEqual(nums, [-93.5, 45.1, -93.4, 45.1, -93.4, 45.0, -93.5, 45.0])
            self.assertTrue(os.path.isfile(os.path.join(lakes, "shcvlgmq.bin")))
            self.assertEqual(folders(lakes), ["l001", "l002"])

    def test_no_marker(self):
        tmp, lakes = card("no-marker")
        with tmp:
            self.assertFalse(os.path.exists(os.path.join(lakes, "shcvlgmq.bin")))
            self.assertTrue(os.path.isfile(os.path.join(lakes, "lakelist.txt")))

    def test_swap_folders_hold_the_other_lakes_grid(self):
        tmp, lakes = card("swap")
        with tmp:
            self.assertEqual(folders(lakes), ["aa02", "zz01"])
            lon, lat, zone = grid(lakes, "zz01")
            self.assertAlmostEqual(lon, -94.0, places=6)  # Aspen Lake, the first line
            self.assertAlmostEqual(lat, 46.0, places=6)
            self.assertEqual(zone, 15)

    def test_defects(self):
        tmp, lakes = card("few-folders")
        with tmp:
            self.assertEqual(len(lines(lakes)), 3)
            self.assertEqual(len(folders(lakes)), 2)
        tmp, lakes = card("long-lines")
        with tmp:
            ls = lines(lakes)
            self.assertGreater(len(ls[1].split("|")[0]), 127)
            self.assertGreater(len(ls[2]), 255)
            self.assertTrue(any(len(f) > 19 for f in folders(lakes)))
        tmp, lakes = card("many")
        with tmp:
            self.assertEqual(len(lines(lakes)), 3600)
            self.assertEqual(len(folders(lakes)), 3600)

    def test_two_cards_share_a_lake_and_a_prefix(self):
        names = {}
        for v in ("merge0", "merge1", "erie0", "erie1"):
            tmp, lakes = card(v)
            with tmp:
                names[v] = [l.split("|")[0] for l in lines(lakes)]
        self.assertEqual(names["merge0"], ["A", "C", "E"])
        self.assertEqual(names["merge1"], ["B", "C", "D"])
        self.assertTrue(names["erie0"][0].startswith(names["erie1"][0]))


    def test_package_sits_on_its_list_corners_with_its_expected_matches(self):
        tmp = tempfile.TemporaryDirectory()
        with tmp:
            expect = os.path.join(tmp.name, "expect.txt")
            self.assertEqual(fishcard.main([tmp.name, "--variant", "package", "--expect", expect]), 0)
            lakes = os.path.join(tmp.name, "lakes")
            self.assertEqual(folders(lakes), ["g001"])
            self.assertEqual(sorted(os.listdir(os.path.join(lakes, "g001"))),
                             ["data.gmq", "fish.xml", "grid.txt", "preview.bmp", "preview.png"])
            with open(os.path.join(lakes, "g001", "grid.txt")) as f:
                g = f.read().split("\n")
            self.assertEqual(g[:5], ["g_numberRows,30", "g_numberCols,40", "g_xllCenter,500600",
                                     "g_yllCenter,5500700", "g_cellSize,20"])
            self.assertEqual(g[5], "g_projeciton,+proj=utm +zone=32")
            name, rest = lines(lakes)[0].split("|", 1)
            self.assertEqual(name, "Scenic Lake")
            lon, lat = [float(v) for v in rest.split("|")[:2]]
            # The grid origin in degrees (zone 32's meridian is 9 E; 600 m east of it).
            self.assertAlmostEqual(lon, 9.0 + 600 / (111320 * 0.6474), places=4)
            self.assertAlmostEqual(lat, 49.6588, places=3)
            with open(expect) as f:
                rows = [tuple(int(v) for v in line.split()) for line in f]
            # Two cells by each Walleye condition; the near misses are not listed.
            self.assertEqual([r[:2] for r in rows], [(5, 6), (8, 30), (20, 33), (22, 12)])
            self.assertEqual(rows[0][2:], (500600 + 6 * 20, 5500700 + (29 - 5) * 20))
            for row, col in [(12, 20), (27, 3), (15, 37)]:
                self.assertNotIn((row, col), [r[:2] for r in rows])


if __name__ == "__main__":
    unittest.main()
