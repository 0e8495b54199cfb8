#!/usr/bin/env python3
"""The chart card writer lays out well-formed records, and each defect flag
produces exactly the defect it names. The card is read back here with a
small reader of its own, not with the writer's code."""
import contextlib
import io
import json
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chartcard  # noqa: E402

TABLES = chartcard.Tables(os.path.join(ROOT, "tools"))


def generate(**kw):
    tmp = tempfile.TemporaryDirectory()
    chartcard.write_folder(tmp.name, TABLES, **kw)
    base = os.path.join(tmp.name, "RUDIRARA", "CHARTS", "TESTCARD")
    with open(base + ".NV2", "rb") as f:
        data = f.read()
    with open(base + ".json") as f:
        facts = json.load(f)
    return tmp, data, facts


class Head:
    def __init__(self, data, addr):
        self.addr = addr
        self.word, = struct.unpack_from("<H", data, addr)
        self.type = self.word & 0x3F
        self.width = {0: 1, 1: 2}.get((self.word >> 6) & 3, 4)
        fmt = {1: "<B", 2: "<H", 4: "<I"}[self.width]
        self.length, = struct.unpack_from(fmt, data, addr + 2)
        self.body = addr + 2 + self.width
        self.next = self.body + self.length
        self.valid = bool(self.word & 0x8000)


def u32(data, a):
    return struct.unpack_from("<I", data, a)[0]


def top_chain(data, bound=100):
    out, addr = [], 0
    for _ in range(bound):
        h = Head(data, addr)
        out.append(h)
        if h.type == 0:
            target = u32(data, h.body)
            if target == 0xFFFFFFFF:
                return out
            addr = target
        else:
            addr = h.next
    raise AssertionError("top-level chain does not end")


def sub_chain(data, addr, bound=100000):
    """Records of a list up to (not including) its type-0 end."""
    out = []
    for _ in range(bound):
        assert addr < len(data), "list runs past the file end at %d" % addr
        h = Head(data, addr)
        assert h.next <= len(data), "record at %d runs past the file end" % addr
        if h.type == 0:
            return out
        out.append(h)
        addr = h.next
    raise AssertionError("list does not end")


def run_points(data, addr):
    x, y = struct.unpack_from("<HH", data, addr)
    pts, p = [[x, y]], addr + 4
    sn = lambda v: v - 16 if v >= 9 else v
    sb = lambda v: v - 256 if v >= 128 else v
    while True:
        if p >= len(data):
            return pts, None
        c = data[p]
        p += 1
        if c == 0:
            return pts, p
        if c == 0x88:
            x, y = struct.unpack_from("<HH", data, p)
            p += 4
        elif c == 0x89:
            x, y, p = x + sb(data[p]), y + sb(data[p + 1]), p + 2
        elif c >> 4 == 8:
            x, y, p = x + sb(data[p]), y + sn(c & 15), p + 1
        elif c & 15 == 8:
            x, y, p = x + sn(c >> 4), y + sb(data[p]), p + 1
        else:
            x, y = x + sn(c >> 4), y + sn(c & 15)
        pts.append([x, y])


class Reader:
    """Just enough of a feature reader to check the writer's bodies."""

    def __init__(self, data, h):
        self.d, self.h, self.p = data, h, h.body

    def take(self, fmt):
        v = struct.unpack_from(fmt, self.d, self.p)
        self.p += struct.calcsize(fmt)
        return v if len(v) > 1 else v[0]

    def count(self):
        return self.take({1: "<B", 2: "<H", 4: "<I"}[self.h.width])

    def attrs(self):
        n = self.count()
        a = self.d[self.p:self.p + n]
        self.p += n
        return a

    def pointers(self):
        return [self.take("<I") for _ in range(self.count())]

    def left(self):
        return self.h.next - self.p


