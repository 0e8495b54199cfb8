#!/usr/bin/env python3
"""chartdump reads a written card back through the chart engine and finds what
the writer says it wrote; on malformed cards it ends, alive, with a status.

The chartdump binary comes from the environment (CHARTDUMP). Parts of the dump
that the engine of this build does not print yet are not compared."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chartcard  # noqa: E402

CHARTDUMP = os.environ.get("CHARTDUMP", "")
TABLES = chartcard.Tables(os.path.join(ROOT, "tools"))


def dump(card, *args):
    p = subprocess.run([CHARTDUMP, card] + list(args), capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout.splitlines()


def run(card, *args):
    """Exit status, stdout lines and stderr, read as UTF-8."""
    p = subprocess.run([CHARTDUMP, card] + list(args), capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8").splitlines(), p.stderr.decode("utf-8")


def features(lines):
    """[(feature line, [(name, value) of its attributes])] in dump order."""
    out = []
    for l in lines:
        if l.startswith("feature "):
            out.append((l, []))
        elif l.startswith("attr ") and out:
            out[-1][1].append(tuple(l[5:].split("=", 1)))
    return out


def shown(a):
    """An attribute of the facts as the dump prints it."""
    if a.get("missing"):
        return "(not available)"
    v = a["value"]
    if a["storage"] in "BT":
        return "text %d" % v
    if isinstance(v, list):
        return ",".join(str(x) for x in v)
    if isinstance(v, float):
        return "%g" % v
    return str(v)


@unittest.skipUnless(CHARTDUMP and os.path.exists(CHARTDUMP), "CHARTDUMP not set")
class DumpOfTheWrittenCard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        paths, cls.facts = chartcard.write_folder(cls.tmp.name, TABLES, maps=4)
        cls.card = paths[0]
        cls.rc, cls.lines = dump(cls.card)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_ends_well_with_statistics(self):
        self.assertEqual(self.rc, 0, "\n".join(self.lines[-5:]))
        self.assertIn("presence yes", self.lines)
        self.assertTrue(self.lines[-1].startswith("cache reads="))

    def test_chain_and_maps(self):
        chain = ["record %d address=%d length=%d" % (c["type"], c["address"], c["length"])
                 for c in self.facts["chain"]]
        self.assertEqual([l for l in self.lines if l.startswith("record ")], chain)
        maps = [l.split() for l in self.lines if l.startswith("map ")]
        self.assertEqual(len(maps), 4)
        for words, m in zip(maps, self.facts["maps"]):
            kv = dict(w.split("=") for w in words[2:] if "=" in w)
            for key in ("left", "bottom", "right", "top", "resx", "resy"):
                self.assertEqual(int(kv[key]), m[key], key)
            self.assertNotIn("unusable", words)

    def test_layers_features_and_texts_where_printed(self):
        layers, current = {}, None
        for l in self.lines:
            if l.startswith("map "):
                current = int(l.split()[1])
                layers[current] = []
            elif l.startswith("layer "):
                layers[current].append([int(l.split()[1]), 0])
            elif l.startswith("feature ") and layers.get(current):
                layers[current][-1][1] += 1
        for i, m in enumerate(self.facts["maps"]):
            got = layers.get(i, [])
            if not got:
                continue
            self.assertEqual([c for c, _ in got], [l["code"] for l in m["layers"]], "map %d" % i)
            if any(n for _, n in got):
                self.assertEqual([n for _, n in got], [l["feature_count"] for l in m["layers"]], "map %d" % i)
        texts = [l.split(" ", 3) for l in self.lines if l.startswith("text ")]
        if texts:
            for lang in self.facts["languages"]:
                mine = {n: t for _, n, code, t in texts if code == lang["code"]}
                self.assertEqual(mine, lang["texts"])

    def test_attributes_where_printed(self):
        got, current = [], None
        for l in self.lines:
            if l.startswith("feature "):
                current = []
                got.append(current)
            elif l.startswith("attr ") and current is not None:
                name, value = l[5:].split("=", 1)
                current.append((name, value))
        self.assertTrue(any(got), "no attributes printed")
        want = [[(a["acronym"], shown(a)) for a in f["attrs"]]
                for m in self.facts["maps"] for layer in m["layers"] for f in layer["features"]
                if f["kind"] != 19 and not f.get("deleted") and not f.get("skipped")]
        self.assertEqual(len(got), len(want))
        for g, w in zip(got, want):
            self.assertEqual([n for n, _ in g], [n for n, _ in w])
            for (_, gv), (_, wv) in zip(g, w):
                self.assertTrue(gv == wv or gv.startswith(wv + " "), (gv, wv))
        self.assertIn(("OBJNAM", 'text 10 "Harbour Entrance"'), [a for f in got for a in f])

    def test_limits_print_as_stored_integers(self):
        got = [l.split() for l in self.lines if l.startswith("layer ")]
        want = [l for m in self.facts["maps"] for l in m["layers"]]
        self.assertEqual(len(got), len(want))
        for words, layer in zip(got, want):
            kv = dict(w.split("=") for w in words if "=" in w)
            self.assertEqual((kv["lower"], kv["upper"]), (str(layer["lower"]), str(layer["upper"])))
        self.assertIn("upper=2147483646", [w for words in got for w in words])

    def test_runs_at_a_zoom_power(self):
        rc, lines = dump(self.card, "--map", "0", "--zoom", "14")
        self.assertEqual(rc, 0)
        self.assertTrue(any(l.startswith("point ") for l in lines), "no coordinate runs printed")
        # At power 14 one image pixel is one card unit: the land ring's first run comes
        # back as written.
        land = self.facts["maps"][0]["layers"][0]["features"][0]
        start = lines.index([l for l in lines if l.startswith("feature 24 ")][0])
        pts = []
        for l in lines[start + 1:]:
            if l.startswith("point "):
                pts.append([int(v) for v in l.split()[1:]])
            elif l.startswith("run") and pts:
                break
            elif not (l.startswith("attr ") or l.startswith("run")):
                break
        self.assertEqual(pts, land["runs"][0]["points"])


    def test_same_dump_through_the_block_cache(self):
        p = subprocess.run([CHARTDUMP, self.card, "--cache"], capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual(lines[1:-1], self.lines[1:-1])
        self.assertTrue(lines[-1].startswith("cache reads="))


@unittest.skipUnless(CHARTDUMP and os.path.exists(CHARTDUMP), "CHARTDUMP not set")
class DumpOfMalformedCards(unittest.TestCase):
    def test_every_defect_ends_alive(self):
        must_fail = {"link-self", "link-back", "length-wrap", "map-count-huge"}
        unusable_map = {"res-zero", "res-huge", "scaling-huge", "extent-degenerate"}
        for name in sorted(chartcard.DEFECTS):
            with self.subTest(defect=name), tempfile.TemporaryDirectory() as tmp:
                paths, _ = chartcard.write_folder(tmp, TABLES, defects=[name])
                rc, lines = dump(paths[0], "--zoom", "14")
                self.assertGreaterEqual(rc, 0, "killed by a signal")
                self.assertTrue(lines and lines[-1].startswith(("cache ", "error ")), lines[-3:])
                if name in must_fail:
                    self.assertEqual(rc, 2)
                    self.assertTrue(lines[-1].startswith("error 0x"))
                if name in unusable_map:
                    self.assertIn("unusable", [l for l in lines if l.startswith("map 0 ")][0])


@unittest.skipUnless(CHARTDUMP and os.path.exists(CHARTDUMP), "CHARTDUMP not set")
class DumpSaysWhatItLeftOut(unittest.TestCase):
    def card(self, *defects, maps=4):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        paths, facts = chartcard.write_folder(tmp.name, TABLES, maps=maps, defects=list(defects))
        return paths[0], facts

    def test_engine_errors_exit_2_with_the_status_in_hexadecimal(self):
        # 0x81F2 and 0x81F1 as exit statuses would read 242 and 241: deaths by signal to a shell.
        for defect, status in (("link-self", "0x81F2"), ("map-count-huge", "0x81F1")):
            with self.subTest(defect=defect):
                card, _ = self.card(defect)
                rc, lines, err = run(card)
                self.assertEqual(rc, 2)
                self.assertIn("status %s" % status, err)
                self.assertEqual(lines[-1].split()[:2], ["error", status])

    def test_an_unknown_attribute_position_skips_that_value_only(self):
        card, facts = self.card("attr-position-unknown")
        rc, lines, err = run(card)
        self.assertEqual(rc, 2, err)
        self.assertEqual(len([l for l in lines if l.startswith("map ")]), 4)
        want = [f for m in facts["maps"] for layer in m["layers"] for f in layer["features"]
                if f["kind"] != 19 and not f.get("deleted") and not f.get("skipped")]
        got = features(lines)
        self.assertEqual(len(got), len(want))
        unknown = 0
        for (line, attrs), f in zip(got, want):
            expected = [(a["acronym"], shown(a)) for a in f["attrs"]]
            if "unknown_position" in f:
                unknown += 1
                expected.append(("?", "(unreadable: position %d, status 0x8120)" % f["unknown_position"]))
            self.assertEqual([n for n, _ in attrs], [n for n, _ in expected], line)
            for (_, gv), (_, wv) in zip(attrs, expected):
                self.assertTrue(gv == wv or gv.startswith(wv + " "), (line, gv, wv))
        self.assertGreater(unknown, 3)
        self.assertIn("skipped feature-records=0 attributes=%d" % unknown, lines)
        self.assertTrue(lines[-1].startswith("cache "))
        self.assertIn("skipped 0 feature records not holding together and %d unreadable attribute values" % unknown,
                      err)

    def test_a_feature_whose_attributes_run_past_its_record_is_counted(self):
        card, facts = self.card("attr-past-record")
        rc, lines, err = run(card)
        self.assertEqual(rc, 2, err)
        self.assertNotIn("HRBFAC", " ".join(l for l in lines if l.startswith("feature ")))
        self.assertIn("skipped feature-records=1 attributes=0", lines)
        self.assertIn("skipped 1 feature record not holding together", err)

    def test_texts_that_fall_back_print_as_utf8(self):
        card, facts = self.card("text-fallback", maps=1)
        rc, lines, err = run(card, "--no-features")
        self.assertEqual(rc, 0, err)
        for lang in facts["languages"]:
            with self.subTest(language=lang["code"]):
                mine = {n: t for _, n, code, t in (l.split(" ", 3) for l in lines if l.startswith("text "))
                        if code == lang["code"]}
                self.assertEqual(mine, dict(lang["texts"], **lang.get("fallback", {})))
        self.assertIn("text 10 EL Harbour Entrance", lines)
        self.assertIn("text 9 RU \u0422\u0435\u0441\u0442\u043e\u0432\u0430\u044f "
                      "\u0433\u0430\u0432\u0430\u043d\u044c", lines)

    def test_a_folder_given_as_file_cannot_be_read(self):
        card, _ = self.card(maps=1)
        folder = os.path.dirname(card)
        rc, lines, err = run(folder)
        self.assertEqual(rc, 1)
        self.assertEqual(lines, [])
        self.assertIn("cannot read %s" % folder, err)


if __name__ == "__main__":
    unittest.main()
