"""Catalogue content of lake cards, a module of tools/lakecard.py.

    add_arguments(parser)   the options below
    write(writer, opts)     writes them under the writer's card root (OUTDIR)
    DEFECTS                 broken variants, one --defect NAME each

A "shoalbk" layer folder holds "setup.bin" (24 bytes: zone, deepest level,
map prefix, card name), the metadata file P"mdata.bin" (a 16-byte head,
text entries 1 to 19 as a header word entry * 65536 + length and the bytes,
then nine numeric entries), the information text P"minfo.txt" (CR LF lines:
1 "lake,county,state", 3 the layer code, 6 the card name), "lakelist.txt"
(a header and one TAB-separated line per lake) and, for a layer still being
copied, "partial.txt".

Layouts (OUTDIR is the card root, what a slot shows as "/mnt/mmcN"):
  --lakes N [--layers BT,Dwv]   chart-select card: lake folders Lake000 ...
                                with their own "2D" layer and one layer
                                folder per code; the card-root "Shoalbk/"
                                of the base writer is removed
  --partial CODE                that layer of every lake is partial
  --second-card DIR             a second card sharing Lake000 (same name and
                                group lake id) with its "2D" and "BT" layers
                                and a new "AER2010" layer, plus a lake of its own
  --whole shoalbook|plus|shoreline|aerial
                                whole-card kinds on the base writer's
                                "Shoalbk/": its minfo.txt and lakelist.txt,
                                plus "aer/Shoalbk/" (plus), "Shoalbk/<P>dwvgrddef.bin"
                                and "<code>/shoalbk" folders for --layers
                                (shoreline), "SATIMAGE" on line 2 (aerial)
  --long-texts                  300-byte metadata entries and minfo lines,
                                names longer than the reader's fields

Facts go to writer.facts["catalog"]: the records a reader should list, in
catalogue order, with their cache ids.
"""
import copy
import os
import struct

import tool_args
from tool_args import number

PREFIX = "cs"
LONG = 300
LAKE_FMT = "Lake%03d"
# Own layer first (priority 1), then layer folders by their priority.
PRIORITY = {"2D": 1, "BT": 7, "Dwv": 4, "AER2010": 5, "LQ": 6}

DEFECTS = {
    "meta-negative": "Lake000's metadata: entry 3 with a negative length",
    "meta-past-end": "Lake000's metadata: entry 7 claiming more bytes than the file holds",
    "meta-no-code": "Lake000's metadata: entry 4 (layer code) of length 0",
    "meta-short": "Lake000's metadata: cut off inside its numeric entries",
    "setup-missing": "Lake000's own layer without setup.bin",
    "partial-empty": "Lake000's own layer with a partial.txt whose first line is empty",
    "prefix-bad": "Lake000's own layer with the map prefix '..'",
}


def add_arguments(parser):
    g = parser.add_argument_group("catalogue")
    g.add_argument("--lakes", type=number(0, 1000), default=0,
                   help="chart-select card with N lake folders (0 to 1000: Lake000 ...)")
    g.add_argument("--layers", default="", help="layer folder codes per lake, comma-separated")
    g.add_argument("--partial", default="", help="this layer code of every lake is partial")
    g.add_argument("--second-card", default="", metavar="DIR", help="a second card sharing Lake000")
    g.add_argument("--whole", choices=("shoalbook", "plus", "shoreline", "aerial"), default="",
                   help="whole-card kind on the card-root Shoalbk/")
    g.add_argument("--long-texts", action="store_true", help="300-byte entries, over-long names")
    g.add_argument("--layer-charts", action="store_true",
                   help="layer folders (and --whole plus's aer/Shoalbk) hold the chart too")


# ---------------------------------------------------------------- file bytes

def setup_bytes(prefix=PREFIX, zone=32, name="LAKECARD"):
    pre = prefix.encode("latin-1")[:2].ljust(4, b"\0")
    return struct.pack("<ii4s12s", zone, 1, pre, name.encode("latin-1")[:12])


def entry(n, data):
    """Header word n * 65536 + length, then the data."""
    return struct.pack("<i", n * 65536 + len(data)) + data


def mdata_bytes(lake, county, state, descriptor, code, version, layer_id, group_lake_id,
                group_id=1, display=1, priority=1, acres=100, lon=9.0, lat=49.0, defect=None):
    """The metadata file; version None writes entry 6 empty (read as 1.5)."""
    texts = {1: b"", 2: ("%s,%s,%s" % (lake, county, state)).encode("latin-1"),
             3: descriptor.encode("latin-1"), 4: code.encode("latin-1"), 5: b"x",
             6: b"" if version is None else version.encode("latin-1"), 7: layer_id.encode("latin-1"),
             8: group_lake_id.encode("latin-1")}
    body = struct.pack("<4I", 1, 0, 2, 0)
    for n in range(1, 20):
        data = texts.get(n, b"" if n in (9, 11, 14, 15, 16) else b"-")
        if n == 4 and defect == "meta-no-code":
            data = b""
        if n == 3 and defect == "meta-negative":
            body += struct.pack("<i", n * 65536 - 5)
            continue
        if n == 7 and defect == "meta-past-end":
            body += struct.pack("<i", n * 65536 + 5000) + data
            continue
        body += entry(n, data)
    nums = [struct.pack("<I", group_id), struct.pack("<I", display), struct.pack("<i", priority),
            struct.pack("<I", acres), struct.pack("<I", 0), struct.pack("<d", lon), struct.pack("<d", lat),
            struct.pack("<I", 0), struct.pack("<I", 0)]
    tail = b"".join(struct.pack("<I", 0) + v for v in nums)
    if defect == "meta-short":
        tail = tail[:20]
    return body + tail