def read_features(data, h):
    """(facts-like dicts) of one record: kind, attribute bytes, pointers or points."""
    r, k, out = Reader(data, h), h.type, []
    if k in (24, 32):
        box = list(r.take("<4H"))
        s57, zoom = r.take("<BB")
        f = {"kind": k, "box": box, "s57": s57, "attr": r.attrs(), "runs": r.pointers()}
        if k == 24:
            f["second"] = r.pointers()
        out.append(f)
    elif k in (25, 26, 33, 34):
        box = list(r.take("<4H"))
        s57 = r.take("<B")
        if k in (26, 34):
            r.take("<B")
        while r.left() > 0:
            if k in (25, 33):
                r.take("<B")
            f = {"kind": k, "box": box, "s57": s57, "attr": r.attrs(), "runs": r.pointers()}
            if k in (25, 26):
                f["second"] = r.pointers()
            out.append(f)
    elif k in (40, 44):
        s57, zoom = r.take("<BB")
        f = {"kind": k, "s57": s57, "attr": r.attrs()}
        if k == 44:
            f["word"] = r.take("<H")
        f["x"], f["y"] = r.take("<ii")
        out.append(f)
    elif k in (41, 42, 45):
        x0, y0, w, hgt = r.take("<iiHH")
        s57 = r.take("<B") if k != 41 else None
        r.take("<B")
        shared = r.attrs() if k == 45 else None
        while r.left() > 0:
            f = {"kind": k, "s57": s57}
            if k == 41:
                f["s57"] = r.take("<B")
            if k == 45:
                f["word"] = r.take("<H")
                f["attr"] = shared
            else:
                f["attr"] = r.attrs()
            dx, dy = r.take("<HH")
            assert dx <= w and dy <= hgt
            f["x"], f["y"] = x0 + dx, y0 + dy
            out.append(f)
    elif k == 54:
        f = {"kind": k, "s57": r.take("<B"), "attr": r.attrs(), "relation": []}
        while r.left() > 0:
            f["relation"].append(list(r.take("<BI")))
        out.append(f)
    else:
        return out
    assert r.p == h.next, "record at %d: body parsed to %d, ends at %d" % (h.addr, r.p, h.next)
    return out


def decode_attr_list(raw, facts):
    """Decodes the list in the order the facts give, by storage letter."""
    p, got = 0, []
    for a in facts:
        s = a["storage"]
        if s in "ASL":
            n = raw[p]
            p += 1
            if n < 254:
                got.append(list(raw[p:p + n]) if s == "L" else raw[p:p + n].decode("latin-1"))
                p += n
            else:
                got.append(None)
            continue
        size = 1 if s == "E" else 2 if s in "BTGHJNO" else 4
        fmt = {1: "<B", 2: "<H", 4: "<i" if s in "MI" else "<I"}[size]
        v = struct.unpack_from(fmt, raw, p)[0]
        p += size
        got.append(None if a.get("missing") else v)
    assert p == len(raw), "attribute list of %d bytes, values use %d" % (len(raw), p)
    return got


def expected_values(facts):
    out = []
    for a in facts:
        if a.get("missing"):
            out.append(None)
        elif "raw" in a:
            out.append(a["raw"])
        else:
            out.append(a["value"])
    return out


