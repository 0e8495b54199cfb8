#!/usr/bin/env python3
"""chartinfo on the writer's object-text card: the harbour buoy group's sentence at
its position (given in degrees and in metres), every language, and the places'
objects with their layer and distance.

The chartinfo binary comes from the environment (CHARTINFO)."""
import math
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chartcard  # noqa: E402

CHARTINFO = os.environ.get("CHARTINFO", "")
TABLES = chartcard.Tables(os.path.join(ROOT, "tools"))
HARBOUR = (1000000 + 25 * 2600, 6000000 + 25 * 1800)
BUOY = ('point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Red lateral buoy (nun, i.e.conical shape) '
        '"Harbour Entrance" having red flashing light with a period of 5 seconds and a range of 10 miles.')


def degrees(x, y):
    """The unit's map metres back to degrees (Mercator of the geocentric latitude)."""
    psi = 2 * math.atan(math.exp(y / 6378388.0)) - math.pi / 2
    return math.degrees(math.atan(math.tan(psi) / 0.9932811555305968)), x / 111323.8715697006


def info(card, position, radius, language, *more):
    p = subprocess.run([CHARTINFO, card, position, str(radius), str(language)] + list(more),
                       capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8").splitlines()


def info_err(card, position, radius, language, *more):
    p = subprocess.run([CHARTINFO, card, position, str(radius), str(language)] + list(more),
                       capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8").splitlines(), p.stderr.decode("utf-8")


@unittest.skipUnless(CHARTINFO and os.path.exists(CHARTINFO), "CHARTINFO not set")
class ChartInfo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        paths, cls.facts = chartcard.write_folder(cls.tmp.name, TABLES, objtext=True)
        cls.card = paths[0]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_buoy_group_at_its_position_in_metres_and_degrees(self):
        rc, lines = info(self.card, "%d,%d" % HARBOUR, 0.3, 0, "--metres")
        self.assertEqual(rc, 0)
        self.assertEqual(lines[0], BUOY)
        lat, lon = degrees(*HARBOUR)
        rc, lines = info(self.card, "%.7f,%.7f" % (lat, lon), 0.3, 0)
        self.assertEqual(rc, 0)
        self.assertIn(BUOY[BUOY.index(":"):], lines[0])
        # The depth band round it follows as an area.
        self.assertTrue(any(l.startswith("area layer=") and "DEPARE" in l for l in lines), lines)

    def test_every_language_and_the_italian_name(self):
        starts = {0: "Red lateral buoy", 1: "Bou\xe9e lat\xe9rale", 2: "Boya lateral", 3: "Rote Lateralboje",
                  7: "Red lateral buoy", 4: "Boa laterale"}
        for language, start in starts.items():
            rc, lines = info(self.card, "%d,%d" % HARBOUR, 0.3, language, "--metres")
            self.assertEqual(rc, 0)
            self.assertTrue(lines[0].split(": ", 1)[1].startswith(start), lines[0])
        self.assertIn('"Entrata del porto"', lines[0])

    def test_places_list_their_objects_with_layer_and_distance(self):
        for place in ("light_fog_topmark", "psg", "wreck_point", "cardinal_north"):
            f = self.facts["objtext"][place]
            rc, lines = info(self.card, "%d,%d" % tuple(f["point"]), 0.3, 0, "--metres")
            self.assertEqual(rc, 0)
            points = [l for l in lines if l.startswith("point ")]
            self.assertEqual(len(points), 1, lines)
            self.assertIn(" " + "+".join(f["members"]) + " distance=0.000 NM: ", points[0])
        # A wider radius finds the neighbouring places, farther away.
        f = self.facts["objtext"]["alone"]
        rc, lines = info(self.card, "%d,%d" % tuple(f["point"]), 2.0, 0, "--metres")
        far = [float(l.split("distance=")[1].split()[0]) for l in lines if l.startswith("point ")]
        self.assertGreater(len(far), 1)
        self.assertEqual(far, sorted(far))
        # The next place is 100 card units (2500 map metres) north: on the ground that is
        # shorter by the cosine of the latitude.
        lat, _ = degrees(*f["point"])
        self.assertAlmostEqual(far[1], 2500 * math.cos(math.radians(lat)) / 1852.0, places=2)

    def test_refuses_what_it_cannot_read(self):
        rc, _ = info(os.path.join(self.tmp.name, "missing.NV2"), "50,1", 1, 0)
        self.assertNotEqual(rc, 0)
        rc, _ = info(self.card, "0,0", 1, 0, "--metres")
        self.assertNotEqual(rc, 0)
        folder = os.path.dirname(self.card)
        rc, lines, err = info_err(folder, "50,1", 1, 0)
        self.assertEqual((rc, lines), (1, []))
        self.assertIn("cannot read %s" % folder, err)

    def test_a_name_the_italian_texts_lack_comes_in_english(self):
        f = self.facts["objtext"]["alone"]
        rc, lines = info(self.card, "%d,%d" % tuple(f["point"]), 0.05, 4, "--metres")
        self.assertEqual(rc, 0)
        self.assertEqual(lines[0].split(": ", 1)[1], 'Segnalamento diurno verde "Old Lighthouse".')


@unittest.skipUnless(CHARTINFO and os.path.exists(CHARTINFO), "CHARTINFO not set")
class ChartInfoViews(unittest.TestCase):
    def card(self, **options):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        paths, facts = chartcard.write_folder(tmp.name, TABLES, **options)
        return paths[0], facts

    def test_a_fine_map_is_searched_at_a_zoom_level_its_objects_show_at(self):
        card, facts = self.card(maps=4)
        fine = facts["maps"][2]
        self.assertEqual(fine["resx"], 16384)
        sounding = [f for layer in fine["layers"] for f in layer["features"] if f["kind"] == 44][0]
        at = "%d,%d" % (sounding["x"], sounding["y"])
        rc, lines, err = info_err(card, at, 0.3, 0, "--metres")
        self.assertEqual(rc, 0, err)
        self.assertTrue(any(l.startswith("point layer=140 SOUNDG distance=0.000 NM: ") for l in lines), lines)
        # At one card unit a pixel the view's zoom level is -1 and hides every object.
        rc, lines, err = info_err(card, at, 0.3, 0, "--metres", "--zoom", "14")
        self.assertEqual((rc, lines), (0, []))
        self.assertIn("no chart object within 0.3 NM (map 2, zoom level -1)", err)

    def test_no_map_holding_the_position_is_said(self):
        card, facts = self.card(maps=4)
        rc, lines, err = info_err(card, "0,0", 1, 0, "--metres")
        self.assertEqual((rc, lines), (1, []))
        self.assertIn("no map holds the position", err)
        rc, lines, err = info_err(card, "1055000,6055000", 1, 0, "--metres", "--map", "3")
        self.assertEqual((rc, lines), (1, []))
        self.assertIn("that map does not hold the position", err)

    def test_an_unknown_attribute_position_leaves_only_that_value_out(self):
        card, facts = self.card(objtext=True, defects=["attr-position-unknown"])
        rc, lines, err = info_err(card, "%d,%d" % HARBOUR, 0.3, 0, "--metres")
        self.assertEqual(rc, 2)
        self.assertEqual(lines[0], BUOY)
        self.assertTrue(any(l.startswith("area layer=") and "DEPARE" in l for l in lines), lines)
        self.assertIn("left out 1 unreadable attribute value", err)


if __name__ == "__main__":
    unittest.main()