def minfo_text(lake, county, state, code, card_name, line2="Lake chart"):
    lines = ["%s,%s,%s" % (lake, county, state), line2, code, "", "", card_name]
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def lakelist_text(lakes):
    """lakes: (name, county, lat, lon, width, height, acres, flags)."""
    out = ["Name\tCounty\tLat\tLon\tWidth\tHeight\tAcres\tFlags"]
    for name, county, lat, lon, w, h, acres, flags in lakes:
        out.append("%s\t%s\t%.6f\t%.6f\t%d\t%d\t%d\t%s" % (name, county, lat, lon, w, h, acres, flags))
    return ("\r\n".join(out) + "\r\n").encode("latin-1")


# ---------------------------------------------------------------- layer charts

CHART_CENTRE = (49.66154, 9.01387)  # the base writer's centre, E 501000 N 5501000 zone 32


def is_depth_code(q):
    return q[0] >= 254 and not (q[1] == 255 and q[2] == 255)


def is_no_depth(q):
    return tuple(q[:3]) in ((0xF0, 0xF0, 0x00), (0xFB, 0x80, 0x00))


def chart_colour(q, symbols):
    """Finished chart colours (blue, green, red, reserved; blue below 254):
    lighter water where shallow, dark contours, the rest as it is."""
    if not is_depth_code(q):
        return q
    deepest = max([max(p) for p in symbols.values()] + [1])
    first, second = symbols.get((q[2] | q[1] << 8) - 0x8000, (0, 0))
    if second == 0:
        return (110, 60, 20, 0)
    t = min(first / float(deepest), 1.0)
    return (int(240 - 50 * t), int(215 - 115 * t), int(170 - 140 * t), 0)


def aerial_colour(q, symbols):
    """An aerial picture's colours: green land, one dark water, no contours."""
    if q[0] >= 254 and q[1] == 255 and q[2] == 255:
        return (30, 45, 35, 0)
    if is_depth_code(q) or is_no_depth(q):
        return (95, 85, 35, 0)
    return (55, 120, 75, 0)


# Charts already written, by writer and colours: (folder, its files). Every
# lake of a chart-select card carries the same chart, and drawing one takes
# seconds, so the later ones are copied.
_charts_written = {}


def write_chart_copy(w, opts, chart_folder, recolour=None):
    """The base writer's chart in chart_folder (its own setup.bin and
    prefix), its tile colours through recolour when given."""
    import lakecard_tiles
    import lakecard_text
    key = (id(w), id(opts), recolour)
    if key in _charts_written:
        first, names = _charts_written[key]
        for name in names:
            with open(tool_args.written(os.path.join(first, name)), "rb") as f:
                put(os.path.join(chart_folder, name), f.read())
        return
    sub = copy.copy(w)
    sub.folder = chart_folder.rstrip("/") + "/"
    sub.facts = {}
    if recolour is not None:
        sub.recolour = recolour
    sub.write_base()
    lakecard_tiles.write(sub, opts)
    lakecard_text.write(sub, opts)
    names = tool_args.written_under(chart_folder)
    _charts_written[key] = (chart_folder, names)


def write_layer_chart(w, opts, folder, code):
    """The chart of a chart-select layer folder/shoalbk/, in its finished colours."""
    write_chart_copy(w, opts, os.path.join(folder, "shoalbk"),
                     aerial_colour if code.startswith("AER") else chart_colour)


# ---------------------------------------------------------------- folders

def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tool_args.replacing(path, "wb") as f:
        f.write(data)


