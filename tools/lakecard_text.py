"""Texts, labels and symbols of a lake card, a module of tools/lakecard.py.

    add_arguments(parser)   --no-text (none of the files below), --fonts-only
    write(writer, opts)     writes the files into the writer's card folder
    DEFECTS                 broken variants, asked for with --defect NAME

Files (card folder "Shoalbk/", map prefix P):
  fonts.txt, font12.fnt ... font18.fnt   font list and glyph files
  P ctextA.bin, P ctextX.bin   contour labels and their subfile bounds
  P pnts.bin                   navaids 7 and 8 and the chart text "Dock"
  P lnames.bin, P cities.bin   lake names (a strong one and a weak one
                               overlapping it) and a city
  P <id>S.bin                  the shield "12", one file per grid
  P text.bin, P objlst.txt     object texts and navaid descriptions
  P 7.bmp, P 8.bmp, sh12a.bmp  navaid and shield pictures (8-bit BMP, white
                               is transparent)

Every cell file is keyed on the finest grid of the card. Positions are
whole-metre offsets from CENTRE, the point where the four cells of the
default finest grid meet (E 501000, N 5501000), so the items spread over all
four cells and the reader's item-position rule gives them back exactly. The
tables below are what the library's tests compare with.

Glyphs: the glyph of a character at font size S is S // 2 rows high and
glyph_width(S, code) wide; every pixel is ink (byte 0) except in the space
(no ink) and in 'L' (ink in its left column and bottom row only, to show
which stored row is the bottom one). The fallback glyph (code 200, drawn for
every code outside 32..127) is 2 pixels wide.

With --scenic the glyphs are real letters and digits from the dot font FONT
(scaled per size), and the labels, buoys, chart texts, lake and town names
are laid on the writer's ScenicLake (write_scenic below).
"""
import os
import struct

FONT_SIZES = (12, 14, 16, 18)        # 12 is the size of the contour labels
FALLBACK_CODE = 200
FALLBACK_WIDTH = 2
LABEL_SIZE = 12

# Every position below is an offset in metres from CENTRE, the corner where
# the four cells of the finest default grid meet (E 501000, N 5501000), so
# the items spread over all four cells.
CENTRE = (1000, 1000)                    # from the label grid's south-west corner

# Contour labels: (dx, dy, text, angle in tenths of a degree, exempt). Each
# character is one TextRec at the label's point; an exempt label ends in
# '!' (a digit after the mark would clear it).
CONTOUR_LABELS = [
    (-60, -40, "10", 0, False),
    (-20, -40, "10", 0, False),        # within the same-depth distance of the first
    (-60, 40, "10", 0, True),          # the same, but exempt
    (60, 60, "12", 1000, False),       # turned by 100 degrees: flipped
    (60, -60, "0", 0, False),          # depth 0: never drawn
]

# Point records: (dx, dy, symbol number, text flag, name, text number).
POINTS = [
    (-100, 100, 7, 0, "", 0),              # navaid, described in objlst.txt
    (100, -100, 8, 2, "", 1),              # navaid with its text in text.bin, in the
                                           # cell walked before navaid 7's
    (0, -150, 0, 1, "Dock", 0),            # chart text, under the strong lake name
]
OBJECT_TEXTS = {1: "Private dock, 4 ft", 2: "Unused text"}
OBJECT_LIST = "|7,Green buoy\r|8,Red buoy\r"
# With --long-object-texts: navaid 8's text and navaid 7's description are 87
# characters each, one more than a row of the information list keeps.
LONG_OBJECT_TEXT = ("Private dock, 4 ft, fuel and water; " * 3)[:87]
LONG_DESCRIPTION = ("Green buoy, lit at night, moored in 12 ft; " * 3)[:87]

