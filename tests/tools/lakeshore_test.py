#!/usr/bin/env python3
"""The shoreline extract is checked on load, ring by ring; the contours traced from the
made-up depths close; the lake card's channel leads the run's boat into the harbour over water."""
import contextlib
import io
import json
import math
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chartcard  # noqa: E402
import chartcard_lake  # noqa: E402
import lakeshore  # noqa: E402
import zuzwriter_tiles  # noqa: E402

GOOD = "ring lake Good\n9.0 47.0\n9.1 47.0\n9.1 47.1\n9.0 47.1\n9.0 47.0\n"


def shore_file(text):
    f = tempfile.NamedTemporaryFile("wb" if isinstance(text, bytes) else "w", suffix=".txt", delete=False)
    f.write(text)
    f.close()
    return f.name


class ExtractTest(unittest.TestCase):
    def test_shipped_extract_loads(self):
        rings = lakeshore.load()
        self.assertEqual([(r.kind, r.name) for r in rings],
                         [("lake", "Obersee and Ueberlinger See"), ("lake", "Untersee"), ("island", "Reichenau")])
        for r in rings:
            self.assertEqual(r.points[0], r.points[-1])
            for lon, lat in r.points:
                self.assertTrue(8.8 < lon < 9.8 and 47.4 < lat < 47.9, (r.name, lon, lat))

    def test_bad_rings_are_named(self):
        cases = [
            ("not closed", "ring lake Open\n9.0 47.0\n9.1 47.0\n9.1 47.1\n", "ring 1 (lake Open, line 7): not closed"),
            ("latitude out of range", "ring lake Far\n9.0 47.0\n9.1 97.0\n9.1 47.1\n9.0 47.0\n",
             "ring 1 (lake Far, line 7): point 1 (9.1 97) is out of range"),
            ("longitude out of range", "ring island Far\n9.0 47.0\n190 47.0\n9.1 47.1\n9.0 47.0\n",
             "ring 1 (island Far, line 7): point 1 (190 47) is out of range"),
            ("not a number", "ring lake NaN\n9.0 47.0\nnan 47.0\n9.1 47.1\n9.0 47.0\n",
             "ring 1 (lake NaN, line 7): point 1 (999 999) is out of range"),
            ("bow tie", "ring lake Bow\n9.0 47.0\n9.1 47.1\n9.1 47.0\n9.0 47.1\n9.0 47.0\n",
             "ring 1 (lake Bow, line 7): crosses itself (edges 0 and 2)"),
            ("touches itself", "ring lake Eight\n9.0 47.0\n9.2 47.0\n9.1 47.1\n9.0 47.0\n9.0 47.2\n"
             "9.1 47.1\n9.0 47.0\n", "ring 1 (lake Eight, line 7): crosses itself"),
            ("folds back", "ring lake Fold\n9.0 47.0\n9.2 47.0\n9.1 47.0\n9.1 47.1\n9.0 47.0\n",
             "ring 1 (lake Fold, line 7): edges 0 and 1 fold back"),
            ("two points", "ring lake Thin\n9.0 47.0\n9.1 47.0\n9.0 47.0\n",
             "ring 1 (lake Thin, line 7): fewer than three distinct points"),
        ]
        for what, ring, message in cases:
            with self.subTest(what):
                path = shore_file(GOOD + ring)
                self.addCleanup(os.unlink, path)
                with self.assertRaises(lakeshore.ShoreError) as e:
                    lakeshore.load(path)
                self.assertIn(message, str(e.exception))

    def test_bad_lines(self):
        for text, message in (("9.0 47.0\n", "a point before the first ring line"),
                              ("ring sea North\n9.0 47.0\n", "a ring line is"),
                              ("ring lake Words\n9.0 north\n", "ring 0 (lake Words): not a \"lon lat\" line"),
                              ("# nothing\n", "no rings"),
                              ("ring lake K\xf8ge\n".encode("latin-1"), "not a text file")):
            with self.subTest(text):
                path = shore_file(text)
                self.addCleanup(os.unlink, path)
                with self.assertRaises(lakeshore.ShoreError) as e:
                    lakeshore.load(path)
                self.assertIn(message, str(e.exception))

    def test_writer_refuses_a_bad_extract(self):
        path = shore_file(GOOD + "ring lake Bow\n9.0 47.0\n9.1 47.1\n9.1 47.0\n9.0 47.1\n9.0 47.0\n")
        self.addCleanup(os.unlink, path)
        err = io.StringIO()
        with tempfile.TemporaryDirectory() as out, contextlib.redirect_stderr(err):
            self.assertEqual(chartcard.main([out, "--lake", "--shore", path]), 1)
            self.assertFalse(os.path.exists(os.path.join(out, "RUDIRARA")))
        self.assertIn("ring 1 (lake Bow, line 7): crosses itself", err.getvalue())


