#!/usr/bin/env python3
"""The dictionary, features and presentation of a test base-map file set.

Used by tools/zuzwriter.py: add_arguments(parser) adds the content and broken
flags below, add_data(writer, opts) writes the blocks through
ZuzWriter.add_chain_block and returns the catalog the tile writer places its
objects with:

    catalog["land"]       = {"feature": id, "definition": index, ...}
    catalog["water"], catalog["contour"], catalog["road"], catalog["buoy"],
    catalog["sounding"], catalog["highobject"], catalog["override"] (and catalog["spot"] with --info-spot)
    catalog["themes"]     theme names written, catalog["theme_names"] all eight
    catalog["dictionary"] string -> index, catalog["strings"] in index order
    catalog["feature_count"], catalog["definition_count"]
    catalog["colors"], catalog["text_definitions"], catalog["icons"]: name -> index

Layouts: dictionary {Uuid, Count, Flags, Language, Reserved, Int32 offsets x
(Count + 1), strings}; feature table {VectorSourceIndex, AttributeOffset} per
feature id; feature values: per feature its values packed in attribute order;
feature definitions: 32-byte head {HeaderSize, AttributesSize, NameIndex,
AttributionIndex, Priority, FeatureType, Point, Line, Area indices} and 8-byte
attributes {NameIndex, Flags, ValueSize, Reserved}; presentation per theme a
colour table (768), a texture map (769, icon table and an RGBA PNG) and text
definitions (776, or 770 with --old-text-definitions), then point (771), line
(772), area (773) definitions and vector options (774). Python 3 standard
library only.
"""
import struct
import zlib

from tool_args import number

# A value stored as a 32-bit signed field.
WHOLE32 = number(-0x80000000, 0x7FFFFFFF)

DICTIONARY = 3
FEATURE_TABLE = 513
FEATURE_VALUES = 514
FEATURE_DEFINITIONS = 515
COLOR_TABLE = 768
TEXTURE_MAP = 769
TEXT_DEFINITIONS_OLD = 770
POINT_DEFINITIONS = 771
LINE_DEFINITIONS = 772
AREA_DEFINITIONS = 773
VECTOR_OPTIONS = 774
TEXT_DEFINITIONS = 776

# Attribute flags: value type in the low four bits, usage above.
STRING, INT32, INT64, SINGLE, DOUBLE = 1, 2, 3, 4, 5
COLOR, POINT, LINE, AREA, TEXT = 0x0102, 0x0202, 0x0302, 0x0402, 0x0502
DEPTH, HEIGHT, DESCRIPTION, TEXT_LABEL, NAME = 0x0604, 0x0704, 0x0B01, 0x0C01, 0x0D01
VALUE_FORMAT = {STRING: "<i", INT32: "<i", INT64: "<q", SINGLE: "<f", DOUBLE: "<d"}

ICON_SIZES = ("Large-Icons", "Small-Icons")
TEXT_SIZES = ("Large-Text", "Small-Text")
PALETTES = ("Night", "Day")
THEME_NAMES = ["%s_%s_%s" % (i, t, p) for i in ICON_SIZES for t in TEXT_SIZES for p in PALETTES]
DEFAULT_THEMES = ["Small-Icons_Small-Text_Day", "Small-Icons_Small-Text_Night"]

# Colour-table entries by role; 33 is the tile background, 37 the background where no tile is.
COLORS = {
    "land": 0, "land_outline": 1, "water": 2, "contour": 3, "contour_casing": 4, "road": 5,
    "road_casing": 6, "text": 7, "text_outline": 8, "label_box": 9, "sounding_text": 10,
    "override_area": 11, "override_line": 12, "object": 13, "tile_background": 33, "no_tile": 37,
}
DAY = {
    "land": 0xF0E0A0, "land_outline": 0x806040, "water": 0x80C0F0, "contour": 0x0000FF,
    "contour_casing": 0xFFFFFF, "road": 0xFF0000, "road_casing": 0x000000, "text": 0x101010,
    "text_outline": 0xFFFFFF, "label_box": 0xFFFFC0, "sounding_text": 0x404040,
    "override_area": 0x00FF00, "override_line": 0xFF00FF, "object": 0x808000,
    "tile_background": 0xC0E0FF, "no_tile": 0xE0E0E0,
}
COLOR_COUNT = 40