# Names: (dx, dy, population, kind (1 city, 2 lake), code, name), written in
# decreasing population within a cell, as the reader expects.
LAKE_NAMES = [
    (100, -300, 5000, 2, "01", "Test Lake"),
    (110, -300, 10, 2, "02", "Small Pond"),
]
CITY_NAMES = [
    (-400, 600, 200, 1, "00", "Townsville"),
]
# Shields: (dx, dy, shield number, text); one file per grid holds them all.
SHIELDS = [
    (80, 170, 12, "12"),                   # "12": two characters -> sh12a.bmp
]

NAVAID_INK = (0, 128, 0)                   # the navaid pictures' colour (r, g, b)
SHIELD_INK = (200, 0, 200)

DEFECTS = {
    "font-list-missing": "no fonts.txt",
    "font-list-empty": "fonts.txt of 0 bytes",
    "font-line-invalid": "a fonts.txt line for size 14 without a file name",
    "font-name-long": "a fonts.txt file name of 200 characters for size 14",
    "font-name-dotdot": "a fonts.txt file name for size 14 climbing out with ..",
    "font-name-absolute": "a fonts.txt file name for size 14 starting with /",
    "font-dup14": "a second fonts.txt line for size 14 naming a missing file",
    "glyph-l-large": "the size-14 glyph file's L larger than the data present",
    "glyph-l-small": "the size-14 glyph file's L smaller than 4 + 16 n",
    "glyph-size-huge": "a size-14 glyph 300 pixels wide",
    "glyph-outside": "a size-14 glyph whose pixels run past the pixel block",
    "glyph-no-fallback": "glyph files without the fallback glyph",
    "glyph-missing-16": "fonts.txt names a size-16 glyph file that is not there",
    "name-long": "lake name records whose name length is 32767",
    "symbol-bmp-missing": "no picture for navaid 7",
    "cells-next-back": "point file whose index names a next cell at 0",
    "cells-length-huge": "point records whose length runs past the end of the file",
    "ctext-trailer-bad": "contour-label file whose trailer claims 65 entries per index block",
}


def add_arguments(parser):
    parser.add_argument("--no-text", action="store_true",
                        help="no fonts, labels, names, symbols or object texts")
    parser.add_argument("--fonts-only", action="store_true",
                        help="the font list and glyph files, none of the labels, names or symbols")
    parser.add_argument("--long-object-texts", action="store_true",
                        help="navaid 8's object text and navaid 7's description of 87 characters")


# ---------------------------------------------------------------- glyphs

def glyph_width(size, code):
    if code == FALLBACK_CODE:
        return FALLBACK_WIDTH
    if code == 32:
        return 2
    if 48 <= code <= 57:
        return size // 4
    return size // 4 + 1


def glyph_height(size):
    return size // 2


def glyph_pixels(size, code):
    """Rows of the glyph, bottom row first; 0 is ink, 1 background."""
    w, h = glyph_width(size, code), glyph_height(size)
    out = bytearray()
    for r in range(h):
        for c in range(w):
            if code == 32:
                ink = False
            elif code == ord("L"):
                ink = c == 0 or r == 0
            else:
                ink = True
            out.append(0 if ink else 1)
    return bytes(out)


def glyph_file(size, defects=()):
    codes = list(range(32, 128))
    if "glyph-no-fallback" not in defects:
        codes.append(FALLBACK_CODE)
    n = len(codes)
    table_end = 8 + 16 * n
    records, pixels = [], bytearray()
    for code in codes:
        records.append([code, table_end + len(pixels), glyph_width(size, code), glyph_height(size)])
        pixels += glyph_pixels(size, code)
    mine = size == 14
    if mine and "glyph-size-huge" in defects:
        records[ord("W") - 32][2] = 300
    if mine and "glyph-outside" in defects:
        records[ord("Z") - 32][1] = table_end + len(pixels) - 2
    body = struct.pack("<i", n) + b"".join(struct.pack("<4i", *r) for r in records) + bytes(pixels)
    length = len(body)
    if mine and "glyph-l-large" in defects:
        length += 100
    if mine and "glyph-l-small" in defects:
        length = 4 + 16 * n - 16
    return struct.pack("<i", length) + body