class WellFormedCard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.data, cls.facts = generate(maps=4)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_presence_mark_and_top_chain(self):
        self.assertEqual(u32(self.data, 4), 0x081273AB)
        chain = top_chain(self.data)
        self.assertEqual([h.type for h in chain], [16, 5, 0, 6, 4, 0])
        self.assertEqual([(h.type, h.addr, h.length) for h in chain],
                         [(c["type"], c["address"], c["length"]) for c in self.facts["chain"]])
        for h in chain:
            self.assertLessEqual(h.next, len(self.data))
        self.assertEqual(self.facts["size"], len(self.data))

    def test_map_directory_points_at_headers_as_described(self):
        mdir = [h for h in top_chain(self.data) if h.type == 4][0]
        addrs = [u32(self.data, mdir.body + 4 * i) for i in range(mdir.length // 4)]
        self.assertEqual(addrs, [m["address"] for m in self.facts["maps"]])
        for m in self.facts["maps"]:
            h = Head(self.data, m["address"])
            self.assertEqual((h.type, h.length), (17, 52))
            f = struct.unpack_from("<Hh4iHH2iHH2iII", self.data, h.body)
            keys = ["code", "type", "left", "bottom", "right", "top", "title", "notes", "resx", "resy", "usage",
                    "limitations", "range_upper", "range_lower", "spatial", "first_layer"]
            self.assertEqual(list(f), [m[k] for k in keys])
        res = [(m["resx"], m["resy"]) for m in self.facts["maps"]]
        self.assertEqual(len(set(res)), 4)
        self.assertLess(self.facts["maps"][3]["right"], self.facts["maps"][3]["left"])

    def test_layer_lists_masks_and_groups(self):
        m = self.facts["maps"][0]
        recs = sub_chain(self.data, m["first_layer"])
        self.assertEqual([h.type for h in recs], [18] * 5 + [19] + [18] * 4)
        layers = [h for h in recs if h.type == 18]
        self.assertEqual([self.data[h.body] for h in layers], [l["code"] for l in m["layers"]])
        self.assertEqual(m["count_layers_run"], 5)
        for h, l in zip(layers, m["layers"]):
            self.assertEqual((h.length - 19) % 9, 0)
            code, desc, first, spatial, lower, upper = struct.unpack_from("<BHIIii", self.data, h.body)
            self.assertEqual((first, lower, upper), (l["first_feature"], l["lower"], l["upper"]))
            masks = {}
            for p in range(h.body + 19, h.next, 9):
                t, m1, m2 = struct.unpack_from("<BII", self.data, p)
                masks[str(t)] = [m1, m2]
            self.assertEqual(masks, l["masks"])
        bands = [(l["lower"], l["upper"]) for l in m["layers"] if l["code"] == 38]
        self.assertEqual(bands, [(0, 20), (20, 50), (50, 0x7FFFFFFE)])
        group = [h for h in recs if h.type == 19][0]
        cont = u32(self.data, group.body + 16)
        self.assertGreater(cont, group.addr)
        self.assertEqual(self.data[Head(self.data, cont).body], 88)

    def test_features_match_the_facts(self):
        kinds = set()
        for m in self.facts["maps"]:
            for l in m["layers"]:
                got = []
                for h in sub_chain(self.data, l["first_feature"]):
                    kinds.add(h.type)
                    if h.valid:
                        got += read_features(self.data, h)
                want = [f for f in l["features"] if f["kind"] != 19 and not f.get("deleted") and not f.get("skipped")]
                self.assertEqual(len(got), len(want), "layer %d" % l["code"])
                self.assertEqual(len(want), l["feature_count"])
                for g, f in zip(got, want):
                    self.assertEqual((g["kind"], g["s57"]), (f["kind"], f["s57"]))
                    self.assertEqual(decode_attr_list(g["attr"], f["attrs"]), expected_values(f["attrs"]))
                    for key in ("x", "y", "word"):
                        if key in f:
                            self.assertEqual(g[key], f[key])
                    for key, fkey in (("runs", "runs"), ("second", "second_runs")):
                        for ptr, run in zip(g.get(key, []), f.get(fkey, [])):
                            self.assertEqual(ptr & 0x3FFFFFFF, run["address"])
                            self.assertEqual(bool(ptr & 0x40000000), run["hidden"])
                            self.assertEqual(run_points(self.data, run["address"])[0], run["points"])
                        self.assertEqual(len(g.get(key, [])), len(f.get(fkey, [])))
                    if "relation" in f:
                        self.assertEqual(g["relation"], f["relation"])
        self.assertTrue({19, 24, 25, 26, 32, 33, 34, 40, 41, 42, 44, 45, 54}.issubset(kinds))

    def test_buoy_then_its_light(self):
        nav = [l for l in self.facts["maps"][0]["layers"] if l["code"] == 88][0]
        buoy, light = nav["features"][0], nav["features"][1]
        self.assertEqual((buoy["acronym"], buoy["group_flag"]), ("BOYLAT", True))
        self.assertEqual((light["acronym"], light["group_flag"]), ("LIGHTS", False))
        self.assertEqual((buoy["x"], buoy["y"]), (light["x"], light["y"]))
        self.assertEqual(Head(self.data, buoy["address"]).word & 0x4000, 0x4000)
        vals = {a["acronym"]: a.get("value") for a in buoy["attrs"] + light["attrs"]}
        self.assertEqual(vals["COLOUR"], [3])
        self.assertEqual(vals["BOYSHP"], 1)
        self.assertEqual(vals["LITCHR"], 2)
        self.assertEqual(vals["SIGPER"], 5)
        self.assertEqual(vals["VALNMR"], 10)
        name = [a for a in buoy["attrs"] if a["acronym"] == "OBJNAM"][0]
        self.assertEqual(name["text"], "Harbour Entrance")

    def test_every_coordinate_step_form_is_used(self):
        self.assertEqual(set(self.facts["coordinate_forms"]), {"00", "88", "89", "8N", "N8", "nibble"})
        land = self.facts["maps"][0]["layers"][0]["features"][0]
        self.assertEqual([r["hidden"] for r in land["runs"]], [False, True])
        self.assertEqual(land["runs"][0]["points"][0], land["runs"][1]["points"][-1])
        deep = self.facts["maps"][0]["layers"][3]["features"][0]
        self.assertEqual([r["bit31"] for r in deep["runs"]], [True, False])

    def test_texts_in_both_languages(self):
        d = [h for h in top_chain(self.data) if h.type == 5][0]
        self.assertEqual(d.length, 14)
        for i, lang in enumerate(self.facts["languages"]):
            code, uni, first = struct.unpack_from("<2sBI", self.data, d.body + 7 * i)
            self.assertEqual((code.decode(), uni, first), (lang["code"], lang["unicode"], lang["first_block"]))
            texts = {}
            for h in sub_chain(self.data, first):
                self.assertEqual(h.type, 48)
                lo, hi = struct.unpack_from("<HH", self.data, h.body)
                p = h.body + 4
                while p < h.next:
                    n, ln = struct.unpack_from("<HH", self.data, p)
                    self.assertTrue(lo <= n <= hi)
                    self.assertLessEqual(p + 4 + ln, h.next)
                    texts[str(n)] = self.data[p + 4:p + 4 + ln].decode("utf-16-le" if uni else "latin-1")
                    p += 4 + ln
            self.assertEqual(texts, lang["texts"])
        self.assertEqual(self.facts["languages"][1]["texts"]["10"], "Entrata del porto")


class Options(unittest.TestCase):
    def test_internal_copy_has_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as out:
            paths, _ = chartcard.write_folder(out, TABLES, internal="world.nv2")
            self.assertTrue(paths[1].endswith(os.path.join("internal", "RUDIRARA", "CHARTS", "world.nv2")))
            with open(paths[0], "rb") as a, open(paths[1], "rb") as b:
                self.assertEqual(a.read(), b.read())
            self.assertEqual(os.path.getsize(os.path.join(out, "TESTCARD")), 0)
        with self.assertRaises(SystemExit), contextlib.redirect_stderr(io.StringIO()):
            chartcard.main(["/nonexistent", "--internal", "other.nv2"])

    def test_world_chart_is_empty_maps_over_the_world_and_around_a_centre(self):
        tmp, data, facts = generate(world=(50.0, -1.0))
        with tmp:
            self.assertEqual(len(facts["maps"]), 3)
            world, wide, near = facts["maps"]
            self.assertEqual((world["left"], world["bottom"], world["right"], world["top"]),
                             (-20038300, -15433198, 20038300, 15433198))
            # The nested maps hold the centre (1 W is about -111,300 m, 50 N about 6,413,000 m).
            for m in (wide, near):
                self.assertLess(m["left"], -111300)
                self.assertGreater(m["right"], -111300)
                self.assertLess(m["bottom"], 6413000)
                self.assertGreater(m["top"], 6413000)
            self.assertLess(near["right"] - near["left"], (wide["right"] - wide["left"]) // 10)
            self.assertTrue(all(m["layers"] == [] for m in facts["maps"]))
        # Several centres: two nested maps round each.
        tmp, data, facts = generate(world=[(50.0, -1.0), (49.66, 9.01)])
        with tmp:
            self.assertEqual(len(facts["maps"]), 5)
            lake = facts["maps"][4]
            self.assertLess(lake["left"], int(9.01 * 111323.87))
            self.assertGreater(lake["right"], int(9.01 * 111323.87))

    def test_dense_card_holds_every_feature(self):
        tmp, data, facts = generate(dense=20000)
        with tmp:
            m = facts["maps"][0]
            total = 0
            for l in m["layers"]:
                n = sum(len(read_features(data, h)) for h in sub_chain(data, l["first_feature"]) if h.valid)
                self.assertEqual(n, l["feature_count"])
                total += n
            self.assertGreater(total, 25000)


class SearchContent(unittest.TestCase):
    """--search: the geometry the object search's tests count on, read back from the card."""

    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.data, cls.facts = generate(search=True)
        m = cls.facts["maps"][0]
        cls.layers = {}
        for l in m["layers"]:
            feats = []
            for h in sub_chain(cls.data, l["first_feature"]):
                if h.valid:
                    feats += read_features(cls.data, h)
            cls.layers.setdefault(l["code"], []).append((l, feats))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def layer(self, code):
        (l, feats), = [e for e in self.layers[code] if e[0]["features"] and e[0]["features"][0]["attrs"] and
                       e[0]["features"][0]["attrs"][0]["value"] >= 7001]
        return l, feats

    def test_default_card_has_no_search_content(self):
        tmp, data, facts = generate()
        with tmp:
            self.assertNotIn("search", facts)
            self.assertLess(len(data), len(self.data))

    def test_twelve_areas_hold_the_point(self):
        f = self.facts["search"]["areas"]
        px, py = f["point_cu"]
        l, feats = self.layer(f["layer"])
        self.assertEqual(len(feats), 13)  # and the round area
        for g in l["features"][:12]:
            pts = g["runs"][0]["points"]
            xs, ys = [p[0] for p in pts], [p[1] for p in pts]
            self.assertTrue(min(xs) < px < max(xs) and min(ys) < py < max(ys))
            self.assertEqual(pts[0], pts[-1])
        self.assertEqual([g["attrs"][0]["value"] for g in l["features"][:12]], f["uniqids"])
        r = self.facts["search"]["round"]
        pts = l["features"][12]["runs"][0]["points"]
        self.assertEqual(len(pts), r["vertices"] + 1)
        self.assertEqual(pts[0], pts[-1])
        self.assertLess(max(x for x, y in pts), px)  # away from the twelve

    def test_lines_and_points_lie_at_the_stated_distances(self):
        f = self.facts["search"]["lines"]
        px, py = f["point_cu"]
        l, feats = self.layer(f["layer"])
        for g, d, vd in zip(l["features"], f["distances_cu"], f["vertex_distances_cu"]):
            pts = g["runs"][0]["points"]
            self.assertAlmostEqual(min(((x - px) ** 2 + (y - py) ** 2) ** 0.5 for x, y in pts), vd)
            x0, y0, x1, y1 = g["box"]
            self.assertEqual(x0 <= px <= x1 and y0 <= py <= y1, d is not None)
        self.assertEqual(f["distances_cu"][:10], [20] * 10)
        self.assertEqual(f["distances_cu"][10:12], [10, 20])
        f = self.facts["search"]["points"]
        l, feats = self.layer(f["layer"])
        self.assertEqual([g["x"] - f["point"][0] for g in feats], [25 * d for d in f["offsets_cu"]])
        self.assertTrue(all(g["y"] == f["point"][1] for g in feats))

    def test_point_in_the_hole_of_the_depth_band(self):
        h = self.facts["search"]["hole"]
        band = [g for l in self.facts["maps"][0]["layers"] for g in l["features"]
                if g.get("attrs") and g["attrs"][0].get("value") == h["area_uniqid"]]
        self.assertEqual(len(band), 1)
        outer, hole = [r["points"] for r in band[0]["runs"]]
        self.assertFalse(band[0]["runs"][1]["bit31"])  # the hole starts a ring of its own
        x, y = ((h["in_hole"][0] - 1000000) // 25, (h["in_hole"][1] - 6000000) // 25)
        self.assertTrue(min(p[0] for p in hole) < x < max(p[0] for p in hole))
        self.assertTrue(min(p[1] for p in hole) < y < max(p[1] for p in hole))


class Defects(unittest.TestCase):
    def card(self, name):
        tmp, data, facts = generate(defects=[name])
        self.addCleanup(tmp.cleanup)
        self.assertEqual({d["name"] for d in facts["defects"]}, {name})
        return data, facts, facts["defects"][0]

    def test_links(self):
        for name, target in (("link-self", None), ("link-back", 0)):
            data, facts, d = self.card(name)
            h = Head(data, d["address"])
            self.assertEqual(h.type, 0)
            self.assertEqual(u32(data, h.body), d["address"] if target is None else target)
            with self.assertRaises(AssertionError):
                top_chain(data)

    def test_length_wraps(self):
        data, facts, d = self.card("length-wrap")
        h = Head(data, d["address"])
        self.assertEqual(h.width, 4)
        self.assertEqual(h.next, 1 << 32)

    def test_map_count_huge(self):
        data, facts, d = self.card("map-count-huge")
        h = Head(data, d["address"])
        self.assertEqual((h.type, h.length // 4), (4, 0x1FFFFFFF))
        self.assertGreater(h.next, len(data))

    def test_map_header_fields(self):
        cases = [("res-zero", (0, 0), None), ("res-huge", (70000, 70000), None),
                 ("scaling-huge", (131071, 131071), None), ("extent-degenerate", (4096, 4096), True)]
        for name, res, flat in cases:
            data, facts, d = self.card(name)
            left, bottom, right, top = struct.unpack_from("<4i", data, d["address"] + 4 + 4)
            rx, ry = struct.unpack_from("<2i", data, d["address"] + 4 + 24)
            self.assertEqual((rx, ry), res, name)
            self.assertEqual(left == right and bottom == top, bool(flat), name)

    def test_group_skips_go_backwards(self):
        data, facts, _ = self.card("group-skip-back")
        self.assertEqual(len(facts["defects"]), 3)
        for d in facts["defects"]:
            h = Head(data, d["address"])
            self.assertEqual(h.type, 19)
            self.assertLessEqual(u32(data, h.next - 4), h.addr)

    def test_partial_mask_entry(self):
        data, facts, d = self.card("mask-partial")
        h = Head(data, d["address"])
        self.assertEqual((data[h.body], (h.length - 19) % 9), (88, 5))

    def test_attribute_length_beyond_16_bits(self):
        data, facts, d = self.card("attr-len-huge")
        h = Head(data, d["address"])
        self.assertEqual(h.width, 4)
        self.assertEqual(struct.unpack_from("<I", data, h.body + 2)[0], 70000)
        self.assertEqual(h.length, 2 + 4 + 70000 + 8)

    def test_attribute_position_past_the_types_list(self):
        data, facts, _ = self.card("attr-position-unknown")
        boylat = TABLES.row("BOYLAT")
        known = len(TABLES.obj_attrs[boylat])
        self.assertGreater(len(facts["defects"]), 0)
        for d in facts["defects"]:
            h = Head(data, d["address"])
            self.assertEqual((h.type, d["s57"], d["position"]), (18, boylat, known))
            masks = {t: (m1, m2) for t, m1, m2 in
                     (struct.unpack_from("<BII", data, p) for p in range(h.body + 19, h.next, 9))}
            self.assertTrue(masks[boylat][0] & (1 << (31 - known)))
        buoys = 0
        for m in facts["maps"]:
            for layer in m["layers"]:
                want = [f for f in layer["features"] if f["kind"] != 19 and not f.get("deleted")
                        and not f.get("skipped")]
                got = [g for h in sub_chain(data, layer["first_feature"]) if h.valid for g in read_features(data, h)]
                for g, f in zip(got, want):
                    if g["s57"] != boylat:
                        continue
                    # The known values, then the unknown position's word.
                    buoys += 1
                    self.assertEqual(f["unknown_position"], known)
                    self.assertEqual(struct.unpack_from("<H", g["attr"], len(g["attr"]) - 2)[0], 0xBEEF)
                    self.assertEqual(decode_attr_list(g["attr"][:-2], f["attrs"]), expected_values(f["attrs"]))
        self.assertGreater(buoys, 3)

    def test_attribute_length_past_the_record(self):
        data, facts, d = self.card("attr-past-record")
        h = Head(data, d["address"])
        self.assertEqual((h.type, h.length, data[h.body]), (40, d["record_length"], TABLES.row("HRBFAC")))
        length = data[h.body + 2] if h.width == 1 else struct.unpack_from("<H", data, h.body + 2)[0]
        self.assertEqual(length, d["attribute_length"])
        self.assertEqual(h.body + 2 + h.width + length, h.next + 1)
        port = [l for l in facts["maps"][0]["layers"] if l["code"] == 104][0]
        self.assertTrue(port["features"][0]["skipped"])
        self.assertEqual(port["feature_count"], 0)

    def test_greek_and_cyrillic_slots_lack_numbers_they_cover(self):
        data, facts, d = self.card("text-fallback")
        h = Head(data, d["address"])
        codes = [struct.unpack_from("<2sB", data, h.body + 7 * i) for i in range(h.length // 7)]
        self.assertEqual(codes, [(b"EN", 0), (b"IT", 1), (b"EL", 1), (b"RU", 1)])
        langs = {l["code"]: l for l in facts["languages"]}
        english = langs["EN"]["texts"]
        for code in ("EL", "RU"):
            lang = langs[code]
            block = lang["blocks"][0]
            covered = {str(n) for n in range(block["min"], block["max"] + 1)}
            self.assertEqual(set(lang["texts"]) | set(lang["fallback"]), covered, code)
            self.assertFalse(set(lang["texts"]) & set(lang["fallback"]), code)
            for n, text in lang["fallback"].items():
                self.assertEqual(text, english[n])
        self.assertEqual(langs["EL"]["texts"]["9"], "\u039b\u03b9\u03bc\u03ac\u03bd\u03b9 \u03b4\u03bf\u03ba\u03b9\u03bc\u03ae\u03c2")

    def test_run_without_end(self):
        data, facts, d = self.card("run-unterminated")
        self.assertEqual(d["file_end"], len(data))
        pts, end = run_points(data, d["address"])
        self.assertIsNone(end)
        self.assertGreater(len(pts), 30)

    def test_eleven_languages(self):
        data, facts, d = self.card("languages-11")
        h = Head(data, d["address"])
        self.assertEqual((h.type, h.length), (5, 77))

    def test_text_entry_past_record_end(self):
        data, facts, d = self.card("text-past-end")
        h = Head(data, d["address"])
        p = h.body + 4
        while True:
            n, ln = struct.unpack_from("<HH", data, p)
            if n == d["number"]:
                break
            p += 4 + ln
        self.assertEqual(p + 4 + ln, h.next + d["overrun"])

    def test_more_than_5000_text_blocks(self):
        data, facts, d = self.card("text-blocks-5001")
        en = facts["languages"][0]
        blocks = sub_chain(data, en["first_block"])
        self.assertEqual(len(blocks), 5002)
        self.assertEqual(blocks[5000].addr, d["address"])


    def test_damage_to_a_share_of_the_bytes(self):
        def card(**kw):
            tmp, data, facts = generate(presentation=True, **kw)
            self.addCleanup(tmp.cleanup)
            return data, facts
        sound, _ = card()
        offsets = {}
        for seed in (1, 2):
            data, facts = card(damage=(1, seed))
            changed = [i for i in range(len(sound)) if sound[i] != data[i]]
            self.assertEqual(len(data), len(sound))
            self.assertEqual(changed, facts["damage"]["offsets"], seed)
            self.assertEqual(len(changed), round(len(sound) / 100), seed)
            # The same seed damages the same bytes the same way.
            self.assertEqual(card(damage=(1, seed))[0], data, seed)
            offsets[seed] = changed
        self.assertNotEqual(offsets[1], offsets[2])


class ObjTextContent(unittest.TestCase):
    """--objtext: the places the object texts are read at, read back from the card."""

    @classmethod
    def setUpClass(cls):
        cls.tmp, cls.data, cls.facts = generate(objtext=True)
        m = cls.facts["maps"][0]
        cls.points = {}  # (x, y) -> [(feature fact, group flag of its record header)]
        for l in m["layers"]:
            if l["code"] not in (88, 188):
                continue
            for g in l["features"]:
                if g.get("kind") == 40 and g.get("x") == cls.facts["objtext"]["alone"]["point"][0]:
                    flag = bool(Head(cls.data, g["address"]).word & 0x4000)
                    cls.points.setdefault((g["x"], g["y"]), []).append((g, flag, l["code"]))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def at(self, place):
        return self.points[tuple(self.facts["objtext"][place]["point"])]

    @staticmethod
    def values(g):
        return {a["acronym"]: a.get("value") for a in g["attrs"] if not a.get("missing")}

    def test_groups_carry_the_flag_on_all_but_their_last_member(self):
        for place, fact in self.facts["objtext"].items():
            members = self.at(place)
            self.assertEqual([g["acronym"] for g, _, _ in members], fact["members"], place)
            flags = [f for _, f, _ in members]
            self.assertEqual(flags, [g["group_flag"] for g, _, _ in members], place)
            expected = [True] * (len(members) - 1) + [place == "open_group"]
            self.assertEqual(flags, expected, place)

    def test_every_master_slave_shape_is_there(self):
        shapes = {tuple(sorted(f["members"][1:])) for f in self.facts["objtext"].values() if len(f["members"]) > 1}
        for slaves in [("FOGSIG", "LIGHTS", "TOPMAR"), ("LIGHTS", "TOPMAR"), ("FOGSIG", "TOPMAR"),
                       ("FOGSIG", "LIGHTS"), ("FOGSIG",), ("TOPMAR",), ("poiwrk",), ("LIGHTS", "LIGHTS")]:
            self.assertIn(slaves, shapes)

    def test_lights_of_several_colours_and_characters_21_to_24(self):
        lights = [self.values(g) for members in self.points.values() for g, _, _ in members
                  if g["acronym"] == "LIGHTS"]
        self.assertEqual({v.get("LITCHR") for v in lights} & {21, 22, 23, 24}, {21, 22, 23, 24})
        self.assertTrue(any(len(v.get("COLOUR", [])) >= 3 for v in lights))

    def test_cardinal_marks_and_port_service_guides(self):
        cams = sorted(self.values(g)["CATCAM"] for members in self.points.values() for g, _, _ in members
                      if g["acronym"] == "BOYCAR")
        self.assertEqual(cams, [1, 2, 3, 4])
        (psg, _, layer), = self.at("psg")
        self.assertEqual(layer, 188)
        v = self.values(psg)
        self.assertEqual(v["telnum"], "+1 555 0100")
        self.assertEqual(v["citynm"], "Ostra")
        (phone, _, _), = self.at("psg_phone")
        self.assertEqual(set(self.values(phone)) - {"uniqid"}, {"telnum"})

    def test_names_in_two_languages(self):
        langs = {l["code"]: l["texts"] for l in self.facts["languages"]}
        self.assertEqual(langs["EN"]["50"], "Outer Bank")
        self.assertEqual(langs["IT"]["50"], "Banco esterno")
        (north, _, _), = self.at("cardinal_north")
        self.assertEqual(self.values(north)["OBJNAM"], 50)

    def test_keeps_the_search_content_beside_it(self):
        tmp, data, facts = generate(objtext=True, search=True)
        with tmp:
            self.assertIn("objtext", facts)
            self.assertIn("search", facts)


class GuideFile(unittest.TestCase):
    """--psg: a companion file of the same layout, whose one layer (188)
    holds the guide entries at the port, a repeat among them."""

    def test_entries_stand_at_the_port_in_layer_188(self):
        tmp, data, facts = generate(psg=True)
        with tmp:
            with open(facts["psg_file"]["path"], "rb") as f:
                psg = f.read()
        self.assertEqual(u32(psg, Head(psg, 0).body), chartcard.PRESENCE_MARK)
        entries = facts["psg_file"]["entries"]
        self.assertEqual(facts["psg_file"]["layer"], 188)
        x, y = chartcard.PSG_POINT
        self.assertTrue(all(abs(e["xy"][0] - x) < 10 and e["xy"][1] == y for e in entries))
        strip = [{k: v for k, v in e.items() if k not in ("uniqid", "xy")} for e in entries]
        self.assertEqual(strip[0], strip[1])
        self.assertIn("&", strip[0]["websit"])
        self.assertEqual(strip[2], {"telnum": "+1 555 0199"})


if __name__ == "__main__":
    unittest.main()
