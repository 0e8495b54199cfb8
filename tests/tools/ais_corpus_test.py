"""The AIS feed writer: its sentences decode back to the targets asked for."""
import math
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "ais_corpus.py")
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import ais_corpus  # noqa: E402


def checked_body(line):
    """The sentence body after "!" with its checksum verified."""
    assert line.startswith("!"), line
    body, star, cs = line[1:].partition("*")
    x = 0
    for c in body:
        x ^= ord(c)
    assert star and int(cs, 16) == x, line
    return body


def payload_bits(bodies):
    bits = ""
    for b in bodies:
        f = b.split(",")
        for ch in f[5]:
            v = ord(ch) - 48
            if v > 40:
                v -= 8
            bits += format(v, "06b")
        fill = int(f[6])
    return bits[:len(bits) - fill] if fill else bits


def field(bits, start, width, signed=False):
    v = int(bits[start:start + width], 2)
    if signed and v >= 1 << (width - 1):
        v -= 1 << width
    return v


def text_field(bits, start, chars):
    out = ""
    for i in range(chars):
        v = field(bits, start + 6 * i, 6)
        out += chr(v + 64 if v < 32 else v)
    return out


def messages(lines):
    """Decoded messages of port lines: dicts with type, mmsi and the fields used here."""
    out, parts = [], []
    for line in lines:
        body = checked_body(line)
        f = body.split(",")
        parts.append(body)
        if int(f[2]) < int(f[1]):
            continue
        b = payload_bits(parts)
        parts = []
        m = {"type": field(b, 0, 6), "mmsi": field(b, 8, 30)}
        if m["type"] == 1:
            m["lon"] = field(b, 61, 28, True) / 600000.0
            m["lat"] = field(b, 89, 27, True) / 600000.0
            m["sog"] = field(b, 50, 10) / 10.0
            m["cog"] = field(b, 116, 12) / 10.0
            m["second"] = field(b, 137, 6)
        elif m["type"] == 5:
            m["callsign"] = text_field(b, 70, 7)
            m["shiptype"] = field(b, 232, 8)
        out.append(m)
    return out


def feed(scenario, lat=50.0, lon=-1.0):
    r = subprocess.run([sys.executable, TOOL, "feed", "--lat", str(lat), "--lon", str(lon), "--scenario", scenario],
                       check=True, capture_output=True)
    return r.stdout.decode("ascii")


def nm(lat0, lon0, lat1, lon1):
    dy = (lat1 - lat0) * 60.0
    dx = (lon1 - lon0) * 60.0 * math.cos(math.radians(lat0))
    return math.hypot(dx, dy), math.degrees(math.atan2(dx, dy)) % 360


class FeedTest(unittest.TestCase):
    def test_boundary_types_each_with_a_full_call_sign_a_mile_out(self):
        out = feed("boundaries")
        self.assertTrue(out.endswith("\r\n"))
        msgs = messages(out.splitlines())
        statics = [m for m in msgs if m["type"] == 5]
        self.assertEqual(sorted(m["shiptype"] for m in statics), ais_corpus.BOUNDARY_TYPES)
        for m in statics:
            self.assertEqual(len(m["callsign"]), 7)
            self.assertNotIn("@", m["callsign"])
        for m in (m for m in msgs if m["type"] == 1):
            d, _ = nm(50.0, -1.0, m["lat"], m["lon"])
            self.assertAlmostEqual(d, 1.0, delta=0.01)

    def test_closing_target_heads_for_the_boat_and_the_other_away(self):
        pos = {m["mmsi"]: m for m in messages(feed("closing", -33.5, 151.25).splitlines()) if m["type"] == 1}
        near, far = pos[366100001], pos[366100002]
        d, bearing = nm(-33.5, 151.25, near["lat"], near["lon"])
        self.assertAlmostEqual(d, 0.3, delta=0.005)
        self.assertAlmostEqual((bearing + 180) % 360, near["cog"], delta=1)
        d, bearing = nm(-33.5, 151.25, far["lat"], far["lon"])
        self.assertAlmostEqual(d, 1.5, delta=0.01)
        self.assertAlmostEqual(bearing, far["cog"], delta=1)

    def test_ages_at_660_seconds_are_659_and_660(self):
        last = {}
        for line in feed("ages").splitlines():
            sec, sentence = line.split("\t")
            for m in messages([sentence]):
                last[m["mmsi"]] = int(sec)
        self.assertEqual(660 - last[366200659], 659)
        self.assertEqual(660 - last[366200660], 660)
        self.assertEqual(660 - last[366200001], 0)

    def test_info_targets_with_and_without_static_data_and_time_stamp_60(self):
        msgs = messages(feed("info").splitlines())
        pos = {m["mmsi"]: m for m in msgs if m["type"] == 1}
        static = {m["mmsi"] for m in msgs if m["type"] == 5}
        self.assertEqual(static, {366300001})
        self.assertEqual((pos[366300001]["second"], pos[366300002]["second"]), (7, 60))
        self.assertAlmostEqual(nm(50.0, -1.0, pos[366300001]["lat"], pos[366300001]["lon"])[0], 0.2, delta=0.005)
        self.assertAlmostEqual(nm(50.0, -1.0, pos[366300002]["lat"], pos[366300002]["lon"])[0], 0.4, delta=0.005)

    def test_a_position_off_the_chart_is_refused(self):
        r = subprocess.run([sys.executable, TOOL, "feed", "--lat", "95", "--lon", "0"], capture_output=True)
        self.assertNotEqual(r.returncode, 0)

    def test_the_fuzz_corpus_is_unchanged(self):
        with tempfile.TemporaryDirectory() as d:
            ais_corpus.main(d)
            corpus = os.path.join(HERE, "..", "fuzz", "corpus", "ais")
            for name in os.listdir(d):
                with open(os.path.join(d, name)) as a, open(os.path.join(corpus, name)) as b:
                    self.assertEqual(a.read(), b.read(), name)


if __name__ == "__main__":
    unittest.main()