class ContourTest(unittest.TestCase):
    @staticmethod
    def rings(values, level):
        return lakeshore.contour_rings((0.0, 0.0, 1.0, values), level)

    def test_a_basin_gives_one_closed_ring_round_its_deep_part(self):
        v = [[0, 0, 0, 0, 0], [0, 4, 4, 4, 0], [0, 4, 9, 4, 0], [0, 4, 4, 4, 0], [0, 0, 0, 0, 0]]
        rings = self.rings(v, 6)
        self.assertEqual(len(rings), 1)
        ring = rings[0]
        self.assertEqual(ring[0], ring[-1])
        self.assertEqual(len(ring), 5)
        for x, y in ring:
            self.assertAlmostEqual(math.hypot(x - 2, y - 2), 0.6)

    def test_saddles_close_every_ring(self):
        # Deep corners on a diagonal: each crossing is used by exactly one ring.
        v = [[0, 0, 0, 0, 0, 0], [0, 9, 0, 9, 0, 0], [0, 0, 9, 0, 9, 0], [0, 9, 0, 9, 0, 0], [0, 0, 0, 0, 0, 0]]
        rings = self.rings(v, 5)
        crossings = [p for r in rings for p in r[:-1]]
        self.assertEqual(len(crossings), len(set(crossings)))
        self.assertEqual(sum(len(r) - 1 for r in rings), 24)
        for r in rings:
            self.assertEqual(r[0], r[-1])

    def test_depth_grows_away_from_shore(self):
        d = [lakeshore.depth_for_distance(m) for m in (0, 40, 240, 1000, 3000, 10000)]
        self.assertEqual(d[0], 0)
        self.assertEqual(d, sorted(d))
        self.assertLess(d[-1], 251)


def even_odd(rings, p):
    inside = False
    for r in rings:
        for a, b in zip(r, r[1:]):
            if (a[1] > p[1]) != (b[1] > p[1]) and p[0] < a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
                inside = not inside
    return inside


class AreaPiecesTest(unittest.TestCase):
    def test_long_rings_become_closed_pieces_covering_the_same_area(self):
        # The engine closes every run of an area on itself: a ring longer than a run must come
        # out as closed pieces whose even-odd fill is the ring's (here a square with a hole).
        w = chartcard_lake.LakeWriter.__new__(chartcard_lake.LakeWriter)
        w.runs, w.run_points, w.forms_used = [], {}, set()
        star = [(500 + int(400 * (1 + 0.3 * (k % 2)) * math.cos(k * math.pi / 100)),
                 500 + int(400 * (1 + 0.3 * (k % 2)) * math.sin(k * math.pi / 100))) for k in range(200)]
        star.append(star[0])
        frame = [(0, 0), (1000, 0), (1000, 1000), (0, 1000), (0, 0)]
        runs = w.area_runs("t", [frame, star])
        pieces = [w.run_points["run:" + name] for name, hidden, _ in runs]
        self.assertGreater(len(pieces), 4)
        for p in pieces:
            self.assertLessEqual(len(p), chartcard_lake.RUN_POINTS)
            self.assertEqual(p[0], p[-1])
        pieces = [[tuple(q) for q in p] for p in pieces]
        for x in range(3, 1000, 37):
            for y in range(5, 1000, 41):
                self.assertEqual(even_odd(pieces, (x + 0.5, y + 0.5)), even_odd([frame, star], (x + 0.5, y + 0.5)),
                                 (x, y))