def write_layer(folder, lake, code, group_lake_id, card_name="CHARTSEL", lat=49.0, lon=9.0, long_texts=False,
                defect=None, partial=False, version="V15", prefix=PREFIX, folder_name="shoalbk", chart=None):
    """One layer folder folder/shoalbk; returns its record facts. chart:
    (writer, opts) to put the writer's chart there first."""
    sb = os.path.join(folder, folder_name)
    if chart is not None:
        write_layer_chart(chart[0], chart[1], folder, code)
        prefix = chart[0].prefix
    county, state = "Main County", "HE"
    descriptor = "\0"  # one NUL: present but empty, so the reader looks the code up
    if long_texts:
        county = "C" * 40  # past the 31 a record keeps
        lake = lake + "X" * (LONG - len(lake) - len(county) - len(state) - 2)
        descriptor = "D" * LONG
    pre = ".." if defect == "prefix-bad" else prefix
    if defect != "setup-missing" and chart is None:
        put(os.path.join(sb, "setup.bin"), setup_bytes(pre, name=card_name))
    layer_id = "%s-%s" % (group_lake_id, code)
    put(os.path.join(sb, prefix + "mdata.bin"),
        mdata_bytes(lake, county, state, descriptor, code, version, layer_id, group_lake_id,
                    priority=PRIORITY.get(code, 9), lon=lon, lat=lat,
                    defect=defect if defect and defect.startswith("meta-") else None))
    info_lake = lake
    put(os.path.join(sb, prefix + "minfo.txt"),
        minfo_text(info_lake, county, state, code, card_name, line2="L" * LONG if long_texts else "Lake chart"))
    put(os.path.join(sb, "lakelist.txt"),
        lakelist_text([(lake[:60], county, lat, lon, 8000, 1000, 250, "VQ")]))
    if partial or defect == "partial-empty":
        put(os.path.join(sb, "partial.txt"), b"\r\n" if defect == "partial-empty" else (layer_id + "\r\n").encode())
    return {"lake": lake[:63], "code": code, "layer_id": layer_id[:63], "priority": PRIORITY.get(code, 9),
            "partial": bool(partial)}


def write_chartselect(root, count, layers, partial="", long_texts=False, defects=(), first_lake=0, chart=None):
    """count lake folders; returns the expected records, catalogue order."""
    records = []
    lat0, lon0 = CHART_CENTRE if chart is not None else (49.0, 9.0)
    for i in range(first_lake, first_lake + count):
        name = LAKE_FMT % i
        lake_dir = os.path.join(root, name)
        gid = "G%05d" % i
        lat, lon = lat0 + i * 0.01, lon0 + i * 0.01
        d = next((x for x in defects if x in DEFECTS), None) if i == 0 else None
        own = write_layer(lake_dir, name, "2D", gid, lat=lat, lon=lon, long_texts=long_texts, defect=d,
                          partial=partial == "2D", chart=chart)
        lake_recs = [own]
        for code in layers:
            lake_recs.append(write_layer(os.path.join(lake_dir, code), name, code, gid, lat=lat, lon=lon,
                                         long_texts=long_texts, partial=partial == code, chart=chart))
        own_first = [lake_recs[0]] + sorted(lake_recs[1:], key=lambda r: r["priority"])
        records.extend(r for r in own_first if not r["partial"])
    return records


def write_second_card(root):
    """A card sharing Lake000: 2D and BT repeat, AER2010 is new; Lake900 is its own."""
    lake_dir = os.path.join(root, LAKE_FMT % 0)
    write_layer(lake_dir, LAKE_FMT % 0, "2D", "G00000", version="V20")
    write_layer(os.path.join(lake_dir, "BT"), LAKE_FMT % 0, "BT", "G00000", version="V20")
    write_layer(os.path.join(lake_dir, "AER2010"), LAKE_FMT % 0, "AER2010", "G00000")
    write_layer(os.path.join(root, "Lake900"), "Lake900", "2D", "G00900", lat=49.5, lon=9.5)


def write_whole(w, kind, layers, long_texts=False, opts=None):
    """The base writer's card-root Shoalbk/ as a whole card of that kind."""
    sb = w.folder
    name = w.name
    line2 = "SATIMAGE" if kind == "aerial" else "Lake chart"
    card_line = ("N" * LONG) if long_texts else name
    put(os.path.join(sb, w.prefix + "minfo.txt"), minfo_text(name, "County", "ST", "2D", card_line, line2))
    put(os.path.join(sb, "lakelist.txt"),
        lakelist_text([("Test Lake", "County", 49.66154, 9.01387, 8000, 1000, 250, "VQ"),
                       ("Small Pond", "County", 49.70, 8.94, 0, 0, 10, "")]))
    if kind == "plus":
        aer = os.path.join(w.outdir, "aer", "Shoalbk")
        if getattr(opts, "layer_charts", False):
            write_chart_copy(w, opts, aer)
        else:
            put(os.path.join(aer, "setup.bin"), setup_bytes(w.prefix, name=name))
    if kind == "shoreline":
        put(os.path.join(sb, w.prefix + "dwvgrddef.bin"), b"\0" * 4)
        for code in layers:
            put(os.path.join(w.outdir, code, "shoalbk", "setup.bin"), setup_bytes(w.prefix, name=name))


def write(w, opts):
    layers = [c for c in getattr(opts, "layers", "").split(",") if c]
    long_texts = getattr(opts, "long_texts", False)
    facts = {}
    if getattr(opts, "whole", ""):
        write_whole(w, opts.whole, layers, long_texts, opts)
        facts["whole"] = opts.whole
    if getattr(opts, "lakes", 0) > 0:
        # A chart-select card has no card-root layer: the slot would read as a whole card.
        tool_args.remove(w.folder)
        chart = (w, opts) if getattr(opts, "layer_charts", False) else None
        facts["records"] = write_chartselect(w.outdir, opts.lakes, layers, getattr(opts, "partial", ""),
                                             long_texts, w.defects, chart=chart)
    if getattr(opts, "second_card", ""):
        write_second_card(opts.second_card)
        facts["second_card"] = opts.second_card
    if facts:
        w.facts["catalog"] = facts