# Text definitions by role: (font Large-Text, font Small-Text, ColorIndex, BackgroundColorIndex,
# OutlineColorIndex, OutlineThickness, Background, Padding, Transparency, TextType, Justification,
# UpperCase, HorizontalOffset, VerticalOffset, MinLevel).
TEXTS = [
    ("point", 21, 10, "text", "label_box", "text_outline", 1, 1, 2, 0, 0, 0, 0, 8, -4, 0),
    ("contour", 19, 8, "contour", -1, "text_outline", 1, 0, 0, 0, 1, 1, 0, 0, 0, 0),
    ("road", 17, 6, "text", -1, "text_outline", 2, 0, 0, 0, 2, 1, 1, 0, 0, 0),
    ("area", 23, 12, "text", -1, -1, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0),
    ("sounding", 14, 4, "sounding_text", -1, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0),
    ("high", 20, 2, "text", "label_box", -1, 0, 1, 1, 128, 0, 2, 0, -3, 5, 20),
]
TEXT_INDEX = {t[0]: i for i, t in enumerate(TEXTS)}

# Icons: name, RGBA colour; each icon is a solid square with its top row white.
ICONS = [("buoy", (255, 0, 0, 255)), ("high", (0, 160, 0, 255)), ("plain", (0, 0, 255, 255)),
         ("half", (255, 255, 0, 128))]
ICON_INDEX = {n: i for i, (n, _) in enumerate(ICONS)}

# Point definitions: TextIndex, IconIndex, Flags (bit 4 links label and icon).
POINTS = [("buoy", "point", "buoy", 0x10), ("high", "high", "high", 0), ("sounding", "sounding", None, 0),
          ("plain", None, "plain", 0)]
# Line definitions: TextIndex, ColorIndex, Thickness, BackgroundColorIndex, BackgroundThickness.
LINES = [("land_outline", None, "land_outline", 1, None, 0), ("contour", "contour", "contour", 1, "contour_casing", 3),
         ("road", "road", "road", 3, "road_casing", 5), ("override", None, "override_line", 2, None, 0)]
# Area definitions: TextIndex, ColorIndex.
AREAS = [("land", "area", "land"), ("water", "area", "water"), ("override", None, "override_area")]

BROKEN_DATA = {
    "dictionary-index-past-count": "the buoy's name value is the dictionary's Count",
    "dictionary-end-before-start": "the buoy name's end offset lies before its start",
    "dictionary-count-huge": "Count far beyond the dictionary block",
    "short-feature-table": "the feature table one record short (the last feature id lies past it)",
    "vector-source-past-definitions": "the buoy's VectorSourceIndex is the definition count",
    "definitions-past-block": "the last definition's AttributesSize runs past the block",
    "attributes-size-odd": "the buoy's AttributesSize is 4 more than its attributes (4 pad bytes follow)",
    "value-size-zero": "the buoy's Int32 attribute has ValueSize 0",
    "value-size-large": "the buoy's double attribute has ValueSize 16",
    "value-record-past-block": "the buoy's AttributeOffset lies beyond the feature values",
    "no-feature-values": "no feature-values block",
    "no-feature-definitions": "no feature-definitions block",
    "no-dictionary": "no dictionary block",
    "text-definition-size": "TextDefinitionSize N in the text definitions",
    "text-header-size": "HeaderSize N in the text definitions",
    "line-header-size": "HeaderSize N in the line definitions",
    "icon-count-huge": "IconCount far beyond the texture map block",
    "icon-rect-outside": "the last icon's rectangle reaches past the PNG's right edge",
    "icon-rect-huge": "the last icon 0x40000000 pixels wide and high",
    "png-rgb": "the texture-map PNG in RGB without alpha",
    "png-16bit": "the texture-map PNG with 16 bits per channel",
    "png-damaged": "the texture-map PNG with damaged image data",
    "png-truncated": "the texture-map PNG cut to half (its read would run past the block)",
    "font-index": "font index N in text definition 0",
    "vector-options-header-size": "HeaderSize N in the vector options",
    "no-text-definitions": "no text-definition blocks",
    "no-texture-maps": "no texture-map blocks",
}


