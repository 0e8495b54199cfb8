#!/usr/bin/env python3
"""Writes the seed corpus of the AIS fuzz target: VDM sentence lines built
from the message bit layout (six-bit armouring, fragments, checksums).

With "feed" it writes AIS port feeds instead: "!"-led sentences ending in
CR LF, for targets placed around a boat position.
  ais_corpus.py [OUT_DIR]
  ais_corpus.py feed --lat D --lon D [--scenario boundaries|closing|ages|info] [--out FILE]
"boundaries": one target per ship type at the image-family boundaries
(19/20, 29/30, 35, 36, 55, 89/90), each with a static report whose call sign
fills all 7 characters of its field. "closing": a cargo ship 0.3 nm north
heading straight for the boat (alarm on with a CPA limit above 0.3 nm) and
a passenger ship 1.5 nm east heading away (alarm off). "ages": lines
"SECONDS<TAB>SENTENCE": two targets heard last at 1 and 0 s and a third
reporting every 10 s, so that at 660 s their ages are 659 and 660. "info":
a target with its static report 0.2 nm north (time stamp 7) and one without
0.4 nm east whose time stamp is 60 (not available).
"""
import argparse
import math
import os
import sys

import tool_args


def bits(fields):
    s = ""
    for v, w in fields:
        s += format(v & ((1 << w) - 1), "0%db" % w)
    return s


def text(t, n):
    out = []
    for i in range(n):
        c = ord(t[i]) if i < len(t) else 64
        out.append((c - 64 if c >= 64 else c, 6))
    return out


def armor(b):
    fill = (6 - len(b) % 6) % 6
    b += "0" * fill
    out = ""
    for i in range(0, len(b), 6):
        v = int(b[i:i + 6], 2)
        out += chr(v + 48 if v < 40 else v + 56)
    return out, fill


def sentence(count, num, seq, ch, payload, fill):
    body = "AIVDM,%d,%d,%s,%s,%s,%d" % (count, num, seq, ch, payload, fill)
    x = 0
    for c in body:
        x ^= ord(c)
    return "%s*%02X" % (body, x)


def sentences(b, seq="", ch="A"):
    p, fill = armor(b)
    n = (len(p) + 59) // 60
    if n > 1 and not seq:
        seq = "1"
    return [sentence(n, i + 1, seq, ch, p[i * 60:(i + 1) * 60], fill if i + 1 == n else 0) for i in range(n)]


def raw(deg):
    return int(round(deg * 600000))


def msg1(t, mmsi, lat, lon, sog=100, cog=900, hdg=90, rot=0, second=30):
    return bits([(t, 6), (0, 2), (mmsi, 30), (0, 4), (rot, 8), (sog, 10), (1, 1), (raw(lon), 28), (raw(lat), 27),
                 (cog, 12), (hdg, 9), (second, 6), (0, 2), (0, 3), (0, 1), (0, 19)])


def msg5(mmsi, name, dest, callsign="CALL", shiptype=70):
    return bits([(5, 6), (0, 2), (mmsi, 30), (0, 2), (9123456, 30)] + text(callsign, 7) + text(name, 20) +
                [(shiptype, 8), (100, 9), (20, 9), (5, 6), (10, 6), (1, 4), (12, 4), (24, 5), (13, 5), (45, 6), (80, 8)] +
                text(dest, 20) + [(0, 1), (0, 1)])


def msg18(mmsi, lat, lon):
    return bits([(18, 6), (0, 2), (mmsi, 30), (0, 8), (55, 10), (0, 1), (raw(lon), 28), (raw(lat), 27), (1800, 12),
                 (511, 9), (60, 6), (0, 2), (0, 7), (0, 20)])


def msg19(mmsi, name):
    return bits([(19, 6), (0, 2), (mmsi, 30), (0, 8), (55, 10), (0, 1), (raw(4), 28), (raw(50), 27), (1800, 12),
                 (511, 9), (60, 6), (0, 4)] + text(name, 20) + [(37, 8), (8, 9), (4, 9), (2, 6), (2, 6), (1, 4),
                                                               (0, 1), (1, 1), (0, 1), (0, 4)])


