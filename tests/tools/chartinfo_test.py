#!/usr/bin/env python3
"""chartinfo on the writer's object-text card: the harbour buoy group's sentence at
its position (given in degrees and in metres), every language with its rows at the
harbour and a wreck, and the places' objects with their layer and distance.

The chartinfo binary comes from the environment (CHARTINFO)."""
import contextlib
import io
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chartcard  # noqa: E402
import zuzwriter  # noqa: E402

CHARTINFO = os.environ.get("CHARTINFO", "")
TABLES = chartcard.Tables(os.path.join(ROOT, "tools"))
HARBOUR = (1000000 + 25 * 2600, 6000000 + 25 * 1800)
BUOY = ('point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Red lateral buoy (nun, i.e.conical shape) '
        '"Harbour Entrance" having red flashing light with a period of 5 seconds and a range of 10 miles.')

# The harbour buoy's rows in each language (its group, the master-slave record beside it,
# the depth band round it), and the wreck place's row, whose sentence says an attribute
# name and enumerated values: every name and value in the language of the sentence.
ROWS = {
    0: ['point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Red lateral buoy (nun, i.e.conical shape) "Harbour Entrance" '
        'having red flashing light with a period of 5 seconds and a range of 10 miles.',
        'point layer=52 c_mast distance=0.000 NM: Master-Slave Relation.',
        'area layer=36 DEPARE distance=0.000 NM: Depth area (5 m).',
        'point layer=176 WRECKS+poiwrk distance=0.000 NM: Wreck (dangerous wreck, Value of sounding:12.50 m, '
        'always under water/submerged). Point of Interest - Wreck '],
    1: ['point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Bou\u00e9e lat\u00e9rale (forme: conique) rouge '
        '"Harbour Entrance" ayant un feu \u00e0 \u00e9clats rouge avec une p\u00e9riode de 5 secondes et une '
        'port\u00e9e de 10 milles.',
        'point layer=52 c_mast distance=0.000 NM: Relation ma\u00eetre-esclave.',
        'area layer=36 DEPARE distance=0.000 NM: Zone de profondeur (5 m).',
        'point layer=176 WRECKS+poiwrk distance=0.000 NM: \u00c9pave (\u00e9pave dangereuse, Valeur de la '
        'sonde:12.50 m, toujours submerg\u00e9). Point d\'int\u00e9r\u00eat - \u00e9pave'],
    2: ['point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Boya lateral (forma: c\u00f3nica) roja "Harbour Entrance" '
        'habiente una luz de destellos roja con periodo de 5 segundos y alcance de 10 millas.',
        'point layer=52 c_mast distance=0.000 NM: Relaci\u00f3n maestro-esclavo.',
        'area layer=36 DEPARE distance=0.000 NM: Zona de profundidad (5 m).',
        'point layer=176 WRECKS+poiwrk distance=0.000 NM: Naufragio (naufragio peligroso, Valor de la sonda:12.50 m, '
        'siempre sumergido). Punto de inter\u00e9s - naufragio'],
    3: ['point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Rote Lateralboje (Form: konisch) "Harbour Entrance" mit '
        'rotem Blitzfeuer alle 5 Sekunden sichtbar auf 10 Meilen.',
        'point layer=52 c_mast distance=0.000 NM: Master-Slave-Beziehung.',
        'area layer=36 DEPARE distance=0.000 NM: Tiefenbereich (5 m).',
        'point layer=176 WRECKS+poiwrk distance=0.000 NM: Wrack (gef\u00e4hrliches Wrack, Wert der Lotung:12.50 m, '
        'immer unter Wasser). Interessanter Punkt - Wrack'],
    4: ['point layer=88 BOYLAT+LIGHTS distance=0.000 NM: Boa laterale (forma conica) rossa "Entrata del porto" con '
        'luce lampeggiante rossa di periodo 5 secondi e portata 10 miglia.',
        'point layer=52 c_mast distance=0.000 NM: Relazione master-slave.',
        'area layer=36 DEPARE distance=0.000 NM: Zona di profondit\u00e0 (5 m).',
        'point layer=176 WRECKS+poiwrk distance=0.000 NM: Relitto (relitto pericoloso, Valore dello '
        'scandaglio:12.50 m, sempre sommerso). Punto di interesse - relitto'],
}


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

    def test_the_harbour_buoys_rows_in_each_language(self):
        wreck = self.facts["objtext"]["wreck_point"]["point"]
        for language, rows in ROWS.items():
            rc, lines = info(self.card, "%d,%d" % HARBOUR, 0.3, language, "--metres")
            self.assertEqual(rc, 0)
            self.assertEqual(lines, rows[:3], language)
            rc, lines = info(self.card, "%d,%d" % tuple(wreck), 0.3, language, "--metres")
            self.assertEqual(rc, 0)
            self.assertEqual(lines, rows[3:], language)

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
        # At one card unit a pixel the view's range lies below the card's first
        # zoom level: it is searched as at that level, as the unit searches it.
        rc, lines, err = info_err(card, at, 0.3, 0, "--metres", "--zoom", "14")
        self.assertEqual(rc, 0, err)
        self.assertTrue(any(l.startswith("point layer=140 SOUNDG distance=0.000 NM: ") for l in lines), lines)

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