def font_list(defects=()):
    lines = []
    for size in FONT_SIZES:
        name = "font%d.fnt" % size
        if size == 14:
            if "font-line-invalid" in defects:
                lines.append("14 ,\n")
                continue
            if "font-name-long" in defects:
                name = "f" * 196 + ".fnt"
            if "font-name-dotdot" in defects:
                name = "../Shoalbk/font14.fnt"
            if "font-name-absolute" in defects:
                name = "/etc/font14.fnt"
        if size == 16 and "glyph-missing-16" in defects:
            name = "nofont16.fnt"
        # Both spellings the format allows: blanks round the comma, and a CR.
        lines.append(("%d ,%s\n" if size % 4 else "%d , %s\r\n") % (size, name))
        if size == 14 and "font-dup14" in defects:
            lines.append("14 ,missing14.fnt\n")
    return "".join(lines).encode("ascii")


def write_fonts(w):
    d = w.defects
    if "font-list-empty" in d:
        w.put("fonts.txt", b"", prefixed=False)
    elif "font-list-missing" not in d:
        w.put("fonts.txt", font_list(d), prefixed=False)
    for size in FONT_SIZES:
        w.put("font%d.fnt" % size, glyph_file(size, d), prefixed=False)


# ---------------------------------------------------------------- cell files

def cell_file(records, grid_id, beyond, per_block=4, next_back=False, length_huge=False, run=2):
    """A gridded cell file: leaf runs, an index tree and the 20-byte trailer.

    records: {key: payload bytes}. Each run holds up to `run` records and ends
    with a negative length; each index block holds `per_block` entries and
    one more whose key is the first key beyond the block (`beyond` after the
    last block) and whose offset is -1."""
    keys = sorted(records)
    out = bytearray()
    entries = []
    for i in range(0, len(keys), run):
        group = keys[i:i + run]
        entries.append((group[0], len(out)))
        for k in group:
            payload = records[k]
            length = len(payload) + (0x10000 if length_huge else 0)
            out += struct.pack("<ii", k, length) + payload
        out += struct.pack("<ii", -1, -1)
    levels = 0
    while True:
        levels += 1
        blocks = [entries[i:i + per_block] for i in range(0, len(entries), per_block)] or [[]]
        upper = []
        for b, block in enumerate(blocks):
            upper.append((block[0][0] if block else 0, len(out)))
            after = blocks[b + 1][0][0] if b + 1 < len(blocks) else beyond
            if next_back:
                after = 0
            rows = list(block) + [(after, -1)]
            rows += [(0x7FFFFFFF, -1)] * (per_block + 1 - len(rows))
            for key, loc in rows:
                out += struct.pack("<ii", key, loc)
        if len(upper) == 1:
            root = upper[0][1]
            break
        entries = upper
    out += struct.pack("<5i", grid_id, per_block, levels, root, 0)
    return bytes(out)


def usable(grid):
    return grid.cell_w > 0 and grid.cell_h > 0 and grid.cols > 0 and grid.rows > 0


def world(grid, dx, dy):
    """World point of an offset from CENTRE of the label grid."""
    return grid.xmn + CENTRE[0] + dx, grid.ymn + CENTRE[1] + dy


def cell_of(grid, x, y):
    col = (x - grid.xmn) // grid.cell_w
    row = (y - grid.ymn) // grid.cell_h
    return row * grid.cols + col, grid.xmn + col * grid.cell_w, grid.ymn + row * grid.cell_h


def tenths_of_mille(v, v0, extent):
    """The offset the reader turns back into v: it takes (o / 10) * extent /
    1000, so whole metres come back exactly when extent divides 1000 m."""
    return int(round((v - v0) * 10000.0 / extent))


def text_rec(start, ch, xo, yo, size, angle):
    return struct.pack("<hBBhhhh", start, ord(ch), 0, xo, yo, size, angle)


def point_rec(text_no, symbol, flag, xo, yo, name):
    raw = name.encode("latin-1")[:64]
    return struct.pack("<ihhhh", text_no, symbol, flag, xo, yo) + raw.ljust(64, b"\0")