def msg9(mmsi):
    return bits([(9, 6), (0, 2), (mmsi, 30), (1500, 12), (140, 10), (1, 1), (raw(-70), 28), (raw(-45), 27), (1800, 12),
                 (12, 6), (0, 8), (1, 1), (0, 3), (0, 1), (0, 1), (0, 20)])


def msg24a(mmsi, name):
    return bits([(24, 6), (0, 2), (mmsi, 30), (0, 2)] + text(name, 20))


def msg24b(mmsi, part=1):
    return bits([(24, 6), (0, 2), (mmsi, 30), (part, 2), (36, 8)] + text("VND", 7) + text("CS1", 7) +
                [(6, 9), (3, 9), (1, 6), (2, 6), (0, 6)])


def main(out):
    os.makedirs(out, exist_ok=True)
    a1 = sentences(msg1(1, 244123456, 51.25, -3.5))
    s5 = sentences(msg5(244000005, "ABC", "ROTTERDAM"), "3", "A")
    s5b = sentences(msg5(244000006, "OTHER", "YSTAD"), "4", "B")
    p1, _ = armor(msg1(1, 11, 1, 1))
    cases = {
        "class_a": a1,
        "class_a_types": sentences(msg1(2, 2, 10, 10)) + sentences(msg1(3, 3, -10, -170, rot=-128)),
        "not_available": sentences(msg1(1, 4, 91, 181, sog=1023, cog=3600, hdg=511)),
        "static_two_parts": s5,
        "interleaved": [s5[0], s5b[0], s5[1], s5b[1]],
        "other_channel": [s5[0], sentences(msg5(244000005, "ABC", "X"), "3", "B")[1]],
        "fragment_alone": [s5[1]],
        "fragment_twice": s5 + [s5[1]],
        "class_b": sentences(msg18(211000018, -33.75, -0.5)),
        "class_b_ext": sentences(msg19(211000019, "SEA WITCH")),
        "aircraft": sentences(msg9(111232511)),
        "static_24_first": sentences(msg24a(500, "EARLY")) + sentences(msg24b(500)) +
        sentences(msg1(1, 500, 43, 5)),
        "part_2": sentences(msg24b(501, 2)),
        "short_payload": [sentence(1, 1, "", "A", p1[:20], 0)],
        "one_char": [sentence(1, 1, "", "A", "5", 0)],
        "illegal_char": [sentence(1, 1, "", "A", p1[:10] + "X" + p1[11:], 0)],
        "bad_counts": [sentence(0, 1, "", "A", p1, 0), sentence(10, 1, "", "A", p1, 0),
                       sentence(1, 2, "", "A", p1, 0), sentence(1, 1, "12", "A", p1, 0),
                       sentence(1, 1, "", "C", p1, 0), sentence(1, 1, "", "A", p1, 6)],
        "empty_fragment": [s5[0], sentence(2, 2, "3", "A", "", 2)],
        "three_fragments": [sentence(3, 1, "5", "A", p1[:20], 0), sentence(3, 2, "5", "A", p1[20:], 0),
                            sentence(3, 3, "5", "A", "0", 2)],
        "long_field": ["AIVDM,1,1,,A," + "1" * 100 + ",0*00"],
        "no_fields": ["AIVDM", "AIVDM*", "", "AI"],
        "numeric_channel": [sentence(1, 1, "", "1", p1, 0), sentence(1, 1, "", "2", p1, 0)],
        "type4": sentences(bits([(4, 6), (0, 2), (2442000, 30), (0, 130)])),
        "full_pool": [s for m in range(1, 160) for s in sentences(msg1(1, m * 7, 50, 4))],
        "update": sentences(msg1(1, 9, 50, 4)) + sentences(msg5(9, "NINE", "HOME")) + sentences(msg18(9, 50.1, 4.1)),
    }
    for name, lines in cases.items():
        with tool_args.replacing(os.path.join(out, name)) as f:
            f.write("\n".join(lines) + "\n")


# Ship types on both sides of every image-family boundary.
BOUNDARY_TYPES = [19, 20, 29, 30, 35, 36, 55, 89, 90]


def offset(lat, lon, nm, bearing):
    """The point nm nautical miles from (lat, lon) on a bearing (flat earth: a few miles)."""
    b = math.radians(bearing)
    return lat + nm / 60.0 * math.cos(b), lon + nm / 60.0 * math.sin(b) / math.cos(math.radians(lat))