def add_arguments(parser):
    g = parser.add_argument_group("dictionary, features and presentation")
    g.add_argument("--all-themes", action="store_true", help="presentation blocks for all eight themes")
    g.add_argument("--old-text-definitions", action="store_true",
                   help="text definitions in the earlier layout (kind 770)")
    g.add_argument("--old-vector-options", action="store_true", help="vector options of 8 bytes (old form)")
    g.add_argument("--line-definition-size", type=WHOLE32, default=20,
                   help="DefinitionSize of the line definitions; entries padded to it (default 20)")
    g.add_argument("--dictionary-language", type=number(0, 0xFFFF), default=1,
                   help="Language of the dictionary (0 to 65535, default 1)")
    g.add_argument("--extra-dictionary", type=number(0, 0xFFFF), metavar="LANGUAGE",
                   help="a second dictionary of LANGUAGE after the first, its strings upper-cased")
    b = parser.add_argument_group("broken dictionary, features and presentation (one flag each)")
    for flag, text in BROKEN_DATA.items():
        if flag in ("text-definition-size", "text-header-size", "line-header-size", "font-index",
                    "vector-options-header-size"):
            b.add_argument("--" + flag, type=WHOLE32, metavar="N", help=text)
        else:
            b.add_argument("--" + flag, action="store_true", help=text)
    b.add_argument("--broken-theme", choices=("all", "night"), default="all",
                   help="presentation breakages hit every theme or only the Night ones (default all)")


# --- PNG ---