def name_rec(pop, kind, length, xo, yo, code, name):
    raw = name.encode("latin-1")[:68]
    return (struct.pack("<ihhhh", pop, kind, length, xo, yo) + code.encode("ascii")[:2].ljust(2, b"0")
            + b"\0\0" + raw.ljust(68, b"\0"))


def by_cell(grid, anchor, items, build):
    """{cell key: payload}: build(item, x offset, y offset from the south,
    y offset from the north) for each item, in item order within a cell."""
    cells = {}
    for item in items:
        x, y = world(anchor, item[0], item[1])
        key, cx, cy = cell_of(grid, x, y)
        xo = tenths_of_mille(x, cx, grid.cell_w)
        yo = tenths_of_mille(y, cy, grid.cell_h)
        cells.setdefault(key, bytearray()).extend(build(item, xo, yo, 10000 - yo))
    return {k: bytes(v) for k, v in cells.items()}


def contour_cells(grid):
    def build(label, xo, yo, from_north):
        _, _, text, angle, exempt = label
        chars = text + ("!" if exempt else "")
        return b"".join(text_rec(0 if i == 0 else 1, ch, xo, from_north, LABEL_SIZE, angle)
                        for i, ch in enumerate(chars))
    return by_cell(grid, grid, CONTOUR_LABELS, build)


def point_cells(grid):
    return by_cell(grid, grid, POINTS, lambda p, xo, yo, _: point_rec(p[5], p[2], p[3], xo, yo, p[4]))


def shield_cells(grid, anchor):
    return by_cell(grid, anchor, SHIELDS, lambda s, xo, yo, _: point_rec(0, -s[2], 0, xo, yo, s[3]))


def name_cells(grid, names, long_length=False):
    def build(n, xo, yo, _):
        _, _, pop, kind, code, name = n
        return name_rec(pop, kind, 32767 if long_length else len(name), xo, yo, code, name)
    return by_cell(grid, grid, sorted(names, key=lambda n: -n[2]), build)


def text_file(texts):
    return cell_file({k: v.encode("latin-1") for k, v in texts.items()}, 0, beyond=max(texts) + 1)


# ---------------------------------------------------------------- pictures

def picture(bmp8, width, height, ink):
    """A block of `ink` inside a one-pixel white (transparent) border."""
    rows = [[1 if 0 < r < height - 1 and 0 < c < width - 1 else 0 for c in range(width)]
            for r in range(height)]
    return bmp8(width, height, rows, [(255, 255, 255, 0), (ink[2], ink[1], ink[0], 0)])


# ---------------------------------------------------------------- the card

def write(w, opts):
    if getattr(opts, "no_text", False):
        return
    if getattr(w, "scenic", False):
        write_scenic(w, opts)
        return
    import lakecard
    d = w.defects
    write_fonts(w)
    if getattr(opts, "fonts_only", False):
        return
    grid = w.levels[-1]
    if not usable(grid):
        return  # a broken grid of the base writer: no cells to key the files on
    beyond = grid.cols * grid.rows

    ctext = cell_file(contour_cells(grid), grid.grid_id, beyond)
    if "ctext-trailer-bad" in d:
        ctext = ctext[:-16] + struct.pack("<i", 65) + ctext[-12:]
    w.put("ctextA.bin", ctext)
    w.put("ctextX.bin", struct.pack("<4i", grid.xmn, grid.ymn, grid.xmx, grid.ymx))
    w.put("pnts.bin", cell_file(point_cells(grid), grid.grid_id, beyond,
                                next_back="cells-next-back" in d, length_huge="cells-length-huge" in d))
    w.put("lnames.bin", cell_file(name_cells(grid, LAKE_NAMES, "name-long" in d), grid.grid_id, beyond))
    w.put("cities.bin", cell_file(name_cells(grid, CITY_NAMES), grid.grid_id, beyond))
    for g in filter(usable, w.levels):
        w.put("%dS.bin" % g.grid_id, cell_file(shield_cells(g, grid), g.grid_id, g.cols * g.rows))
    long_texts = getattr(opts, "long_object_texts", False)
    w.put("text.bin", text_file({**OBJECT_TEXTS, 1: LONG_OBJECT_TEXT} if long_texts else OBJECT_TEXTS))
    w.put("objlst.txt", ("|7,%s\r|8,Red buoy\r" % LONG_DESCRIPTION if long_texts else OBJECT_LIST).encode("ascii"))
    if "symbol-bmp-missing" not in d:
        w.put("7.bmp", picture(lakecard.bmp8, 8, 8, NAVAID_INK))
    w.put("8.bmp", picture(lakecard.bmp8, 6, 10, NAVAID_INK))
    w.put("sh12a.bmp", picture(lakecard.bmp8, 16, 10, SHIELD_INK), prefixed=False)
    w.facts["text"] = {
        "centre": list(world(grid, 0, 0)),
        "font_sizes": list(FONT_SIZES),
        "label_grid": grid.grid_id,
    }