class LakeBaseMapTest(unittest.TestCase):
    def test_boat_at_the_channel_and_each_island_cut_from_its_own_lake(self):
        world = zuzwriter_tiles.LakeWorld()
        self.assertEqual(world.boat, chartcard_lake.start()[:2])
        # Reichenau lies in the Untersee: a hole there, and not in the Obersee.
        self.assertEqual([len(lake) for lake in world.lakes], [1, 2])


class LakeCardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        with contextlib.redirect_stdout(io.StringIO()):
            cls.status = chartcard.main([cls.tmp.name, "--lake"])
        with open(os.path.join(cls.tmp.name, "RUDIRARA", "CHARTS", "TESTCARD.json")) as f:
            cls.facts = json.load(f)
        cls.depths = lakeshore.Depths(lakeshore.load())

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def features(self, acronym):
        return [f for layer in self.facts["maps"][0]["layers"] for f in layer["features"]
                if f.get("acronym") == acronym]

    def test_card_holds_the_chart(self):
        self.assertEqual(self.status, 0)
        counts = {a: len(self.features(a)) for a in ("LNDARE", "COALNE", "DEPARE", "DEPCNT", "SOUNDG", "BOYLAT",
                                                     "BOYSAW", "LIGHTS", "WRECKS", "UWTROC", "HRBFAC", "annota")}
        self.assertEqual(counts["BOYLAT"], 6)
        self.assertEqual(counts["LIGHTS"], 4)
        self.assertEqual(counts["COALNE"], 3)
        for a in ("DEPARE", "DEPCNT", "SOUNDG", "WRECKS", "UWTROC", "annota"):
            self.assertGreater(counts[a], 1, a)

    def test_every_area_fits_the_fill_store(self):
        # The engine fills an area from a store of 1440 edges: a whole-lake view of an area
        # with more stops the drawing.
        for a in ("LNDARE", "DEPARE"):
            for f in self.features(a):
                edges = sum(len(r["points"]) - 1 for r in f["runs"])
                self.assertLess(edges, 1440, a)

    def test_track_runs_over_water_between_the_buoys_into_the_harbour(self):
        lat, lon, course = chartcard_lake.start()
        end = chartcard_lake.ENTRANCE
        c = math.radians(course)
        metres = lambda la, lo: ((lo - lon) * 111320.0 * math.cos(math.radians(lat)), (la - lat) * 111320.0)
        ex, ey = metres(*end)
        # The course from the start points at the entrance.
        self.assertAlmostEqual(math.degrees(math.atan2(ex, ey)) % 360, course, delta=0.5)
        steps = int(math.hypot(ex, ey) / 20)
        for k in range(steps + 1):
            la, lo = lat + (end[0] - lat) * k / steps, lon + (end[1] - lon) * k / steps
            self.assertTrue(self.depths.in_water(*self.depths.local((lo, la))), (la, lo))
        # Every lateral buoy lies 70 m off the track: the reds to port, the greens to starboard.
        for f in self.features("BOYLAT"):
            bx, by = metres(*chartcard_lake.LakeWriter.degrees_of((f["x"], f["y"])))
            side = math.sin(c) * by - math.cos(c) * bx  # > 0 to port
            colour = next(a["value"] for a in f["attrs"] if a["acronym"] == "COLOUR")
            self.assertAlmostEqual(abs(side), 70, delta=3)
            self.assertEqual(colour, [3] if side > 0 else [4])


if __name__ == "__main__":
    unittest.main()