def fill(root, position, *more):
    """The whole fill on a device-root tree: its exit status and stdout lines."""
    p = subprocess.run([CHARTINFO, "--fill", root, position] + list(more), capture_output=True, timeout=120,
                       env=dict(os.environ, TZ="UTC"))
    return p.returncode, p.stdout.decode("utf-8").splitlines()


def at(x, y):
    return "%.7f,%.7f" % degrees(x, y)


@unittest.skipUnless(CHARTINFO and os.path.exists(CHARTINFO), "CHARTINFO not set")
class ChartInfoFill(unittest.TestCase):
    """chartinfo --fill: the information screen's rows as the unit fills them, the card
    in slot 0 of a device-root tree."""

    def tree(self, card=True, **options):
        # Under /tmp whatever TMPDIR says: the card's paths must fit the
        # unit's 128-byte names.
        tmp = tempfile.TemporaryDirectory(dir="/tmp")
        self.addCleanup(tmp.cleanup)
        slot = os.path.join(tmp.name, "mnt", "mmc0")
        os.makedirs(slot)
        os.makedirs(os.path.join(tmp.name, "app"))
        facts = chartcard.write_folder(slot, TABLES, **options)[1] if card else {}
        return tmp.name, facts

    def test_a_lake_on_land_takes_the_land_row_and_a_second_lake_ends_the_areas(self):
        root, facts = self.tree(objtext=True)
        place = facts["objtext_areas"]["land_lakes"]["point"]
        # The card holds the land area and both lakes there, in that order.
        rc, lines = info(os.path.join(root, "mnt", "mmc0", "RUDIRARA", "CHARTS", "TESTCARD.NV2"),
                         "%d,%d" % tuple(place), 0.05, 0, "--metres")
        self.assertEqual(rc, 0)
        self.assertEqual([l.split(": ", 1)[1] for l in lines if l.startswith("area ")],
                         ['Land area "Ostra Island".', 'Lake "Blue Lake".', 'Lake "Green Lake".'])
        rc, lines = fill(root, at(*place))
        self.assertEqual(rc, 0)
        self.assertEqual(lines[0], "title Chart Info")
        self.assertTrue(lines[1].startswith("row 0 indent=0 left=Latitude:  right=N 48"), lines)
        self.assertTrue(lines[2].startswith("row 1 indent=0 left=Longitude:  right=E 009"), lines)
        self.assertEqual(lines[3:], ['row 2 indent=0 left= right=Lake "Blue Lake".'])

    def test_a_port_lists_its_telephone_services_and_guide_entries_wrapped(self):
        root, _ = self.tree(presentation=True, port_services={}, psg=True)
        png = os.path.join(root, "panel.png")
        rc, lines = fill(root, at(1052853, 6064515), "--png", png)  # "Harbour Alpha"
        self.assertEqual(rc, 0)
        rows = [l.split(" ", 2)[2] for l in lines[1:]]
        port = rows.index("indent=0 left=PORT:  right=Harbour Alpha")
        self.assertTrue(rows[port + 1].startswith("indent=0 left=Latitude:  right="), rows)
        self.assertTrue(rows[port + 3].startswith("indent=0 left=TEL:  right=+"), rows)
        self.assertIn("indent=1 left= right=Repairs", rows)
        self.assertIn("indent=2 left= right=Water", rows)
        # The guide entries: an empty row before each, "&" written out, the
        # 256-byte name wrapped at the row width, later segments one level in.
        self.assertIn("indent=0 left= right=http://ostra.example/baitandtackle", rows)
        guide = rows.index("indent=0 left= right=tel: +1 555 0101")
        self.assertEqual(rows[guide - 6], "indent=0 left= right=")
        name = [r for r in rows if "Chandlery" in r]
        self.assertGreater(len(name), 1)
        self.assertTrue(name[0].startswith("indent=0 left= right=Chandlery and"), name)
        self.assertTrue(all(r.startswith("indent=1 left= right=") for r in name[1:]), name)
        # Segment rows keep every byte the 256-byte guide line took.
        self.assertEqual(" ".join(r.split("right=", 1)[1] for r in name), ("Chandlery and " * 19)[:255])
        with open(png, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", head[16:24]), (800, 480))

    def test_a_tide_station_lists_its_events_of_the_day(self):
        root, _ = self.tree(presentation=True, port_services={})
        rc, lines = fill(root, at(1053553, 6065560), "--time", "1700000000")  # "Alpha Tide", 14 Nov 2023
        self.assertEqual(rc, 0)
        rows = [l.split(" ", 2)[2] for l in lines[1:]]
        station = rows.index("indent=0 left=TIDE STATION:  right=Alpha Tide")
        events = [r for r in rows[station + 3:] if "Tide: " in r]
        self.assertGreaterEqual(len(events), 2, rows)
        for r in events:
            self.assertRegex(r, r"^indent=0 left=(High|Low) Tide:  right=\d\d:\d\d -?\d+\.\d\dm$")

    def test_the_base_map_lists_the_position_and_the_objects_near_it(self):
        root, _ = self.tree(card=False)
        with contextlib.redirect_stdout(io.StringIO()):
            zuzwriter.main([os.path.join(root, "app")])
        for more, icon in [((), "boat_icon_0_medium"), (("--cursor",), "WhiteCursor_icon")]:
            rc, lines = fill(root, "49.9985,-0.998", *more)
            self.assertEqual(rc, 0)
            self.assertEqual(lines[:2], ["title Chart Info", "pos 49.998500 -0.998000 icon=" + icon])
            self.assertTrue(lines[2].startswith("pos 49.99"), lines)
            self.assertTrue(lines[2].endswith(" icon=object"), lines)
            self.assertEqual(lines[3:5], ["text Name: Buoy 7", "text Description: Red can buoy"])
        # Far from every object: the position alone.
        rc, lines = fill(root, "49.5,-1.5")
        self.assertEqual((rc, lines), (0, ["title Chart Info", "pos 49.500000 -1.500000 icon=boat_icon_0_medium"]))

    def test_the_crowded_spot_lists_the_nearest_object_with_its_wide_texts(self):
        root, _ = self.tree(card=False)
        with contextlib.redirect_stdout(io.StringIO()):
            zuzwriter.main([os.path.join(root, "app"), "--info-spot"])
        import zuzwriter_data  # noqa: E402
        rc, lines = fill(root, "50.01,-1.0")  # the spot's centre
        self.assertEqual(rc, 0)
        self.assertTrue(lines[2].startswith("pos 50.0100") and lines[2].endswith(" icon=object"), lines)
        self.assertEqual(lines[3:], ["text %s: %s" % (t, v) for t, _, v in zuzwriter_data.SPOT_TEXTS])

    def test_a_lake_card_lists_its_depth_and_object_texts_whole_when_wrapped(self):
        root, _ = self.tree(card=False)
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "lakecard.py"), os.path.join(root, "mnt", "mmc0"),
                        "--long-object-texts"], check=True, capture_output=True, timeout=120)
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import lakecard_text  # noqa: E402
        rc, lines = fill(root, "49.66154,9.01387")  # the card's centre
        self.assertEqual(rc, 0)
        self.assertEqual(lines[3], "row 2 indent=0 left= right=10 feet ")
        texts = []
        for line in lines[4:]:
            indent, right = line.split(" indent=", 1)[1].split(" left= right=")
            if indent == "0":
                texts.append(right)
            else:
                texts[-1] += " " + right
        self.assertEqual(texts, [lakecard_text.LONG_OBJECT_TEXT, lakecard_text.LONG_DESCRIPTION])

    def test_refuses_a_bad_command_line(self):
        root, _ = self.tree()
        for args in [[], ["fifty", "--cursor"], ["50,1", "--source", "moon"], ["50,1", "--bogus"]]:
            p = subprocess.run([CHARTINFO, "--fill", root] + args, capture_output=True, timeout=60)
            self.assertEqual((p.returncode, p.stdout), (1, b""), args)


if __name__ == "__main__":
    unittest.main()