# ---------------------------------------------------------------- the scenic card

# A 5 x 7 dot font ('#' ink), rows top first; nine rows reach below the
# base line. Glyphs keep their own widths and get one blank column after.
FONT = {
    " ": "...", "!": "#/#/#/#/#/./#", '"': "#.#/#.#", "#": ".#.#./.#.#./#####/.#.#./#####/.#.#./.#.#.",
    "$": "..#../.####/#.#../.###./..#.#/####./..#..", "%": "##.../##..#/...#./..#../.#.../#..##/...##",
    "&": ".##../#..#./#.#../.#.../#.#.#/#..#./.##.#", "'": "#/#", "(": "..#/.#./#../#../#../.#./..#",
    ")": "#../.#./..#/..#/..#/.#./#..", "*": "...../..#../#.#.#/.###./#.#.#/..#..",
    "+": "...../..#../..#../#####/..#../..#..", ",": "../../../../../##/.#/#.", "-": "...../...../...../#####",
    ".": "../../../../../##/##", "/": "....#/....#/...#./..#../.#.../#..../#....",
    "0": ".###./#...#/#..##/#.#.#/##..#/#...#/.###.", "1": "..#../.##../..#../..#../..#../..#../.###.",
    "2": ".###./#...#/....#/...#./..#../.#.../#####", "3": "#####/...#./..#../...#./....#/#...#/.###.",
    "4": "...#./..##./.#.#./#..#./#####/...#./...#.", "5": "#####/#..../####./....#/....#/#...#/.###.",
    "6": "..##./.#.../#..../####./#...#/#...#/.###.", "7": "#####/....#/...#./..#../.#.../.#.../.#...",
    "8": ".###./#...#/#...#/.###./#...#/#...#/.###.", "9": ".###./#...#/#...#/.####/....#/...#./.##..",
    ":": "../##/##/../##/##", ";": "../##/##/../##/##/.#/#.", "<": "...#/..#./.#../#.../.#../..#./...#",
    "=": "...../...../#####/...../#####", ">": "#.../.#../..#./...#/..#./.#../#...",
    "?": ".###./#...#/....#/...#./..#../...../..#..", "@": ".###./#...#/#.###/#.#.#/#.###/#..../.####",
    "A": ".###./#...#/#...#/#####/#...#/#...#/#...#", "B": "####./#...#/#...#/####./#...#/#...#/####.",
    "C": ".###./#...#/#..../#..../#..../#...#/.###.", "D": "###../#..#./#...#/#...#/#...#/#..#./###..",
    "E": "#####/#..../#..../####./#..../#..../#####", "F": "#####/#..../#..../####./#..../#..../#....",
    "G": ".###./#...#/#..../#.###/#...#/#...#/.####", "H": "#...#/#...#/#...#/#####/#...#/#...#/#...#",
    "I": "###/.#./.#./.#./.#./.#./###", "J": "..###/...#./...#./...#./...#./#..#./.##..",
    "K": "#...#/#..#./#.#../##.../#.#../#..#./#...#", "L": "#..../#..../#..../#..../#..../#..../#####",
    "M": "#...#/##.##/#.#.#/#.#.#/#...#/#...#/#...#", "N": "#...#/#...#/##..#/#.#.#/#..##/#...#/#...#",
    "O": ".###./#...#/#...#/#...#/#...#/#...#/.###.", "P": "####./#...#/#...#/####./#..../#..../#....",
    "Q": ".###./#...#/#...#/#...#/#.#.#/#..#./.##.#", "R": "####./#...#/#...#/####./#.#../#..#./#...#",
    "S": ".####/#..../#..../.###./....#/....#/####.", "T": "#####/..#../..#../..#../..#../..#../..#..",
    "U": "#...#/#...#/#...#/#...#/#...#/#...#/.###.", "V": "#...#/#...#/#...#/#...#/#...#/.#.#./..#..",
    "W": "#...#/#...#/#...#/#.#.#/#.#.#/#.#.#/.#.#.", "X": "#...#/#...#/.#.#./..#../.#.#./#...#/#...#",
    "Y": "#...#/#...#/.#.#./..#../..#../..#../..#..", "Z": "#####/....#/...#./..#../.#.../#..../#####",
    "[": "###/#../#../#../#../#../###", "\\": "#..../#..../.#.../..#../...#./....#/....#",
    "]": "###/..#/..#/..#/..#/..#/###", "^": "..#../.#.#./#...#", "_": "...../...../...../...../...../...../#####",
    "`": "#./.#", "a": "...../...../.###./....#/.####/#...#/.####",
    "b": "#..../#..../#.##./##..#/#...#/#...#/####.", "c": "...../...../.###./#..../#..../#...#/.###.",
    "d": "....#/....#/.##.#/#..##/#...#/#...#/.####", "e": "...../...../.###./#...#/#####/#..../.###.",
    "f": "..##./.#..#/.#.../###../.#.../.#.../.#...",
    "g": "...../...../.####/#...#/#...#/#...#/.####/....#/.###.",
    "h": "#..../#..../#.##./##..#/#...#/#...#/#...#", "i": ".#./.../##./.#./.#./.#./###",
    "j": "...#/..../..##/...#/...#/...#/...#/#..#/.##.", "k": "#.../#.../#..#/#.#./##../#.#./#..#",
    "l": "##./.#./.#./.#./.#./.#./###", "m": "...../...../##.#./#.#.#/#.#.#/#.#.#/#.#.#",
    "n": "...../...../#.##./##..#/#...#/#...#/#...#", "o": "...../...../.###./#...#/#...#/#...#/.###.",
    "p": "...../...../####./#...#/#...#/#...#/####./#..../#....",
    "q": "...../...../.####/#...#/#...#/#...#/.####/....#/....#",
    "r": "...../...../#.##./##..#/#..../#..../#....", "s": "...../...../.###./#..../.###./....#/####.",
    "t": ".#.../.#.../###../.#.../.#.../.#..#/..##.", "u": "...../...../#...#/#...#/#...#/#..##/.##.#",
    "v": "...../...../#...#/#...#/#...#/.#.#./..#..", "w": "...../...../#...#/#...#/#.#.#/#.#.#/.#.#.",
    "x": "...../...../#...#/.#.#./..#../.#.#./#...#",
    "y": "...../...../#...#/#...#/#...#/#...#/.####/....#/.###.",
    "z": "...../...../#####/...#./..#../.#.../#####", "{": "..#/.#./.#./#../.#./.#./..#",
    "|": "#/#/#/#/#/#/#", "}": "#../.#./.#./..#/.#./.#./#..", "~": "...../...../.#.../#.#.#/...#.",
}
FONT_BOX = "####/#..#/#..#/#..#/#..#/#..#/####"  # for codes without a glyph
FONT_ROWS = 9