def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_bytes(width, height, pixel, color_type=6, bit_depth=8):
    """A PNG of width x height; pixel(x, y) gives (r, g, b, a) with y from the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            r, g, b, a = pixel(x, y)
            channels = (r, g, b, a) if color_type == 6 else (r, g, b)
            for c in channels:
                rows += bytes([c]) if bit_depth == 8 else struct.pack(">H", c * 257)
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", zlib.compress(bytes(rows)))
            + _chunk(b"IEND", b""))


def atlas(edge):
    """The icons side by side, each edge x edge, solid with a white top row; and their table."""
    width, height = edge * len(ICONS), edge

    def pixel(x, y):
        if y == 0:
            return (255, 255, 255, 255)
        return ICONS[x // edge][1]

    table = [(i * edge, 0, edge, edge, -edge / 2.0, -edge / 2.0) for i in range(len(ICONS))]
    return width, height, pixel, table


# --- dictionary ---

class Strings:
    def __init__(self):
        self.items, self.index = [], {}

    def add(self, s):
        if s not in self.index:
            self.index[s] = len(self.items)
            self.items.append(s)
        return self.index[s]


def dictionary_payload(strings, language, count=None, bad_end=None):
    enc = [s.encode("latin-1") for s in strings]
    offs, at = [], 0
    for e in enc:
        offs.append(at)
        at += len(e)
    offs.append(at)
    if bad_end is not None:
        # Entry bad_end ends before it starts.
        offs[bad_end + 1] = max(0, offs[bad_end] - 1) if offs[bad_end] > 0 else 0
        offs[bad_end] = offs[bad_end + 1] + 3
    head = bytes(range(16)) + struct.pack("<iHHQ", len(enc) if count is None else count, 0, language, 0)
    return head + struct.pack("<%di" % len(offs), *offs) + b"".join(enc)


# --- features ---

# The spot objects' texts (--info-spot): each "title: text" wider than 384 pixels.
SPOT_TEXTS = [("Name", NAME, "Crowded spot object with a name long enough to wrap on the screen"),
              ("Description", DESCRIPTION, "One of thirty objects standing within a few metres of each other, "
                                           "every one with three attributes"),
              ("Label", TEXT_LABEL, "Spot label that is also too long for a single row of the list")]


def _features(S):
    """Definitions: key -> (name, FeatureType, point, line, area, [(attr name, flags, value)])."""
    return [
        ("land", "Land", 0, None, "land_outline", "land",
         [("Label", TEXT_LABEL, "Isle"), ("Name", NAME, "Long Isle")]),
        ("water", "Water", 2, None, None, "water",
         [("Label", TEXT_LABEL, "Inner Lake"), ("Depth", DEPTH, 5.0)]),
        ("contour", "DepthContour", 3, None, "contour", None,
         [("Depth", DEPTH, 10.0), ("Name", NAME, "Ten metre line")]),
        ("road", "Road", 0, None, "road", None, [("Label", TEXT_LABEL, "Main Road")]),
        ("buoy", "Buoy", 0, "buoy", None, None, [
            ("Name", NAME, "Buoy 7"), ("Description", DESCRIPTION, "Red can buoy"),
            ("Label", TEXT_LABEL, "B7"), ("Count", INT32, -42), ("Serial", INT64, (1 << 40) + 5),
            ("Ratio", SINGLE, 0.1), ("Precise", DOUBLE, 0.1), ("Note", STRING, "   "),
            ("Height", HEIGHT, 12.5)]),
        ("sounding", "Sounding", 1, "sounding", None, None, [("Depth", DEPTH, 3.5)]),
        ("highobject", "Tower", 0, "high", None, None, [("Name", NAME, "Radio Tower")]),
        ("override", "Marked", 0, "buoy", "land_outline", "land", [
            ("Colour", COLOR, 0x00FF00), ("Point", POINT, "plain"), ("Line", LINE, "override"),
            ("Area", AREA, "override"), ("Text", TEXT, "high"), ("Depth", DEPTH, 1.0), ("Depth2", DEPTH, 2.0),
            ("Label", TEXT_LABEL, "Marked")]),
    ]


def _value_bytes(S, flags, value):
    t = flags & 0xF
    if flags == POINT:
        value = [p[0] for p in POINTS].index(value)
    elif flags == LINE:
        value = [l[0] for l in LINES].index(value)
    elif flags == AREA:
        value = [a[0] for a in AREAS].index(value)
    elif flags == TEXT:
        value = TEXT_INDEX[value]
    elif t == STRING:
        value = S.add(value)
    return struct.pack(VALUE_FORMAT[t], value)


def _write_features(writer, opts, S, catalog):
    defs = _features(S)
    if getattr(opts, "info_spot", False):
        defs.append(("spot", "Spot", 0, "buoy", None, None, SPOT_TEXTS))
    point_index = {p[0]: i for i, p in enumerate(POINTS)}
    line_index = {l[0]: i for i, l in enumerate(LINES)}
    area_index = {a[0]: i for i, a in enumerate(AREAS)}
    definitions, table, values = b"", b"", b""
    for index, (key, name, ftype, point, line, area, attrs) in enumerate(defs):
        attr_bytes, record = b"", b""
        for aname, flags, value in attrs:
            vb = _value_bytes(S, flags, value)
            size = len(vb)
            if key == "buoy" and opts.value_size_zero and flags == INT32:
                size = 0
            if key == "buoy" and opts.value_size_large and flags == DOUBLE:
                size, vb = 16, vb + bytes(8)
            attr_bytes += struct.pack("<IHBB", S.add(aname), flags, size, 0)
            record += vb
        if key == "buoy" and opts.dictionary_index_past_count:
            # The name value (first in the record) names an entry past the table.
            record = struct.pack("<i", -1) + record[4:]  # fixed up once the count is known
        attributes_size = len(attr_bytes)
        pad = b""
        if key == "buoy" and opts.attributes_size_odd:
            attributes_size += 4
            pad = bytes(4)
        if index == len(defs) - 1 and opts.definitions_past_block:
            attributes_size += 64
        head = struct.pack("<HHIIfiiii", 32, attributes_size, S.add(name), S.add(name + " data"), 1.0, ftype,
                           point_index[point] if point else -1, line_index[line] if line else -1,
                           area_index[area] if area else -1)
        definitions += head + attr_bytes + pad
        vector_source = len(defs) if (key == "buoy" and opts.vector_source_past_definitions) else index
        feature_id = len(table) // 8
        table += struct.pack("<II", vector_source, len(values))
        catalog[key] = {
            "feature": feature_id, "definition": index, "name": name, "feature_type": ftype,
            "point": point_index[point] if point else -1, "line": line_index[line] if line else -1,
            "area": area_index[area] if area else -1, "attributes": [(a, f) for a, f, _ in attrs],
            "values": {a: v for a, _, v in attrs}, "value_offset": len(values),
        }
        values += record
    if opts.value_record_past_block:
        buoy = catalog["buoy"]["feature"]
        table = table[:8 * buoy] + struct.pack("<II", catalog["buoy"]["definition"], len(values) + 100) + \
            table[8 * buoy + 8:]
    catalog["feature_count"] = len(table) // 8
    catalog["definition_count"] = len(defs)
    if opts.short_feature_table:
        table = table[:-8]
    return table, values, definitions


def _fix_name_past_count(values, catalog, count):
    at = catalog["buoy"]["value_offset"]
    return values[:at] + struct.pack("<i", count) + values[at + 4:]


# --- presentation ---

def _night(rgb):
    # Night keeps the hue at a quarter of the brightness.
    return (rgb >> 2) & 0x3F3F3F


def color_table(theme_index, night):
    colors = [0x808080 + i for i in range(COLOR_COUNT)]
    for role, entry in COLORS.items():
        colors[entry] = DAY[role]
    if night:
        colors = [_night(c) for c in colors]
    return struct.pack("<I%dI" % len(colors), theme_index, *colors)


def _color(role):
    return COLORS[role] if isinstance(role, str) else role


def text_definitions(theme_index, large_text, opts, broken):
    size = 24
    head_size = 12
    defs = b""
    for i, t in enumerate(TEXTS):
        (_, font_large, font_small, color, background, outline, outline_thickness, box, padding,
         transparency, text_type, justification, upper, hoff, voff, min_level) = t
        font = font_large if large_text else font_small
        if i == 0 and broken and opts.font_index is not None:
            font = opts.font_index
        defs += struct.pack("<ihhhhBBBBBBBBbbbb", font, _color(color), _color(background), _color("text"),
                            _color(outline), outline_thickness, box, padding, 1, transparency, text_type,
                            justification, upper, hoff, voff, min_level, 0)
    if broken and opts.text_definition_size is not None:
        size = opts.text_definition_size
    if broken and opts.text_header_size is not None:
        head_size = opts.text_header_size
    return struct.pack("<iIi", head_size, theme_index, size) + defs


def texture_map(theme_index, large_icons, opts, broken):
    edge = 12 if large_icons else 8
    width, height, pixel, table = atlas(edge)
    color_type, depth = 6, 8
    if broken and opts.png_rgb:
        color_type = 2
    if broken and opts.png_16bit:
        depth = 16
    png = png_bytes(width, height, pixel, color_type, depth)
    if broken and opts.png_damaged:
        # Garbage in place of the compressed image data; the CRC is kept right
        # so the damage is found by the inflater.
        start = png.index(b"IDAT") + 4
        length = struct.unpack(">I", png[start - 8:start - 4])[0]
        body = bytes([0xFF]) * length
        png = png[:start - 8] + _chunk(b"IDAT", body) + png[start + length + 4:]
    if broken and opts.png_truncated:
        png = png[:len(png) // 2]
    table = list(table)
    if broken and opts.icon_rect_outside:
        x, y, w, h, dx, dy = table[-1]
        table[-1] = (x + 2, y, w, h, dx, dy)
    if broken and opts.icon_rect_huge:
        x, y, w, h, dx, dy = table[-1]
        table[-1] = (x, y, 0x40000000, 0x40000000, dx, dy)
    count = len(table)
    if broken and opts.icon_count_huge:
        count = 0x10000000
    body = struct.pack("<Ii", theme_index, count)
    for entry in table:
        body += struct.pack("<iiiiff", *entry)
    return body + png


def point_definitions():
    body = struct.pack("<ii", 0, 12)
    for _, text, icon, flags in POINTS:
        body += struct.pack("<iii", TEXT_INDEX[text] if text else -1, ICON_INDEX[icon] if icon else -1, flags)
    return body


def line_definitions(opts):
    size = max(20, opts.line_definition_size)
    head = 8 if opts.line_header_size is None else opts.line_header_size
    body = struct.pack("<ii", head, opts.line_definition_size)
    for _, text, color, thickness, background, background_thickness in LINES:
        entry = struct.pack("<iiiii", TEXT_INDEX[text] if text else -1, _color(color), thickness,
                            _color(background) if background else -1, background_thickness)
        body += entry + bytes(size - 20)
    return body


def area_definitions():
    body = struct.pack("<ii", 0, 8)
    for _, text, color in AREAS:
        body += struct.pack("<ii", TEXT_INDEX[text] if text else -1, _color(color))
    return body


def vector_options(opts, query_theme):
    head = 8 if opts.vector_options_header_size is None else opts.vector_options_header_size
    if opts.old_vector_options:
        return struct.pack("<iiii", head, 8, COLORS["tile_background"], 4)
    return struct.pack("<iiiiIi", head, 16, COLORS["tile_background"], 4, query_theme, TEXT_INDEX["sounding"])


# --- the whole ---

def add_data(writer, opts):
    S = Strings()
    catalog = {}
    header_texts = {"BuildNumberIndex": S.add("BUILD-123"), "EngineeringRevIndex": S.add("ENG-A"),
                    "PartNameIndex": S.add("PART-NAME")}
    theme_index = {name: S.add(name) for name in THEME_NAMES}
    table, values, definitions = _write_features(writer, opts, S, catalog)
    if opts.dictionary_index_past_count:
        values = _fix_name_past_count(values, catalog, len(S.items))

    writer.header.update(header_texts)
    writer.header.update({"SoftwareVersionMajor": 1, "SoftwareVersionMinor": 2, "SoftwareVersionBuild": 3,
                          "SoftwareVersionRevision": 4, "BuildNumber": 123000, "PartNumberMinor": 7,
                          "PartNumberMajor": 2021})

    if not opts.no_dictionary:
        count = 0x1000000 if opts.dictionary_count_huge else None
        bad = S.index["Buoy 7"] if opts.dictionary_end_before_start else None
        writer.add_chain_block("dictionary", DICTIONARY,
                               dictionary_payload(S.items, opts.dictionary_language, count, bad))
        if opts.extra_dictionary is not None:
            writer.add_chain_block("dictionary", DICTIONARY,
                                   dictionary_payload([s.upper() for s in S.items], opts.extra_dictionary))
    writer.add_chain_block("feature", FEATURE_TABLE, table)
    if not opts.no_feature_values:
        writer.add_chain_block("feature", FEATURE_VALUES, values)
    if not opts.no_feature_definitions:
        writer.add_chain_block("feature", FEATURE_DEFINITIONS, definitions, compressed=True)

    themes = THEME_NAMES if opts.all_themes else DEFAULT_THEMES
    text_kind = TEXT_DEFINITIONS_OLD if opts.old_text_definitions else TEXT_DEFINITIONS
    for n, name in enumerate(themes):
        large_icons, large_text, night = name.startswith("Large-Icons"), "_Large-Text_" in name, name.endswith(
            "_Night")
        broken = opts.broken_theme == "all" or night
        idx = theme_index[name]
        # Compression alternates so each kind is met both ways.
        writer.add_chain_block("presentation", COLOR_TABLE, color_table(idx, night), compressed=night)
        if not (opts.no_texture_maps and broken):
            writer.add_chain_block("presentation", TEXTURE_MAP, texture_map(idx, large_icons, opts, broken),
                                   compressed=(n % 2 == 0))
        if not (opts.no_text_definitions and broken):
            writer.add_chain_block("presentation", text_kind, text_definitions(idx, large_text, opts, broken),
                                   compressed=not night)
    writer.add_chain_block("presentation", POINT_DEFINITIONS, point_definitions(), compressed=True)
    writer.add_chain_block("presentation", LINE_DEFINITIONS, line_definitions(opts))
    writer.add_chain_block("presentation", AREA_DEFINITIONS, area_definitions(), compressed=True)
    writer.add_chain_block("presentation", VECTOR_OPTIONS, vector_options(opts, theme_index[themes[0]]))

    catalog.update({
        "strings": list(S.items), "dictionary": dict(S.index), "themes": list(themes),
        "theme_names": list(THEME_NAMES), "theme_index": {t: theme_index[t] for t in THEME_NAMES},
        "colors": dict(COLORS), "text_definitions": dict(TEXT_INDEX), "icons": dict(ICON_INDEX),
        "point_definitions": {p[0]: i for i, p in enumerate(POINTS)},
        "line_definitions": {l[0]: i for i, l in enumerate(LINES)},
        "area_definitions": {a[0]: i for i, a in enumerate(AREAS)},
    })
    return catalog