def port(sentences_):
    return ["!" + x + "\r\n" for x in sentences_]


def target(mmsi, lat, lon, cog, sog_kn, shiptype, callsign, name, second=30):
    """Position report and static report of one target, as port lines."""
    return port(sentences(msg1(1, mmsi, lat, lon, sog=int(round(sog_kn * 10)), cog=int(round(cog * 10)) % 3600,
                               hdg=int(round(cog)) % 360, second=second)) +
                sentences(msg5(mmsi, name, "NOWHERE", callsign, shiptype), "1", "A"))


def boundaries(lat, lon):
    lines = []
    for i, t in enumerate(BOUNDARY_TYPES):
        bearing = 360.0 * i / len(BOUNDARY_TYPES)
        tl, tn = offset(lat, lon, 1.0, bearing)
        lines += target(366000000 + t, tl, tn, bearing, 5, t, "T%03dABC" % t, "TYPE %d" % t)
    return lines


def closing(lat, lon):
    cl, cn = offset(lat, lon, 0.3, 0)
    pl, pn = offset(lat, lon, 1.5, 90)
    return (target(366100001, cl, cn, 180, 10, 70, "CLOSING", "CLOSING") +
            target(366100002, pl, pn, 90, 10, 60, "PASSING", "PASSING"))


def ages(lat, lon):
    a, b, c = offset(lat, lon, 1, 0), offset(lat, lon, 1, 120), offset(lat, lon, 1, 240)
    timed = [(0, x) for x in target(366200660, b[0], b[1], 0, 0, 70, "AGE660X", "AGE 660")]
    timed += [(1, x) for x in target(366200659, a[0], a[1], 0, 0, 70, "AGE659X", "AGE 659")]
    for sec in range(0, 661, 10):
        timed += [(sec, x) for x in target(366200001, c[0], c[1], 0, 0, 70, "ALIVE01", "ALIVE")]
    timed.sort(key=lambda t: t[0])
    return ["%d\t%s" % (sec, x) for sec, x in timed]


def info(lat, lon):
    """For the information screen: a target with its static report 0.2 NM north whose
    position carries second 7, and one without any 0.4 NM east whose time stamp is 60
    (not available)."""
    sl, sn = offset(lat, lon, 0.2, 0)
    bl, bn = offset(lat, lon, 0.4, 90)
    return (target(366300001, sl, sn, 45, 6, 70, "STATIC1", "WITH STATIC", second=7) +
            port(sentences(msg1(1, 366300002, bl, bn, sog=30, cog=2700, hdg=270, second=60))))


SCENARIOS = {"boundaries": boundaries, "closing": closing, "ages": ages, "info": info}


def feed_main(argv):
    ap = argparse.ArgumentParser(prog="ais_corpus.py feed", description="An AIS feed of a scenario round a place.",
                                 epilog=tool_args.WRITTEN)
    ap.add_argument("--lat", type=float, required=True, help="the place's latitude in degrees (-80 to 80)")
    ap.add_argument("--lon", type=float, required=True, help="the place's longitude in degrees (-180 to 180)")
    ap.add_argument("--scenario", choices=sorted(SCENARIOS), default="boundaries")
    ap.add_argument("--out", help="the file written (default stdout)")
    a = ap.parse_args(argv)
    if not (-80 <= a.lat <= 80 and -180 <= a.lon <= 180):
        ap.error("position out of range")
    data = "".join(SCENARIOS[a.scenario](a.lat, a.lon))
    if a.scenario == "ages":
        data = data.replace("\r\n", "\n")
    if not a.out:
        sys.stdout.write(data)
        return 0

    def write():
        with tool_args.replacing(a.out, newline="") as f:
            f.write(data)
    return tool_args.run(ap, write, a.out)


def corpus_main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="ais_corpus.py feed --help: the feed's options.\n\n" + tool_args.WRITTEN)
    ap.add_argument("outdir", nargs="?", default="tests/fuzz/corpus/ais",
                    help="the corpus folder (default %(default)s)")
    a = ap.parse_args(argv)
    return tool_args.run(ap, lambda: main(a.outdir), a.outdir)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "feed":
        sys.exit(feed_main(sys.argv[2:]))
    sys.exit(corpus_main(sys.argv[1:]))