def dots(code):
    """Dot rows of a character, top first, FONT_ROWS high, with its blank
    column after."""
    art = FONT.get(chr(code), FONT_BOX) if 32 <= code < 127 else FONT_BOX
    rows = [[ch == "#" for ch in r] for r in art.split("/")]
    w = max(len(r) for r in rows)
    rows = [r + [False] * (w + 1 - len(r)) for r in rows]
    return rows + [[False] * (w + 1)] * (FONT_ROWS - len(rows))


def scaled(rows, size):
    """Dots at a font size: 12 one pixel a dot and bold (the depth labels
    cross their contour lines), 14 and 16 two pixels a dot with the
    diagonals smoothed, 18 that and bold."""
    if size >= 14:
        h, w = len(rows), len(rows[0])
        at = lambda r, c: rows[r][c] if 0 <= r < h and 0 <= c < w else False  # noqa: E731
        out = [[False] * (2 * w) for _ in range(2 * h)]
        for r in range(h):
            for c in range(w):
                p, a, b, cl, d = rows[r][c], at(r - 1, c), at(r, c + 1), at(r, c - 1), at(r + 1, c)
                q = [p, p, p, p]
                if not p:  # fill the inner corners of diagonal strokes
                    q = [cl and a, a and b, cl and d, b and d]
                out[2 * r][2 * c], out[2 * r][2 * c + 1] = q[0], q[1]
                out[2 * r + 1][2 * c], out[2 * r + 1][2 * c + 1] = q[2], q[3]
        rows = out
    if size in (12, 18):
        rows = [[v or (c > 0 and r[c - 1]) for c, v in enumerate(r)] + [False] for r in rows]
    return rows


def scenic_glyph_file(size):
    codes = list(range(32, 128)) + [FALLBACK_CODE]
    n = len(codes)
    table_end = 8 + 16 * n
    records, pixels = [], bytearray()
    for code in codes:
        rows = scaled(dots(code), size)
        records.append((code, table_end + len(pixels), len(rows[0]), len(rows)))
        for r in reversed(rows):  # bottom row first
            pixels += bytes(0 if v else 1 for v in r)
    body = struct.pack("<i", n) + b"".join(struct.pack("<4i", *r) for r in records) + bytes(pixels)
    return struct.pack("<i", len(body)) + body


# Offsets in metres from the lake's centre (lakecard.SCENIC_CENTRE).
SCENIC_POINTS = [  # (dx, dy, symbol, text flag, name, text number)
    (760, -60, 7, 0, "", 0),         # green buoy north of the island
    (1150, -330, 8, 2, "", 1),       # red buoy south-east of it
    (-350, 560, 0, 1, "Boat Ramp", 0),
    (-1850, -560, 0, 1, "Swim Area", 0),
]
SCENIC_LAKES = [(0, -100, 5000, 2, "01", "Clearwater Lake"), (-6450, 4100, 300, 2, "02", "Mill Pond")]
SCENIC_TOWNS = [(-900, 1500, 4200, 1, "00", "Millbrook"), (3900, -1400, 900, 1, "00", "Eastfield")]
SCENIC_OBJECT_TEXTS = {1: "Red buoy, keep to port"}
SCENIC_LABEL_SPACING = 450  # metres between candidate labels of one depth


def buoy(bmp8, red):
    """A 12 x 14 buoy picture: a can (green) or a cone (red) outlined dark
    on a dark stem; white is transparent."""
    def body(r, c):
        return 4 <= r <= 12 and (abs(c - 5.5) <= (12 - r) * 0.55 if red else 2 <= c <= 9)
    rows = []
    for r in range(14):  # bottom first
        row = []
        for c in range(12):
            edge = any(body(rr, cc) for rr, cc in ((r, c - 1), (r, c + 1), (r - 1, c), (r + 1, c)))
            stem = r < 4 and 4 <= c <= 7
            row.append(2 if body(r, c) else 1 if edge or stem else 0)
        rows.append(row)
    ink = (30, 30, 200, 0) if red else (30, 150, 30, 0)
    return bmp8(12, 14, rows, [(255, 255, 255, 0), (40, 40, 40, 0), ink])


def contour_labels(lake):
    """(dx, dy, text, angle) of depth labels on the main lake's contours:
    points where a band edge crosses a 25 m lattice, one every
    SCENIC_LABEL_SPACING metres at most, turned along the contour."""
    import math
    out = []
    bx0, by0, bx1, by1 = lake.WATER_BOXES[0]
    step = 25
    for depth, level in zip(lake.bounds[1:], lake.levels[1:]):
        taken = []
        for y in range(by0, by1, 5 * step):
            prev = None
            for x in range(bx0, min(bx1, lake.NO_DEPTH_EAST - 100), step):
                f = lake.field(x, y)
                if prev is not None and (prev - level) * (f - level) < 0:
                    px = x - step * (f - level) / (f - prev)
                    if all(abs(px - tx) + abs(y - ty) >= SCENIC_LABEL_SPACING for tx, ty in taken):
                        taken.append((px, y))
                prev = f
        for px, py in taken:
            gx = lake.field(px + 1, py) - lake.field(px - 1, py)
            gy = lake.field(px, py + 1) - lake.field(px, py - 1)
            angle = int(round(math.degrees(math.atan2(gy, gx)) + 90)) % 360
            out.append((int(round(px)), py, str(depth), angle * 10))
    return out


def write_scenic(w, opts):
    import lakecard
    w.put("fonts.txt", "".join("%d ,font%d.fnt\n" % (s, s) for s in FONT_SIZES).encode("ascii"),
          prefixed=False)
    for size in FONT_SIZES:
        w.put("font%d.fnt" % size, scenic_glyph_file(size), prefixed=False)
    if getattr(opts, "fonts_only", False):
        return
    lake = lakecard.ScenicLake(w.metric)
    grid = w.levels[-1]
    beyond = grid.cols * grid.rows
    cx, cy = lakecard.SCENIC_CENTRE
    # Offsets from the lake's centre, as the cell helpers take them from the grid's.
    anchor = lakecard.Level(grid.grid_id, cx - CENTRE[0], cy - CENTRE[1], 0, 0, 1, 1, 1, 1, 1)
    labels = contour_labels(lake)

    def label(item, xo, yo, from_north):
        return b"".join(text_rec(0 if i == 0 else 1, ch, xo, from_north, LABEL_SIZE, item[3])
                        for i, ch in enumerate(item[2]))
    # Several records a run, as on a real card: the walk has to find the
    # records behind an empty cell's place in its run.
    w.put("ctextA.bin", cell_file(by_cell(grid, anchor, labels, label), grid.grid_id, beyond, run=4))
    w.put("ctextX.bin", struct.pack("<4i", grid.xmn, grid.ymn, grid.xmx, grid.ymx))
    points = by_cell(grid, anchor, SCENIC_POINTS, lambda p, xo, yo, _: point_rec(p[5], p[2], p[3], xo, yo, p[4]))
    w.put("pnts.bin", cell_file(points, grid.grid_id, beyond, run=4))

    def names(items):
        def build(n, xo, yo, _):
            return name_rec(n[2], n[3], len(n[5]), xo, yo, n[4], n[5])
        return cell_file(by_cell(grid, anchor, sorted(items, key=lambda n: -n[2]), build), grid.grid_id,
                         beyond, run=4)
    w.put("lnames.bin", names(SCENIC_LAKES))
    w.put("cities.bin", names(SCENIC_TOWNS))
    w.put("text.bin", cell_file({k: v.encode("latin-1") for k, v in SCENIC_OBJECT_TEXTS.items()}, 0,
                                beyond=max(SCENIC_OBJECT_TEXTS) + 1, run=4))
    w.put("objlst.txt", OBJECT_LIST.encode("ascii"))
    w.put("7.bmp", buoy(lakecard.bmp8, red=False))
    w.put("8.bmp", buoy(lakecard.bmp8, red=True))
    w.facts["text"] = {"scenic": True, "font_sizes": list(FONT_SIZES), "label_grid": grid.grid_id,
                       "contour_labels": len(labels)}
