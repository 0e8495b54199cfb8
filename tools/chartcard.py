#!/usr/bin/env python3
"""Writes a small vector chart card folder for tests, with its expected facts.

    chartcard.py OUTDIR [--tables DIR] [--maps N | --choice] [--internal NAME]
                 [--internal-root DIR] [--dense N] [--defect NAME ...]
                 [--damage PERCENT [--damage-seed N]]
                 [--port-services [--psg]] [--presentation] [--search] [--objtext]

Lays out OUTDIR/TESTCARD (empty: gives the card its name) and
OUTDIR/RUDIRARA/CHARTS/TESTCARD.NV2, back-patching every address once the
whole file is placed, and writes OUTDIR/RUDIRARA/CHARTS/TESTCARD.json with
what a reader should find: the top-level chain, maps, layers, features with
their decoded attributes and coordinate runs, languages and texts, and the
defects asked for. --damage overwrites that share of the file's bytes, at
offsets a generator seeded with --damage-seed picks, each with another
value; the facts list them ("damage").

The facts (JSON): "chain" the top-level records; "maps" with their header
fields (resolutions as stored, in card units), "count_layers_run" (type-18
records before the first group), "layers" (code, limits in tenths, unit,
masks per S-57 type, "feature_count" = what an unfiltered walk returns) and
their "features" (kind, record address, S-57 row and acronym, zoom range,
decoded attributes in list order, points in Mercator metres, boxes, sounding
values, and coordinate runs as absolute card-unit points with their hidden
and bit-31 flags; one entry per entry of a multiple record, group boxes,
deleted and unknown records listed but marked); "languages" with their
blocks and texts; "coordinate_forms" the step codes used; "defects" where
each defect asked for lies. With --dense the extra features are counted but
not listed.

With --choice the card holds the maps a view choice has to sort out (facts
"choice": each map's role): map 0 the fine harbour map, map 1 a coarser map
round it, map 2 a fine map holding the harbour's east edge only in part,
map 3 a box across the date line, map 4 a box over the harbour whose
resolution is 0 (its layers are laid out as for resolution 4096).

The S-57 tables (object attribute lists, attribute storage letters and
divisors, value texts) are read from the same tab-separated files the engine
tables are generated from, so presence masks and value encodings agree.
Python 3 standard library only.
"""
import argparse
import json
import math
import os
import random
import struct
import sys

# Found beside this file also when it is imported as tools.chartcard.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_args  # noqa: E402

PRESENCE_MARK = 0x081273AB
END_OF_CHAIN = 0xFFFFFFFF

INTERNAL_NAMES = [
    "TST55F12.nv2", "TST56F12.nv2", "TST54F12.nv2", "TST52F64.nv2", "TST71F12.nv2",
    "PL022G64.nv2", "world.nv2", "AR-AL.nv2", "CENTRAL.nv2", "DE-TN.nv2", "IL-IN-OH.nv2",
    "ME-PA.nv2", "MI.nv2", "ND-SD.nv2", "NMN.nv2", "NM-TX.nv2", "NWEST.nv2", "SC-GA-FL.nv2",
    "SMN-IA.nv2", "WEST.nv2", "WI.nv2",
]

DEFECTS = {
    "link-self": "a top-level link record that points at itself",
    "link-back": "a top-level link record that points back at address 0",
    "length-wrap": "a top-level record whose address plus length wraps 32 bits to 0",
    "map-count-huge": "a map directory whose 4-byte length lists 0x1FFFFFFF maps",
    "res-zero": "map 0 with resolution 0 in x and y",
    "res-huge": "map 0 with resolution 70000 (coordinates are 16 bits)",
    "scaling-huge": "map 0 with resolution 131071: zoom powers up to 21, scaling 7",
    "extent-degenerate": "map 0 with right == left and top == bottom",
    "group-skip-back": "group skip/continuation addresses that point backwards",
    "mask-partial": "a layer record ending in the first 5 bytes of a 9-byte mask entry",
    "attr-len-huge": "a feature with a 4-byte attribute length of 70000",
    "run-unterminated": "a coordinate run at the end of the file without its 0x00 end",
    "languages-11": "a language directory of 11 entries",
    "text-past-end": "a text block whose last entry runs past the record end",
    "text-blocks-5001": "an English text chain of 5002 blocks",
    "attr-position-unknown": "every BOYLAT's mask marks a position past the type's attribute list, "
                             "its 2-byte value after the known ones",
    "attr-past-record": "map 0's harbour facility point with an attribute length 1 byte past its record's end",
    "text-fallback": "Greek and Cyrillic language slots (16-bit) whose text blocks lack numbers they cover, "
                     "which fall back to English",
}

# Attribute acronyms in code order (code = position, from 1).
ATTRIBUTE_ACRONYMS = """
BCNSHP BOYSHP BUISHP BURDEP CALSGN CAT_TS CATACH CATAIR CATBRG CATBUA CATCAM CATCAN CATCBL CATCHP
CATCOA CATCON CATCOV CATCRN CATCTR CATDAM CATDIS CATDOC CATDPG CATFIF CATFNC CATFOG CATFOR CATFRY
CATGAT CATHAF CATHLK CATICE CATINB CATLAM CATLIT CATLMK CATLND CATMFA CATMOR CATMPA CATNAV CATOBS
CATOFP CATOLB CATPIL CATPIP CATPLE CATPRA CATPYL CATQUA CATRAS CATREA CATROS CATRSC CATRTB CATRUN
CATSCF CATSEA CATSIL CATSIT CATSIW CATSLC CATSLO CATSPM CATTRK CATTSS CATVEG CATWAT CATWED CATWRK
CATZOC COLOUR COLPAT COMCHA CONDTN CONRAD CONVIS CSCALE CURVEL DATEND DATSTA DRVAL1 DRVAL2 DUNITS
ELEVAT ESTRNG EXCLIT EXPSOU FUNCTN HEIGHT HORACC HORCLR HORDAT HORLEN HORWID HUNITS ICEFAC INFORM
JRSDTN LIFCAP LITCHR LITVIS MARSYS MLTYLT NATCON NATION NATQUA NATSUR OBJNAM ORIENT PEREND PERSTA
PILDST POSACC PRODCT PUNITS QUASOU RADIUS RADWAL RESTRN RYRMGV SECTR1 SECTR2 SHIPAM SIGFRQ SIGGEN
SIGGRP SIGPER SIGSEQ SOUACC STATUS SURSTA SUREND TECSOU TOPSHP TRAFIC VALACM VALDCO VALLMA VALMAG
VALMXR VALNMR VALSOU VERACC VERCCL VERCLR VERCOP VERCSA VERDAT VERLEN WATLEV abrchr admnam admtyp
avrspd catbld catman catroa catrwy catstt cattrn cldend cldstr dspcnt fertyp frclas fropen grnend
grnmai grnstr istoll lftfnr lftlnr lfttpe lftzip lftzp4 negrst netcls posrst rdopen rdunit realen
rghfnr rghlnr rghtpe rghzip rghzp4 sourid spcrst spdlim uniqid wayfrm atrb1 atrb2 gpsacc gpsqty
gpssou navpur subcat yrsunk surnam zipcde brands catser catsub celnum cloday close1 close2 e_mail
faxnum frenum imgfil flpath ofsetx ofsety open_1 open_2 prclst refnam telnum websit strnam citynm
county stanam onstrn onstrd onstdr onstrt onstry onsnm2 onsnm3 onsnm4 onslng onslg2 onslg3 onslg4
onsexs onswtc onsuse rounit roalen onsnos onsohc onstuc onswid onslen onswft onsscc onsftc onsmin
onsltn onsfau onsrtn onstri catmrk
""".split()

# Object rows used by the card (row = S-57 type code of features and layer entries).
OBJECT_ROWS = {"BCNLAT": 7, "BOYLAT": 14, "COALNE": 29, "DEPARE": 41, "DEPCNT": 42, "HRBFAC": 65,
               "LIGHTS": 71, "LNDARE": 74, "SOUNDG": 136, "c_mast": 203}

# Used only when the table files are missing: enough for the writer's own tests.
FALLBACK_OBJECT_ATTRS = {
    "BCNLAT": "uniqid BCNSHP CATLAM COLOUR OBJNAM INFORM sourid atrb1 atrb2",
    "BOYLAT": "uniqid BOYSHP CATLAM COLOUR OBJNAM INFORM sourid atrb1 atrb2",
    "COALNE": "uniqid CATCOA OBJNAM INFORM sourid atrb1 atrb2",
    "DEPARE": "uniqid DRVAL1 DRVAL2 OBJNAM INFORM sourid atrb1 atrb2",
    "DEPCNT": "uniqid VALDCO INFORM sourid atrb1 atrb2",
    "HRBFAC": "uniqid CATHAF OBJNAM INFORM sourid atrb1 atrb2",
    "LIGHTS": "uniqid CATLIT COLOUR LITCHR LITVIS OBJNAM SECTR1 SECTR2 SIGGRP SIGPER VALNMR INFORM sourid atrb1 atrb2",
    "LNDARE": "uniqid CONDTN OBJNAM INFORM sourid atrb1 atrb2",
    "SOUNDG": "uniqid EXPSOU NATSUR QUASOU SOUACC STATUS TECSOU VERDAT INFORM sourid atrb1 atrb2",
    "c_mast": "",
}
FALLBACK_STORAGE = {  # acronym: (storage, unit1, unit2, divisor_or_text_index)
    "uniqid": ("P", 0, 0, 0), "BCNSHP": ("E", 0, 0, 0), "BOYSHP": ("E", 0, 0, 0),
    "CATLAM": ("E", 0, 0, 0), "COLOUR": ("L", 0, 0, 801), "OBJNAM": ("T", 0, 0, 0),
    "INFORM": ("T", 0, 0, 0), "sourid": ("A", 0, 0, 0), "atrb1": ("O", 0, 0, 0), "atrb2": ("O", 0, 0, 0),
    "CATCOA": ("E", 0, 0, 0), "DRVAL1": ("H", 2, 2, 10), "DRVAL2": ("H", 2, 2, 10),
    "VALDCO": ("J", 2, 2, 10), "CATHAF": ("L", 0, 0, 0), "CATLIT": ("L", 0, 0, 0),
    "LITCHR": ("E", 0, 0, 1134), "LITVIS": ("L", 0, 0, 0), "SECTR1": ("J", 0, 0, 100),
    "SECTR2": ("J", 0, 0, 100), "SIGGRP": ("A", 0, 0, 0), "SIGPER": ("J", 0, 0, 10),
    "VALNMR": ("J", 0, 0, 10), "CONDTN": ("E", 0, 0, 0), "EXPSOU": ("E", 0, 0, 0),
    "NATSUR": ("L", 0, 0, 0), "QUASOU": ("L", 0, 0, 0), "SOUACC": ("J", 2, 2, 10),
    "STATUS": ("L", 0, 0, 0), "TECSOU": ("L", 0, 0, 0), "VERDAT": ("E", 0, 0, 0),
}

# Reserved "not available" values by storage letter.
MISSING = {"A": 255, "S": 255, "L": 255, "B": 1, "T": 1, "G": 1, "E": 255, "H": 0x7FFF, "J": 0xFFFF,
           "K": 0xFFFFFFFF, "M": 0x7FFFFFFF, "I": 0x7FFFFFFF, "O": 0xFFFF, "P": 0xFFFFFFFF}

LAYER_NAMES = {37: "Depth", 38: "Depth", 61: "Land", 62: "Land", 88: "Navaids", 104: "Port",
               140: "Spot Sounding"}


# ---------------------------------------------------------------- S-57 tables

TABLE_FILES = ("s57_objects.tsv", "s57_attributes.tsv", "s57_texts.tsv")


class TableError(Exception):
    """A table file that cannot be read, named with its line."""


def read_tables(folder, prog):
    """The tables in folder, or None when one is missing or cannot be read (said on stderr, named). The
    built-in subset Tables falls back on is for callers that ask for it, not for a folder given."""
    try:
        for name in TABLE_FILES:
            if not os.path.isfile(os.path.join(folder, name)):
                raise TableError("no S-57 table file %s" % os.path.join(folder, name))
        return Tables(folder)
    except (TableError, OSError) as e:
        print("%s: %s" % (prog, tool_args.said(e) if isinstance(e, OSError) else e), file=sys.stderr)
        return None


class Tables:
    def __init__(self, folder):
        self.source = "builtin"
        self.attr_code = {a: i + 1 for i, a in enumerate(ATTRIBUTE_ACRONYMS)}
        self.attr_acronym = {c: a for a, c in self.attr_code.items()}
        self.storage = {}   # code: (letter, unit1, unit2, index_or_divisor)
        self.obj_attrs = {}  # row: [codes]
        self.obj_acronym = {}
        self.obj_layer = {}
        self.texts = {}
        files = [os.path.join(folder, n) for n in TABLE_FILES] if folder else []
        if files and all(os.path.exists(f) for f in files):
            self._load(*files)
            self.source = folder
        else:
            for name, row in OBJECT_ROWS.items():
                self.obj_acronym[row] = name
                self.obj_attrs[row] = [self.attr_code[a] for a in FALLBACK_OBJECT_ATTRS[name].split()]
            for a, v in FALLBACK_STORAGE.items():
                self.storage[self.attr_code[a]] = v
            self.texts = {801: "White", 802: "Black", 803: "Red", 1134: "Fixed", 1135: "Flashing"}

    def _rows(self, path):
        with tool_args.reading(path, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                self._at = "%s:%d" % (path, n)
                line = line.rstrip("\r\n")
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                yield line.split("\t")

    @staticmethod
    def _codes(text):
        return [int(t) for t in text.replace(",", " ").split() if t.isdigit() and t != "0"]

    def _load(self, objects, attributes, texts):
        self._at = objects
        try:
            self._read(objects, attributes, texts)
        except (ValueError, IndexError) as e:
            # UnicodeDecodeError is a ValueError too.
            raise TableError("%s: not a row of the S-57 tables (%s)" % (self._at, e))

    def _read(self, objects, attributes, texts):
        for f in self._rows(objects):
            row = int(f[0])
            self.obj_acronym[row] = f[1].strip()
            self.obj_layer[row] = int(f[4]) if len(f) > 4 and f[4].strip() else 0
            self.obj_attrs[row] = self._codes(f[5]) if len(f) > 5 else []
        for f in self._rows(attributes):
            code = int(f[0])
            acr = f[1].strip()
            if acr and acr != "-":
                self.attr_code[acr] = code
                self.attr_acronym[code] = acr
            num = [int(x) if x.strip() else 0 for x in f[3:6]] + [0, 0, 0]
            self.storage[code] = (f[2].strip() if len(f) > 2 else "", num[0], num[1], num[2])
        for f in self._rows(texts):
            self.texts[int(f[0])] = f[1] if len(f) > 1 else ""

    def row(self, acronym):
        for r, a in self.obj_acronym.items():
            if a == acronym:
                return r
        return OBJECT_ROWS[acronym]

    def position(self, row, code):
        lst = self.obj_attrs.get(row, [])
        return lst.index(code) if code in lst[:64] else -1


# ---------------------------------------------------------------- byte layout

class Body:
    """A record body or raw bytes under construction; addresses are patched later."""

    def __init__(self, width=2):
        self.b = bytearray()
        self.fix = []  # (offset, label, or-bits)
        self.width = width

    def u8(self, v): self.b += struct.pack("<B", v & 0xFF)
    def u16(self, v): self.b += struct.pack("<H", v & 0xFFFF)
    def s32(self, v): self.b += struct.pack("<i", v)
    def u32(self, v): self.b += struct.pack("<I", v & 0xFFFFFFFF)
    def raw(self, data): self.b += data

    def ref(self, label, bits=0):
        self.fix.append((len(self.b), label, bits))
        self.u32(0)

    def count(self, n):
        """A length or count field of the record's length width."""
        {1: self.u8, 2: self.u16, 4: self.u32}[self.width](n)

    def extend(self, other):
        base = len(self.b)
        self.b += other.b
        self.fix += [(base + o, l, bits) for o, l, bits in other.fix]


class Card:
    def __init__(self):
        self.buf = bytearray()
        self.labels = {}
        self.fix = []

    def here(self):
        return len(self.buf)

    def place(self, label):
        self.labels[label] = len(self.buf)
        return len(self.buf)

    def put(self, body, label=None):
        addr = self.place(label) if label else self.here()
        self.fix += [(addr + o, l, bits) for o, l, bits in body.fix]
        self.buf += body.b
        return addr

    def record(self, rtype, make, label=None, width=None, flags=0, valid=True, length=None):
        """Appends a record; make(width) builds the body, widths tried 1, 2, 4 unless given."""
        for w in ([width] if width else [1, 2, 4]):
            body = make(w) if callable(make) else make
            limit = {1: 0xFF, 2: 0xFFFF, 4: 0xFFFFFFFF}[w]
            if len(body.b) <= limit:
                break
        wbits = {1: 0, 2: 1, 4: 2}[w]
        head = Body()
        head.u16((0x8000 if valid else 0) | flags | (wbits << 6) | rtype)
        n = len(body.b) if length is None else length
        {1: head.u8, 2: head.u16, 4: head.u32}[w](n)
        addr = self.put(head, label)
        self.put(body)
        return {"type": rtype, "address": addr, "width": w, "length": n, "body": addr + len(head.b)}

    def end_record(self, label=None):
        b = Body()
        b.u32(END_OF_CHAIN)
        return self.record(0, b, label=label, width=1)

    def finish(self):
        for pos, label, bits in self.fix:
            addr = self.labels[label] if isinstance(label, str) else label
            struct.pack_into("<I", self.buf, pos, (addr | bits) & 0xFFFFFFFF)
        return bytes(self.buf)


# ---------------------------------------------------------------- coordinate runs

def nib(v):
    return v & 0xF


def encode_step(dx, dy, force=None):
    """Smallest code for a step; force picks a form ('abs' needs the target)."""
    small = lambda v: -7 <= v <= 7
    byte = lambda v: -128 <= v <= 127
    if force is None:
        if small(dx) and small(dy) and (dx or dy):
            force = "nibble"
        elif byte(dx) and -6 <= dy <= 7:
            force = "8N"
        elif small(dx) and byte(dy):
            force = "N8"
        elif byte(dx) and byte(dy):
            force = "89"
        else:
            force = "88"
    if force == "nibble":
        assert small(dx) and small(dy) and (dx or dy)
        return bytes([(nib(dx) << 4) | nib(dy)]), force
    if force == "8N":
        assert byte(dx) and -6 <= dy <= 7
        return bytes([0x80 | nib(dy), dx & 0xFF]), force
    if force == "N8":
        assert small(dx) and byte(dy)
        return bytes([(nib(dx) << 4) | 0x08, dy & 0xFF]), force
    if force == "89":
        assert byte(dx) and byte(dy)
        return bytes([0x89, dx & 0xFF, dy & 0xFF]), force
    raise ValueError(force)


def encode_run(points, forms=None, terminate=True):
    """points: absolute card units; forms: optional per-step form ('88' = absolute)."""
    x0, y0 = points[0]
    out = bytearray(struct.pack("<HH", x0, y0))
    used = []
    for i in range(1, len(points)):
        (px, py), (x, y) = points[i - 1], points[i]
        f = forms[i - 1] if forms else None
        if f == "88" or (f is None and not (-128 <= x - px <= 127 and -128 <= y - py <= 127)):
            out += bytes([0x88]) + struct.pack("<HH", x, y)
            used.append("88")
            continue
        code, form = encode_step(x - px, y - py, f)
        out += code
        used.append(form)
    if terminate:
        out.append(0)
        used.append("00")
    return bytes(out), used


def decode_run(data, pos):
    """Reference decoder: absolute points of the run at pos and the position after its 0x00."""
    def sn(v):
        return v - 16 if v >= 9 else v

    def sb(v):
        return v - 256 if v >= 128 else v
    x, y = struct.unpack_from("<HH", data, pos)
    pos += 4
    pts = [(x, y)]
    while True:
        c = data[pos]
        pos += 1
        if c == 0:
            return pts, pos
        if c == 0x88:
            x, y = struct.unpack_from("<HH", data, pos)
            pos += 4
        elif c == 0x89:
            x, y = x + sb(data[pos]), y + sb(data[pos + 1])
            pos += 2
        elif c >> 4 == 8:
            x, y = x + sb(data[pos]), y + sn(c & 0xF)
            pos += 1
        elif c & 0xF == 8:
            x, y = x + sn(c >> 4), y + sb(data[pos])
            pos += 1
        else:
            x, y = x + sn(c >> 4), y + sn(c & 0xF)
        pts.append((x, y))


# ---------------------------------------------------------------- card content

class Writer:
    def __init__(self, tables, defects=(), maps=1, dense=0, presentation=False, choice=False, world=None,
                 search=False, objtext=False):
        self.t = tables
        self.search = search
        self.objtext = objtext
        self.objtext_facts = None
        self.objtext_area_facts = None
        if objtext:
            self.EN_TEXTS = self.EN_TEXTS + self.OBJTEXT_EN_TEXTS
            self.IT_TEXTS = self.IT_TEXTS + self.OBJTEXT_IT_TEXTS
        self.search_facts = None
        self.choice = choice
        self.world = world is not None
        if world is not None:
            self.MAP_SHAPES = self.world_shapes([world] if isinstance(world[0], (int, float)) else world)
            maps = len(self.MAP_SHAPES)
        if choice:
            self.MAP_SHAPES = self.CHOICE_SHAPES
            maps = len(self.CHOICE_SHAPES)
        self.presentation = presentation
        if presentation:
            self.EN_TEXTS = self.EN_TEXTS + self.PRESENTATION_TEXTS
        self.defects = set(defects)
        self.nmaps = maps
        self.dense = dense
        self.card = Card()
        self.runs = []      # (label, bytes, forms)
        self.run_points = {}
        self.facts_defects = []
        self.forms_used = set()
        self.port_section = None  # a PortSection laid behind the port-services directory

    # ---- attributes

    def attr_bytes(self, row, values):
        """values: {acronym: value}; missing attributes of the mask get their reserved value."""
        lst = self.t.obj_attrs.get(row, [])
        b = Body()
        facts = []
        for code in lst[:64]:
            acr = self.t.attr_acronym.get(code, str(code))
            if acr not in values:
                continue
            letter, u1, u2, div = self.t.storage.get(code, ("", 0, 0, 0))
            v = values[acr]
            fact = {"acronym": acr, "code": code, "storage": letter}
            if v is None:
                raw = MISSING[letter]
                fact["missing"] = True
                if letter in "ASL":
                    b.u8(raw)
                elif letter in "E":
                    b.u8(raw)
                elif letter in "BTGHJNO":
                    b.u16(raw)
                else:
                    b.u32(raw)
            elif letter in "AS":
                data = v.encode("latin-1")
                b.u8(len(data))
                b.raw(data)
                fact["value"] = v
            elif letter == "L":
                b.u8(len(v))
                b.raw(bytes(v))
                fact["value"] = list(v)
                fact["texts"] = [self.enum_text(code, x) for x in v]
            elif letter == "E":
                b.u8(v)
                fact["value"] = v
                fact["text"] = self.enum_text(code, v)
            elif letter in "BTG":
                b.u16(v)
                fact["value"] = v
                if letter in "BT":
                    fact["text"] = dict(sum(self.EN_TEXTS, [])).get(v)
            elif letter in "HJKMINOP":
                d = div if div else 1
                stored = int(round(v * d)) if letter in "HJKM" else int(v) * d
                {"H": b.u16, "J": b.u16, "N": b.u16, "O": b.u16, "K": b.u32, "P": b.u32,
                 "M": b.s32, "I": b.s32}[letter](stored)
                fact["raw"] = stored
                fact["value"] = stored / d if letter in "HJKM" else int(stored / d)
            elif letter == "D":
                b.raw(v)
                fact["raw"] = list(v)
            else:
                raise ValueError("cannot store %s with storage %r" % (acr, letter))
            fact["position"] = lst.index(code)
            facts.append(fact)
        if self.unknown_position(row) is not None:
            b.u16(0xBEEF)
        return b, facts

    def unknown_position(self, row):
        """The position past the type's list that the attr-position-unknown variant marks, or None."""
        if "attr-position-unknown" not in self.defects or row != self.t.row("BOYLAT"):
            return None
        n = len(self.t.obj_attrs.get(row, []))
        return n if n < 64 else None

    def enum_text(self, code, value):
        idx = self.t.storage.get(code, ("", 0, 0, 0))[3]
        if not idx or value == 0:
            return None
        if value == 254:
            return self.t.texts.get(1, "Data not available")
        if value > 254:
            return self.t.texts.get(2, "Unknown")
        return self.t.texts.get(idx + value - 1)

    def mask(self, row, acronyms):
        m1 = m2 = 0
        positions = [self.t.position(row, self.t.attr_code[a]) for a in acronyms]
        if self.unknown_position(row) is not None:
            positions.append(self.unknown_position(row))
        for p in positions:
            if p < 0:
                continue
            if p < 32:
                m1 |= 1 << (31 - p)
            else:
                m2 |= 1 << (63 - p)
        return m1, m2

    # ---- runs

    def run(self, name, points, forms=None, terminate=True):
        label = "run:" + name
        if label not in self.run_points:
            data, used = encode_run(points, forms, terminate)
            self.forms_used.update(used)
            self.runs.append((label, data))
            self.run_points[label] = [list(p) for p in points]
        return label

    def ptrs(self, b, runs):
        """runs: [(name, hidden, continues)]; writes the count and the pointers."""
        b.count(len(runs))
        facts = []
        for name, hidden, cont in runs:
            label = "run:" + name
            bits = (0x40000000 if hidden else 0) | (0x80000000 if cont else 0)
            b.ref(label, bits)
            facts.append({"run": label, "hidden": hidden, "bit31": cont, "points": self.run_points[label]})
        return facts

    # ---- map content

    def build(self):
        c = self.card
        chain = []
        # Top-level chain: mark, languages, a link over the data, port services, maps, end.
        pres = Body()
        pres.u32(PRESENCE_MARK)
        pres.raw(b"TESTCARD" + bytes(118))
        chain.append(c.record(16, pres, width=2))
        chain.append(c.record(5, self.language_directory, width=2))
        if "text-fallback" in self.defects:
            self.defect("text-fallback", chain[-1]["address"], languages=["EL", "RU"])
        if "languages-11" in self.defects:
            self.defect("languages-11", chain[-1]["address"], count=11)
        if "length-wrap" in self.defects:
            b = Body()
            b.u32(0)
            addr = c.here()
            wrap = (1 << 32) - (addr + 6)
            chain.append(c.record(7, b, width=4, length=wrap))
            self.defect("length-wrap", addr, next_address=(addr + 6 + wrap) & 0xFFFFFFFF)
        link = Body()
        if "link-self" in self.defects:
            link.u32(c.here())
            self.defect("link-self", c.here())
        elif "link-back" in self.defects:
            link.u32(0)
            self.defect("link-back", c.here(), target=0)
        else:
            link.ref("top2")
        chain.append(c.record(0, link, width=1))

        maps = [self.map_content(i) for i in range(self.nmaps)]
        languages = self.texts()
        for label, data in self.runs:
            b = Body()
            b.raw(data)
            c.put(b, label)

        if self.port_section is not None:
            b = Body()
            b.raw(self.port_section.build())
            c.put(b, "portsvc")
        c.place("top2")
        ps = Body()
        if self.port_section is not None:
            ps.ref("portsvc")
        else:
            ps.u32(0x00001000)
        ps.u32(0x00002000)
        chain.append(c.record(6, ps, width=2))
        if "map-count-huge" in self.defects:
            mdir = Body()
            for i in range(self.nmaps):
                mdir.ref("map:%d" % i)
            rec = c.record(4, mdir, width=4, length=0x7FFFFFFC)
            self.defect("map-count-huge", rec["address"], count=0x7FFFFFFC // 4)
        else:
            mdir = Body()
            for i in range(self.nmaps):
                mdir.ref("map:%d" % i)
            rec = c.record(4, mdir, width=2)
        chain.append(rec)
        chain.append(c.end_record())
        if "run-unterminated" in self.defects:
            b = Body()
            b.raw(self.unterminated)
            addr = c.put(b, "run:unterminated")
            self.defect("run-unterminated", addr, file_end=c.here())
        data = c.finish()
        for m in maps:
            m["first_layer"] = c.labels[m["first_layer"]]
            for layer in m["layers"]:
                layer["first_feature"] = c.labels[layer["first_feature"]]
                for f in layer["features"]:
                    for key in ("runs", "second_runs"):
                        for r in f.get(key, []):
                            r["address"] = c.labels[r.pop("run")]
                    for e in f.get("relation", []):
                        if isinstance(e[1], str):
                            e[1] = c.labels[e[1]]
            for g in m["groups"]:
                g["continue"] = c.labels[g["continue"]] if isinstance(g["continue"], str) else g["continue"]
        for lang in languages:
            lang["first_block"] = c.labels[lang["first_block"]]
        facts = {
            "file": "TESTCARD.NV2",
            "size": len(data),
            "presence_mark": PRESENCE_MARK,
            "tables": self.t.source,
            "chain": [{"type": r["type"], "address": r["address"], "length": r["length"], "width": r["width"]}
                      for r in chain],
            "port_services": [c.labels["portsvc"] if self.port_section else 0x1000, 0x2000],
            "maps": maps,
            "languages": languages,
            "coordinate_forms": sorted(self.forms_used),
            "defects": self.facts_defects,
        }
        if self.search_facts:
            facts["search"] = self.search_facts
        if self.port_section is not None:
            facts["port_section"] = self.port_section.facts(c.labels["portsvc"])
        if self.objtext_facts:
            facts["objtext"] = self.objtext_facts
            facts["objtext_areas"] = self.objtext_area_facts
        return data, facts

    def defect(self, name, address, **more):
        d = {"name": name, "what": DEFECTS[name], "address": address}
        d.update(more)
        self.facts_defects.append(d)

    # ---- maps

    MAP_SHAPES = [
        # left, bottom, right, top, res x, res y, depth unit
        (1000000, 6000000, 1102400, 6102400, 4096, 4096, 0),
        (900000, 5900000, 1309600, 6309600, 1024, 1024, 0),
        (1050000, 6050000, 1062800, 6062800, 16384, 16384, 1),
        (20000000, -1000000, -19900000, -900000, 2048, 1024, 0),
    ]

    # For the view choice; the last entry is the map's role.
    CHOICE_SHAPES = [
        (1000000, 6000000, 1102400, 6102400, 4096, 4096, 0, "fine"),
        (900000, 5900000, 1309600, 6309600, 1024, 1024, 0, "coarse"),
        (1095000, 6050000, 1107800, 6062800, 16384, 16384, 1, "partial"),
        (20000000, -1000000, -19900000, -900000, 2048, 1024, 0, "dateline"),
        (1000000, 6000000, 1102400, 6102400, 4096, 4096, 0, "resolution-zero"),
    ]

    # The unit's built-in world chart: empty maps, the view choice's maps
    # wherever no card chart reaches. One map over the whole Mercator square
    # serves the coarser scales; two nested maps around each centre (a degree
    # and a twentieth of one each way) serve the finer ones there, since a map
    # can be zoomed in only so far past its own scale.
    @staticmethod
    def world_shapes(centres):
        # The unit's map metres: Mercator of the geocentric latitude on 6378388 m.
        def mm(la, lo):
            psi = math.atan(0.9932811555305968 * math.tan(math.radians(la)))
            return (int(lo * 111323.8715697006), int(6378388.0 * math.log(math.tan((psi + math.pi / 2) / 2))))
        shapes = [(-20038300, -15433198, 20038300, 15433198, 65535, 65535, 0)]
        for lat, lon in centres:
            for half in (1.0, 0.05):
                left, bottom = mm(lat - half, lon - half)
                right, top = mm(lat + half, lon + half)
                shapes.append((left, bottom, right, top, 65535, 65535, 0))
        return shapes

    def map_content(self, i):
        c = self.card
        left, bottom, right, top, rx, ry, unit = self.MAP_SHAPES[i][:7]
        role = self.MAP_SHAPES[i][7] if self.choice else None
        nominal = (rx, ry)
        if role == "resolution-zero":
            rx = ry = 0
        if i == 0:
            if "res-zero" in self.defects:
                rx = ry = 0
            if "res-huge" in self.defects:
                rx = ry = 70000
            if "scaling-huge" in self.defects:
                rx = ry = 131071
            if "extent-degenerate" in self.defects:
                right, top = left, bottom
        h = Body()
        h.u16(100 + i)          # map code
        h.u16(1)                # map type
        for v in (left, bottom, right, top):
            h.s32(v)
        h.u16(9)                # title text
        h.u16(0)                # notes
        h.s32(rx)
        h.s32(ry)
        h.u16(0)
        h.u16(0)
        h.s32(0)
        h.s32(0)
        h.u32(0)                # spatial data
        h.ref("layers:%d" % i)
        rec = c.record(17, h, label="map:%d" % i, width=2)
        if i == 0:
            for name in ("res-zero", "res-huge", "scaling-huge", "extent-degenerate"):
                if name in self.defects:
                    self.defect(name, rec["address"], resx=rx, resy=ry, left=left, right=right,
                                bottom=bottom, top=top)
        self.geo = (left, bottom, right, top) + (nominal if role == "resolution-zero" else (rx, ry))
        m = {"index": i, "address": rec["address"], "code": 100 + i, "type": 1, "left": left, "bottom": bottom,
             "right": right, "top": top, "title": 9, "notes": 0, "resx": rx, "resy": ry, "usage": 0,
             "limitations": 0, "range_upper": 0, "range_lower": 0, "spatial": 0,
             "first_layer": "layers:%d" % i, "layers": [], "groups": []}
        if role:
            m["choice"] = role
        if self.world:
            layers = []
        else:
            layers = self.main_layers() if i == 0 else self.small_layers(i, unit)
        if i == 0 and self.presentation:
            layers = self.presentation_layers(layers)
        if i == 0 and self.search:
            layers = layers + self.search_layers()
        if i == 0 and self.objtext:
            layers = layers + self.objtext_layers()
        self.write_layers(i, m, layers)
        return m

    def mx(self, cu):
        left, bottom, right, top, rx, ry = self.geo
        return left + cu * 25

    def my(self, cu):
        left, bottom, right, top, rx, ry = self.geo
        return bottom + cu * 25

    def main_layers(self):
        """Layer list of map 0 as (code, unit, lower, upper, [features], group-marker)."""
        t = self.t
        LNDARE, DEPARE, DEPCNT, COALNE = t.row("LNDARE"), t.row("DEPARE"), t.row("DEPCNT"), t.row("COALNE")
        SOUNDG, BOYLAT, LIGHTS, HRBFAC = t.row("SOUNDG"), t.row("BOYLAT"), t.row("LIGHTS"), t.row("HRBFAC")
        BCNLAT, CMAST = t.row("BCNLAT"), t.row("c_mast")
        # Coast: every step form on the way north along x ~ 1000.
        coast = [(1000, 100), (1003, 102), (1103, 107), (1099, 17), (1149, -43 + 100), (1449, 457),
                 (1449, 464), (1442, 457), (1462, 457), (1462, 437), (1000, 4000)]
        coast_forms = ["nibble", "8N", "N8", "89", "88", None, "nibble", "8N", "N8", "88"]
        self.run("coast", coast, coast_forms)
        self.run("landedge", [(1000, 4000), (0, 4000), (0, 100), (1000, 100)], ["88", "88", "88"])
        self.run("band1east", [(1000, 100), (1500, 100), (1500, 4000), (1000, 4000)])
        self.run("band2", [(1500, 100), (2500, 100), (2500, 4000), (1500, 4000), (1500, 100)])
        self.run("band3", [(2500, 100), (4000, 100), (4000, 4000), (2500, 4000), (2500, 100)])
        self.run("hole", [(3000, 3000), (3200, 3000), (3200, 3200), (3000, 3200), (3000, 3000)])
        zig = [(2500 + (k % 2) * 3, 100 + 5 * k) for k in range(100)]
        self.run("contour5", zig)
        self.run("contour2", [(1500, 100), (1500, 227), (1505, 400), (1500, 4000)])
        self.run("islet1", [(2000, 2000), (2040, 2000), (2040, 2030), (2000, 2000)])
        self.run("islet2", [(2100, 2100), (2130, 2100), (2130, 2130), (2100, 2100)])
        self.run("shore1", [(2000, 2000), (2040, 2000)])
        self.run("shore2", [(2100, 2100), (2130, 2100)])
        self.run("pier", [(1200, 1000), (1260, 1000)])
        if "run-unterminated" in self.defects:
            data, used = encode_run([(3500, 200)] + [(3500 + k, 200 + k) for k in range(1, 40)],
                                    terminate=False)
            self.unterminated = data
            self.run_points["run:unterminated"] = [[3500 + k, 200 + k] for k in range(40)]

        band_attrs = lambda d1, d2: {"uniqid": 1000 + int(d1 * 10), "DRVAL1": d1, "DRVAL2": d2}
        land = {"kind": 24, "s57": LNDARE, "zoom": 0x0F, "box": (0, 100, 1462, 4000),
                "attrs": {"uniqid": 1, "OBJNAM": 12},
                "runs": [("coast", False, True), ("landedge", True, True)], "second": []}
        islets = {"kind": 25, "s57": LNDARE, "box": (2000, 2000, 2130, 2130), "entries": [
            {"zoom": 0x0F, "attrs": {"uniqid": 2, "OBJNAM": None}, "runs": [("islet1", False, True)], "second": []},
            {"zoom": 0x3F, "attrs": {"uniqid": 3, "OBJNAM": None}, "runs": [("islet2", False, True)], "second": []}]}
        band1 = {"kind": 24, "s57": DEPARE, "zoom": 0x0F, "box": (1000, 100, 1500, 4000),
                 "attrs": band_attrs(0, 2), "runs": [("coast", True, True), ("band1east", False, True)],
                 "second": [("pier", False, True)]}
        band2 = {"kind": 26, "s57": DEPARE, "zoom": 0x0F, "box": (1500, 100, 2500, 4000), "entries": [
            {"attrs": band_attrs(2, 5), "runs": [("band2", False, True)], "second": []},
            {"attrs": {"uniqid": 26, "DRVAL1": 2, "DRVAL2": None}, "runs": [("islet1", True, True)],
             "second": []}]}
        band3 = {"kind": 24, "s57": DEPARE, "zoom": 0x0F, "box": (2500, 100, 4000, 4000), "width": 4,
                 "attrs": {"uniqid": 1050, "DRVAL1": 5, "DRVAL2": None},
                 "runs": [("band3", False, True), ("hole", False, False)], "second": []}
        contours = [
            {"kind": 32, "s57": DEPCNT, "zoom": 0x0F, "box": (1500, 100, 1505, 4000),
             "attrs": {"uniqid": 20, "VALDCO": 2}, "runs": [("contour2", False, True)]},
            {"kind": 34, "s57": DEPCNT, "zoom": 0x2F, "box": (2500, 100, 2503, 595), "entries": [
                {"attrs": {"uniqid": 50, "VALDCO": 5}, "runs": [("contour5", False, True)]},
                {"attrs": {"uniqid": 51, "VALDCO": 5.5}, "runs": [("contour5", True, True)]}]},
        ]
        if "run-unterminated" in self.defects:
            contours.append({"kind": 32, "s57": DEPCNT, "zoom": 0x0F, "box": (3500, 200, 3539, 239),
                             "attrs": {"uniqid": 99, "VALDCO": 7}, "runs": [("unterminated", False, True)]})
        coastline = [
            {"kind": 32, "s57": COALNE, "zoom": 0x0F, "box": (1000, 17, 1462, 4000), "attrs": {},
             "runs": [("coast", False, True)]},
            {"kind": 33, "s57": COALNE, "box": (2000, 2000, 2130, 2100), "entries": [
                {"zoom": 0x0F, "attrs": {}, "runs": [("shore1", False, True)]},
                {"zoom": 0x5F, "attrs": {}, "runs": [("shore2", False, True)]}]},
        ]
        soundings = [
            {"kind": 44, "s57": SOUNDG, "zoom": 0x0F, "attrs": {}, "value": -0.8, "word": 0x3FF8,
             "xy": (self.mx(1100), self.my(500))},
            {"kind": 44, "s57": SOUNDG, "zoom": 0x0F, "attrs": {}, "value": 12.3, "word": 0x007B,
             "xy": (self.mx(3000), self.my(1000))},
            {"kind": 45, "s57": SOUNDG, "zoom": 0x0F, "attrs": {}, "base": (self.mx(2000), self.my(3000)),
             "size": (20000, 10000), "entries": [
                 (4.5, 0x002D, 100, 200), (7, 0x4007, 2000, 5000), (150, 0x800F, 9000, 100),
                 (1200, 0xC00C, 19000, 9999), (-818.7, 0x2005, 19999, 0)]},
        ]
        if self.dense:
            for k in range(self.dense):
                soundings.append({"kind": 44, "s57": SOUNDG, "zoom": 0x0F, "attrs": {}, "value": (k % 500) / 10.0,
                                  "word": k % 500, "xy": (self.mx(1500 + (k * 7) % 2500), self.my(100 + (k * 13) % 3900)),
                                  "dense": True})
            for k in range(self.dense // 4):
                x, y = 1500 + (k * 11) % 2400, 100 + (k * 17) % 3800
                name = "dense%d" % k
                self.run(name, [(x, y), (x + 5, y + 3), (x + 40, y + 6), (x + 41, y + 90)])
                contours.append({"kind": 32, "s57": DEPCNT, "zoom": 0x0F, "box": (x, y, x + 41, y + 90),
                                 "attrs": {"uniqid": 10000 + k, "VALDCO": 3}, "runs": [(name, False, True)],
                                 "dense": True})
        bx, by = self.mx(2600), self.my(1800)
        buoy_attrs = {"uniqid": 100, "BOYSHP": 1, "CATLAM": 2, "COLOUR": [3], "OBJNAM": 10}
        light_attrs = {"uniqid": 101, "COLOUR": [3], "LITCHR": 2, "SIGPER": 5, "VALNMR": 10,
                       "SECTR1": 90, "SECTR2": 180}
        navaids = [
            {"kind": 40, "s57": BOYLAT, "zoom": 0x0F, "group_flag": True, "attrs": buoy_attrs, "xy": (bx, by),
             "label": "buoy"},
            {"kind": 40, "s57": LIGHTS, "zoom": 0x0F, "attrs": light_attrs, "xy": (bx, by), "label": "light",
             "width": 4 if "attr-len-huge" in self.defects else None},
            {"kind": 40, "s57": BOYLAT, "zoom": 0x0F, "attrs": dict(buoy_attrs, uniqid=102), "xy": (bx, by),
             "deleted": True},
            {"kind": 56, "unknown": True},
            {"kind": 54, "s57": CMAST, "attrs": {}, "relation": [[1, "feat:buoy"], [2, "feat:light"]]},
            {"kind": 41, "base": (self.mx(1600), self.my(600)), "size": (5000, 3000), "zoom": 0x0F, "entries": [
                (BOYLAT, {"uniqid": 110, "BOYSHP": 2, "CATLAM": 1, "COLOUR": [4], "OBJNAM": None}, 10, 20),
                (BCNLAT, {"uniqid": 111, "BCNSHP": 1, "CATLAM": 1, "COLOUR": [4, 1, 4]}, 500, 2900),
                (BOYLAT, {"uniqid": 112, "BOYSHP": 1, "CATLAM": 2, "COLOUR": [3], "OBJNAM": 11}, 4999, 0)]},
            {"kind": 42, "s57": LIGHTS, "base": (self.mx(1700), self.my(700)), "size": (2000, 2000), "zoom": 0x4F,
             "entries": [
                 ({"uniqid": 120, "COLOUR": [1], "LITCHR": 1, "SIGPER": None, "VALNMR": 3, "SECTR1": None,
                   "SECTR2": None}, 0, 0),
                 ({"uniqid": 121, "COLOUR": [4], "LITCHR": 2, "SIGPER": 2.5, "VALNMR": 4.5, "SECTR1": None,
                   "SECTR2": None}, 1500, 1000)]},
            {"kind": 19, "metres": True, "box": (self.mx(3800), self.my(3800), self.mx(4000), self.my(4000)),
             "skip": "navgroup1end", "members": [
                 {"kind": 40, "s57": BOYLAT, "zoom": 0x0F, "attrs": dict(buoy_attrs, uniqid=130, OBJNAM=None),
                  "xy": (self.mx(3900), self.my(3900))}]},
            {"kind": 19, "metres": False, "box": (100, 100, 200, 200), "skip": "navgroup2end", "members": [
                {"kind": 40, "s57": BOYLAT, "zoom": 0x0F, "attrs": dict(buoy_attrs, uniqid=131, OBJNAM=None),
                 "xy": (self.mx(150), self.my(150))}]},
        ]
        port = [{"kind": 40, "s57": HRBFAC, "zoom": 0x0F, "attrs": {"uniqid": 200, "OBJNAM": 11},
                 "xy": (self.mx(1300), self.my(1000))}]
        return [
            (62, 0, 0, 0, [land, islets]),
            (38, 0, 0, 20, [band1]),
            (38, 0, 20, 50, [band2]),
            (38, 0, 50, 0x7FFFFFFE, [band3]),
            (37, 0, 0, 0, contours),
            ("group", (self.mx(900), self.my(0), self.mx(4096), self.my(4096)), "group0end"),
            (61, 0, 0, 0, coastline),
            (140, 0, 0, 0, soundings),
            ("groupend", "group0end"),
            (88, 0, 0, 0, navaids),
            (104, 0, 0, 0, port),
        ]

    # ---- object search content (--search)

    def search_layers(self):
        """Map 0's extra layers for the object search, all south of the depth bands (card y below 100):
        twelve overlapping areas round one point, lines and points at equal distances from their own
        points, each layer in walk order so that a far object comes before a nearer one."""
        row = self.t.row
        uid = iter(range(7001, 8000))
        facts = {}
        # Twelve restricted areas, nested squares round (3300, 50), walked largest first.
        ax, ay = 3300, 50
        areas = []
        for k in range(12):
            r = 40 - 2 * k
            name = "s_area%d" % k
            box = self.square(name, ax - r, ay - r, ax + r, ay + r)
            areas.append({"kind": 24, "s57": row("RESARE"), "zoom": 0x0F, "box": box,
                          "attrs": {"uniqid": next(uid), "CATREA": [1 + k % 4]},
                          "runs": [(name, False, True)], "second": []})
        facts["areas"] = {"point": [self.mx(ax), self.my(ay)], "point_cu": [ax, ay],
                          "uniqids": [a["attrs"]["uniqid"] for a in areas], "layer": 118}
        # A round area of 100 vertices (radius 30) round (2000, 50): its ring fills more than one
        # buffer of the vector reader.
        rx, ry = 2000, 50
        ring = [(rx + round(30 * math.cos(2 * math.pi * k / 100)), ry + round(30 * math.sin(2 * math.pi * k / 100)))
                for k in range(100)]
        ring.append(ring[0])
        self.run("s_round", ring)
        round_area = {"kind": 24, "s57": row("RESARE"), "zoom": 0x0F, "box": (rx - 30, ry - 30, rx + 30, ry + 30),
                      "attrs": {"uniqid": 7039, "CATREA": [1]}, "runs": [("s_round", False, True)], "second": []}
        # Lines round (3600, 50): ten hooks 20 units off, a closer one, another at 20, and one
        # 100 units east whose box does not hold the point.
        lx, ly = 3600, 50
        hook = [(lx - 20, ly + 20), (lx - 20, ly - 20), (lx + 20, ly - 20)]
        near = [(lx - 10, ly + 10), (lx - 10, ly - 10), (lx + 10, ly - 10)]
        far = [(lx + 100, ly), (lx + 100, ly + 40)]
        self.run("s_hook", hook)
        self.run("s_near", near)
        self.run("s_far", far)
        lines = []
        for name, box, dist, vdist in [("s_hook", (lx - 20, ly - 20, lx + 20, ly + 20), 20, 20 * math.sqrt(2))] * 10 + \
                [("s_near", (lx - 10, ly - 10, lx + 10, ly + 10), 10, 10 * math.sqrt(2)),
                 ("s_hook", (lx - 20, ly - 20, lx + 20, ly + 20), 20, 20 * math.sqrt(2)),
                 ("s_far", (lx + 100, ly, lx + 100, ly + 40), None, 100)]:
            lines.append({"kind": 32, "s57": row("CBLSUB"), "zoom": 0x0F, "box": box,
                          "attrs": {"uniqid": next(uid)}, "runs": [(name, False, True)],
                          "distance": dist, "vertex_distance": vdist})
        facts["lines"] = {"point": [self.mx(lx), self.my(ly)], "point_cu": [lx, ly], "layer": 25,
                          "uniqids": [f["attrs"]["uniqid"] for f in lines],
                          "distances_cu": [f.pop("distance") for f in lines],
                          "vertex_distances_cu": [f.pop("vertex_distance") for f in lines]}
        # Points round (3900, 50): ten wrecks 80 units east, a closer one 40 east, another 80
        # east, and one on the point itself, last.
        px, py = 3900, 50
        points = []
        for dx in [80] * 10 + [40, 80, 0]:
            points.append({"kind": 40, "s57": row("WRECKS"), "zoom": 0x0F,
                           "attrs": {"uniqid": next(uid), "CATWRK": 2}, "xy": (self.mx(px + dx), self.my(py)),
                           "offset_cu": dx})
        facts["points"] = {"point": [self.mx(px), self.my(py)], "point_cu": [px, py], "layer": 176,
                           "uniqids": [f["attrs"]["uniqid"] for f in points],
                           "offsets_cu": [f.pop("offset_cu") for f in points]}
        facts["round"] = {"uniqid": 7039, "centre_cu": [rx, ry], "radius_cu": 30, "vertices": 100, "layer": 118}
        # The depth band with a hole (map 0's third band) and a point in its hole.
        facts["hole"] = {"area_uniqid": 1050, "in_hole": [self.mx(3100), self.my(3100)],
                         "in_area": [self.mx(3300), self.my(3300)]}
        self.search_facts = facts
        return [(118, 0, 0, 0, areas + [round_area]), (25, 0, 0, 0, lines), (176, 0, 0, 0, points)]

    # ---- object-text content (--objtext)

    OBJTEXT_EN_TEXTS = [[(50, "Outer Bank"), (51, "Ostra Pier"), (52, "North Rock"), (53, "Ostra Marina"),
                         (54, "\"Old Lighthouse\""), (55, "Fairway"), (56, "Bait & Tackle"),
                         (57, ("Chandlery & " * 22)[:256]), (58, "Ostra Island"), (59, "Blue Lake"),
                         (60, "Green Lake")]]
    OBJTEXT_IT_TEXTS = [[(50, "Banco esterno"), (51, "Molo di Ostra"), (52, "Scoglio nord"),
                         (53, "Porto turistico di Ostra")]]

    def objtext_layers(self):
        """Map 0's extra points for the object texts, one place each along the strip east of
        the depth bands (card x 4060, every 100 units north from y 150): navaid groups in every
        master/slave shape, lights of every constructor, cardinal marks, port-service-guide
        records; then a land area with two lakes. Facts "objtext": each point place's name, point
        in metres and what stands there; "objtext_areas": the same of the land and its lakes."""
        row = self.t.row
        uid = iter(range(9001, 10000))
        P = lambda s57, attrs, **more: dict({"kind": 40, "s57": row(s57), "zoom": 0x0F,
                                            "attrs": dict(attrs, uniqid=next(uid))}, **more)
        places = [
            # A buoy with its light, fog signal and topmark, and each smaller group.
            ("light_fog_topmark", [P("BOYSAW", {"BOYSHP": 3, "COLOUR": [3, 1], "OBJNAM": 55}),
                                   P("LIGHTS", {"COLOUR": [1], "LITCHR": 7, "SIGPER": 4, "VALNMR": 8}),
                                   P("FOGSIG", {"CATFOG": 3}),
                                   P("TOPMAR", {"TOPSHP": 3, "COLOUR": [3]})]),
            ("light_topmark", [P("BCNLAT", {"BCNSHP": 1, "COLOUR": [4], "OBJNAM": 51}),
                               P("LIGHTS", {"COLOUR": [4], "LITCHR": 2, "SIGPER": 3}),
                               P("TOPMAR", {"TOPSHP": 1, "COLOUR": [4]})]),
            ("fog_topmark", [P("BOYISD", {"BOYSHP": 4, "COLOUR": [2, 3, 2], "OBJNAM": 52}),
                             P("FOGSIG", {"CATFOG": 1}),
                             P("TOPMAR", {"TOPSHP": 4, "COLOUR": [2]})]),
            ("light_fog", [P("BOYSPP", {"BOYSHP": 5, "COLOUR": [6]}),
                           P("LIGHTS", {"COLOUR": [6], "LITCHR": 8, "VALNMR": 3.5}),
                           P("FOGSIG", {})]),
            ("fog", [P("BCNSPP", {"BCNSHP": 3, "COLOUR": [6]}), P("FOGSIG", {"CATFOG": 2})]),
            ("topmark", [P("BOYINB", {"BOYSHP": 6, "COLOUR": [6]}),
                         P("TOPMAR", {"TOPSHP": 13, "COLOUR": [2, 3]})]),
            ("alone", [P("DAYMAR", {"COLOUR": [4], "OBJNAM": 54})]),
            ("wreck_point", [P("WRECKS", {"CATWRK": 2, "WATLEV": 3, "VALSOU": 12.5}), P("poiwrk", {"CATWRK": 2})]),
            ("two_lights", [P("BOYLAT", {"BOYSHP": 2, "CATLAM": 1, "COLOUR": [4]}),
                            P("LIGHTS", {"COLOUR": [4], "LITCHR": 2, "SIGPER": 5}),
                            P("LIGHTS", {"COLOUR": [3], "LITCHR": 2, "SIGPER": 5})]),
            # Lights of several colours and the light characters 21 to 24.
            ("litchr21", [P("LIGHTS", {"COLOUR": [3, 1, 4], "LITCHR": 21, "SIGPER": 6, "VALNMR": 12})]),
            ("litchr22", [P("LIGHTS", {"COLOUR": [1, 3], "LITCHR": 22, "SIGPER": 2.5})]),
            ("litchr23", [P("LIGHTS", {"COLOUR": [4, 1], "LITCHR": 23, "VALNMR": 0.5})]),
            ("litchr24", [P("LIGHTS", {"COLOUR": [6, 1, 3, 4], "LITCHR": 24})]),
            ("fixed", [P("LIGHTS", {"COLOUR": [1, 3], "LITCHR": 1, "VALNMR": 15})]),
            ("no_character", [P("LIGHTS", {"COLOUR": [1], "SIGPER": 5})]),
            # Cardinal buoys, one with a name, and a cardinal beacon.
            ("cardinal_north", [P("BOYCAR", {"BOYSHP": 3, "CATCAM": 1, "COLOUR": [2, 6], "OBJNAM": 50})]),
            ("cardinal_east", [P("BOYCAR", {"BOYSHP": 3, "CATCAM": 2, "COLOUR": [2, 6, 2]})]),
            ("cardinal_south", [P("BOYCAR", {"BOYSHP": 3, "CATCAM": 3, "COLOUR": [6, 2]})]),
            ("cardinal_west", [P("BOYCAR", {"BOYSHP": 3, "CATCAM": 4, "COLOUR": [6, 2, 6]})]),
            ("cardinal_beacon", [P("BCNCAR", {"BCNSHP": 1, "CATCAM": 1, "COLOUR": [2, 6]})]),
            # Port-service guides: values keep their capitals.
            ("psg", [P("psgiio", {"OBJNAM": 53, "telnum": "+1 555 0100", "strnam": "1 Quay Street",
                                  "citynm": "Ostra", "zipcde": "OS1 2AB"})]),
            ("psg_phone", [P("psgiio", {"telnum": "+1 555 0199"})]),
            # Lights without colours, and a fixed light without range.
            ("no_colour_period", [P("LIGHTS", {"LITCHR": 2, "SIGPER": 5})]),
            ("no_colour", [P("LIGHTS", {"LITCHR": 3})]),
            ("fixed_no_colour", [P("LIGHTS", {"LITCHR": 1, "VALNMR": 4})]),
            ("fixed_no_range", [P("LIGHTS", {"COLOUR": [4], "LITCHR": 1})]),
            # Last of its layer: a buoy whose light still carries the group flag.
            ("open_group", [P("BOYLAT", {"BOYSHP": 1, "CATLAM": 2, "COLOUR": [3], "OBJNAM": 51}),
                            P("LIGHTS", {"COLOUR": [3], "LITCHR": 2, "SIGPER": 5, "VALNMR": 10}, open_end=True)]),
            # Port-service guides with every line of the information list: a list of
            # categories, "&" in the name, and a name text of 256 bytes.
            ("psg_full", [P("psgiio", {"catser": [1, 2], "catsub": 3, "OBJNAM": 56, "strnam": "2 Harbour Road",
                                       "citynm": "Ostra", "stanam": "OS", "zipcde": "OS1 2AB",
                                       "telnum": "+1 555 0101", "frenum": "0800 555 0101",
                                       "faxnum": "+1 555 0102", "e_mail": "shop@ostra.example",
                                       "websit": "ostra.example/bait&tackle"})]),
            ("psg_long", [P("psgiio", {"OBJNAM": 57})]),
        ]
        nav, psg, facts = [], [], {}
        for n, (name, members) in enumerate(places):
            x, y = 4060, 150 + 100 * n
            xy = (self.mx(x), self.my(y))
            for k, m in enumerate(members):
                m["xy"] = xy
                if k < len(members) - 1 or m.pop("open_end", False):
                    m["group_flag"] = True
            (psg if members[0]["s57"] == row("psgiio") else nav).extend(members)
            facts[name] = {"point": list(xy), "point_cu": [x, y],
                           "members": [self.t.obj_acronym.get(m["s57"], "") for m in members]}
        # After the points, a place on land with a lake on it and a smaller lake in that:
        # the land area's layer first, then both lakes (area layers: codes 2 modulo 4).
        x, y = 4060, 150 + 100 * len(places)
        areas = []
        for k, (s57, r, name) in enumerate([("LNDARE", 30, 58), ("LAKARE", 20, 59), ("LAKARE", 10, 60)]):
            box = self.square("o_landlake%d" % k, x - r, y - r, x + r, y + r)
            areas.append({"kind": 24, "s57": row(s57), "zoom": 0x0F, "box": box,
                          "attrs": {"uniqid": next(uid), "OBJNAM": name},
                          "runs": [("o_landlake%d" % k, False, True)], "second": []})
        self.objtext_area_facts = {"land_lakes": {"point": [self.mx(x), self.my(y)], "point_cu": [x, y],
                                                  "members": ["LNDARE", "LAKARE", "LAKARE"]}}
        self.objtext_facts = facts
        return [(188, 0, 0, 0, psg), (88, 0, 0, 0, nav), (54, 0, 0, 0, areas[:1]), (58, 0, 0, 0, areas[1:])]

    # ---- presentation content (--presentation)

    PRESENTATION_TEXTS = [[(30, "FLOODED TIMBER"), (31, "VHF 16"), (32, "Ostra Light"), (33, "Lobster Cove"),
                           (34, "Pilot Station"), (35, "ANCH")]]

    def grid(self, col, row):
        """Mercator metres of a cell of the presentation grid (280 x 250 card units) over the map."""
        return self.mx(100 + col * 280), self.my(4000 - row * 250)

    def strip(self, name, n):
        """Square n of the strip of areas along the map's south edge."""
        return self.square(name, 60 + n * 305, 60, 340 + n * 305, 340)

    def square(self, name, x0, y0, x1, y1):
        self.run(name, [(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)])
        return (x0, y0, x1, y1)

    def presentation_layers(self, layers):
        """Map 0's layers with every presentation family added: areas after the depth bands,
        lines after the contours, navaid groups at the end of layer 88, point layers after the port."""
        t = self.t
        row = t.row
        P = lambda s57, attrs, xy, **more: dict({"kind": 40, "s57": row(s57), "zoom": 0x0F, "attrs": attrs,
                                                 "xy": xy}, **more)
        uid = iter(range(5000, 100000))

        # Navaids: every family, IALA A (MARSYS 1) and B (MARSYS 2).
        nav = []
        c = 0
        for marsys in (1, 2):
            for catlam, shp, colour in ((1, 2, [3]), (2, 1, [4]), (3, 2, [3, 4, 3]), (4, 1, [4, 3, 4])):
                nav.append(P("BOYLAT", {"uniqid": next(uid), "BOYSHP": shp, "CATLAM": catlam, "COLOUR": colour,
                                        "MARSYS": marsys}, self.grid(c, 0)))
                c += 1
            for catlam, shp, colour in ((1, 1, [3]), (2, 5, [4])):
                nav.append(P("BCNLAT", {"uniqid": next(uid), "BCNSHP": shp, "CATLAM": catlam, "COLOUR": colour,
                                        "MARSYS": marsys}, self.grid(c, 0)))
                c += 1
        for n, catcam in enumerate((1, 2, 3, 4)):
            nav.append(P("BOYCAR", {"uniqid": next(uid), "BOYSHP": 5, "CATCAM": catcam, "COLOUR": [2, 6]},
                         self.grid(n, 1)))
            nav.append(P("BCNCAR", {"uniqid": next(uid), "BCNSHP": 1, "CATCAM": catcam, "COLOUR": [2, 6]},
                         self.grid(4 + n, 1)))
        for n, (s57, a) in enumerate((("BOYISD", {"BOYSHP": 4, "COLOUR": [2, 3, 2]}),
                                      ("BCNISD", {"BCNSHP": 1, "COLOUR": [2, 3, 2]}),
                                      ("BOYSAW", {"BOYSHP": 3, "COLOUR": [3, 1]}),
                                      ("BCNSAW", {"BCNSHP": 1, "COLOUR": [3, 1]}),
                                      ("BOYSPP", {"BOYSHP": 5, "CATSPM": [27], "COLOUR": [6]}),
                                      ("BCNSPP", {"BCNSHP": 3, "CATSPM": [27], "COLOUR": [6]}))):
            nav.append(P(s57, dict(a, uniqid=next(uid)), self.grid(8 + n, 1)))

        def group(members):
            """Consecutive features at one place: the group flag on all but the last."""
            for m in members[:-1]:
                m["group_flag"] = True
            return members

        # Buoys with a topmark, a fog signal, a light.
        for n, topshp in enumerate((1, 2, 3, 4, 13)):
            xy = self.grid(n, 2)
            nav += group([P("BOYCAR", {"uniqid": next(uid), "BOYSHP": 4, "CATCAM": 1 + n % 4, "COLOUR": [2, 6]},
                            xy),
                          P("TOPMAR", {"uniqid": next(uid), "TOPSHP": topshp, "COLOUR": [2]}, xy)])
        xy = self.grid(5, 2)
        nav += group([P("BOYSAW", {"uniqid": next(uid), "BOYSHP": 3, "COLOUR": [3, 1]}, xy),
                      P("FOGSIG", {"uniqid": next(uid), "CATFOG": 3}, xy),
                      P("LIGHTS", {"uniqid": next(uid), "COLOUR": [1], "LITCHR": 2, "VALNMR": 8}, xy)])
        xy = self.grid(6, 2)
        nav += group([P("BCNSPP", {"uniqid": next(uid), "BCNSHP": 3, "COLOUR": [6]}, xy),
                      P("FOGSIG", {"uniqid": next(uid), "CATFOG": 1}, xy)])

        # Lights: equal, missing, disjoint and overlapping sectors, an obscured sector.
        def light(colour, s1, s2, litvis=None, catlit=None, valnmr=10):
            a = {"uniqid": next(uid), "COLOUR": [colour], "LITCHR": 2, "SIGPER": 5, "VALNMR": valnmr,
                 "SECTR1": s1, "SECTR2": s2}
            if litvis is not None:
                a["LITVIS"] = litvis
            if catlit is not None:
                a["CATLIT"] = catlit
            return a
        sectors = [
            [light(1, 120, 120)],                                   # equal: all round
            [light(3, None, None)],                                 # missing: all round
            [light(3, 0, 90), light(4, 180, 270)],                  # disjoint
            [light(1, 0, 180), light(3, 90, 120), light(4, 300, 340)],  # overlapping a wider sector
            [light(1, 200, 340), light(3, 340, 20, litvis=[3])],    # obscured (LITVIS 3)
            [light(4, 45, 135, litvis=[7]), light(3, 135, 225, litvis=[8], catlit=[1])],
        ]
        for n, lights in enumerate(sectors):
            xy = self.grid(1 + 2 * n + (n > 3), 5)
            nav += group([P("BCNLAT", {"uniqid": next(uid), "BCNSHP": 1, "CATLAM": 1, "COLOUR": [3]}, xy)] +
                         [P("LIGHTS", a, xy) for a in lights])
        # Lights without a structure, on a light float and a light vessel.
        nav.append(P("LIGHTS", light(6, None, None, catlit=[5]), self.grid(0, 7)))
        nav.append(P("LITFLT", {"uniqid": next(uid), "COLOUR": [3]}, self.grid(1, 7)))
        nav.append(P("LITVES", {"uniqid": next(uid), "COLOUR": [3]}, self.grid(2, 7)))
        # A group of 31 members: one past what a group holds.
        xy = self.grid(14, 3)
        nav += group([P("BOYLAT", {"uniqid": next(uid), "BOYSHP": 2, "CATLAM": 1, "COLOUR": [3], "MARSYS": 1}, xy)] +
                     [P("LIGHTS", light(3 + n % 2, 12 * n, 12 * n + 10), xy) for n in range(30)])

        # Areas.
        RESTRN15 = [1, 3, 7, 11, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 1]
        area = lambda s57, name, box, attrs: {"kind": 24, "s57": row(s57), "zoom": 0x0F, "box": box,
                                              "attrs": dict(attrs, uniqid=next(uid)),
                                              "runs": [(name, False, True)], "second": []}
        achare = [area("ACHARE", "p_ach", self.strip("p_ach", 0),
                       {"CATACH": [1, 4, 5, 6, 2, 3, 7, 8, 9, 1, 4, 5, 6, 2, 3], "RESTRN": RESTRN15, "OBJNAM": 35}),
                  area("ACHARE", "p_ach2", self.strip("p_ach2", 1), {"CATACH": [1]})]
        mipare = [area("MIPARE", "p_mip", self.strip("p_mip", 2),
                       {"CATMPA": [3, 4, 5], "RESTRN": [1, 7]})]
        resare = [area("RESARE", "p_res", self.strip("p_res", 3),
                       {"CATREA": [4, 5, 6, 7, 22, 23, 14, 9, 1, 2, 3, 8, 10, 11, 12], "RESTRN": RESTRN15}),
                  area("RESARE", "p_res2", self.strip("p_res2", 4), {"CATREA": [14]})]
        obstrn = [area("OBSTRN", "p_obs", self.strip("p_obs", 5),
                       {"CATOBS": 6, "INFORM": 30, "VALSOU": 2.5}),
                  area("OBSTRN", "p_obs2", self.strip("p_obs2", 6),
                       {"CATOBS": 6, "INFORM": 31, "VALSOU": None})]
        sbdare = [area("SBDARE", "p_sbd%d" % n, self.strip("p_sbd%d" % n, 7 + n),
                       {"NATSUR": [v]}) for n, v in enumerate((6, 9, 4))]
        drg = area("DRGARE", "p_drg", self.strip("p_drg", 10), {"DRVAL1": 5, "DRVAL2": None})
        deep = area("DEPARE", "p_deep", self.strip("p_deep", 11), {"DRVAL1": 10, "DRVAL2": 20})
        drying = area("DEPARE", "p_dry", self.strip("p_dry", 12), {"DRVAL1": -1, "DRVAL2": 0})

        # Lines: a submarine cable (undulated) and a railway on the cross-line layer.
        self.run("p_cable", [(60, 2110), (1500, 2140), (3000, 2100), (4030, 2125)])
        self.run("p_rail", [(60, 4060), (2000, 4080), (4030, 4050)])
        cables = [{"kind": 32, "s57": row("CBLSUB"), "zoom": 0x0F, "box": (60, 2100, 4030, 2140),
                   "attrs": {"uniqid": next(uid)}, "runs": [("p_cable", False, True)]}]
        rail = [{"kind": 32, "s57": row("RAILWY"), "zoom": 0x0F, "box": (60, 4050, 4030, 4080),
                 "attrs": {"uniqid": next(uid)}, "runs": [("p_rail", False, True)]}]

        # Points.
        wrecks, rocks = [], []
        for n, (catwrk, watlev, valsou) in enumerate(((1, 3, 4.2), (2, 3, 12), (5, 4, 30), (3, 5, 55),
                                                      (4, 2, None), (2, 1, 0.5))):
            wrecks.append(P("WRECKS", {"uniqid": next(uid), "CATWRK": catwrk, "WATLEV": watlev, "VALSOU": valsou},
                            self.grid(n, 8)))
        wrecks.append(P("poiwrk", {"uniqid": next(uid), "CATWRK": 2}, self.grid(6, 8)))
        for n, (watlev, valsou) in enumerate(((3, 1.5), (4, 0.3), (5, 2), (2, None), (1, 60))):
            rocks.append(P("UWTROC", {"uniqid": next(uid), "WATLEV": watlev, "VALSOU": valsou}, self.grid(8 + n, 8)))
        landmarks = [P("LNDMRK", {"uniqid": next(uid), "CATLMK": [c], "FUNCTN": [f], "OBJNAM": 32}, self.grid(n, 9))
                     for n, (c, f) in enumerate(((17, 0), (3, 0), (20, 20), (7, 33), (15, 0), (1, 0)))]
        ports = [P("MORFAC", {"uniqid": next(uid), "CATMOR": m, "BOYSHP": 6, "COLOUR": [6]}, self.grid(6 + n, 9))
                 for n, m in enumerate((1, 3, 5, 7))]
        seabed = [P("SBDARE", {"uniqid": next(uid), "NATSUR": [v]}, self.grid(10 + n, 9))
                  for n, v in enumerate((1, 4, 9, 11, 6))]
        tracks = [P("RDOCAL", {"uniqid": next(uid), "TRAFIC": tr, "ORIENT": o, "COMCHA": 31}, self.grid(n, 6))
                  for n, (tr, o) in enumerate(((3, 0), (3, 45), (3, 359.9), (3, 360), (4, 200), (4, 20), (1, 90)))]
        panoramic = [P("panpho", {"uniqid": next(uid), "ORIENT": 22.5 * n}, self.grid(7 + n % 8, 6 + n // 8 * 0))
                     for n in range(8)]
        services = [P("psgiio", {"uniqid": next(uid), "catser": [v]}, self.grid(v % 15, 10 + v // 15))
                    for v in range(55)]
        # Annotations: a text and symbols by subcategory; display control per zoom level.
        def dspcnt(first, word, dx, dy, zoom=0x0F):
            n = min((zoom & 0xF) - (zoom >> 4) + 1, 16)
            return bytes([first, word & 0xFF, word >> 8, dx & 0xFF, dy & 0xFF]) + bytes([0xFF] * (n - 1))
        annotations = [P("annota", {"uniqid": next(uid), "OBJNAM": 33, "dspcnt": dspcnt(0x00, 0, 4, 2)},
                         self.grid(0, 14)),
                       P("annota", {"uniqid": next(uid), "OBJNAM": 34, "dspcnt": dspcnt(0x25, 1 << 9, -6, 3)},
                         self.grid(2, 14)),
                       P("annota", {"uniqid": next(uid), "OBJNAM": 32, "dspcnt": dspcnt(0x10, 0, 0, 0)},
                         self.grid(4, 14))]
        annosym = [P("annota", {"uniqid": next(uid), "subcat": s, "OBJNAM": None}, self.grid(6 + s, 14))
                   for s in (1, 2, 3, 4, 5)]
        soundings = [{"kind": 44, "s57": row("SOUNDG"), "zoom": 0x0F, "attrs": {}, "value": v, "word": w,
                      "xy": self.grid(n, 4)} for n, (v, w) in enumerate(((2.96, 0x001D), (3.0, 0x001E), (31.5, 0x013B),
                                                                         (-1.2, 0x200C), (0.4, 0x0004)))]
        # A group left open at the end of the layer: its sectors still show.
        xy = self.grid(13, 7)
        open_group = [P("BOYLAT", {"uniqid": next(uid), "BOYSHP": 1, "CATLAM": 2, "COLOUR": [4], "MARSYS": 1}, xy,
                        group_flag=True),
                      P("LIGHTS", light(4, 200, 300), xy, group_flag=True)]

        if self.dense:
            # A dense harbour: navaid groups, wrecks, rocks and restricted squares across the bands.
            for k in range(self.dense // 4):
                x, y = 1500 + (k * 37) % 2500, 100 + (k * 53) % 3900
                xy = (self.mx(x), self.my(y))
                g = group([P("BOYLAT", {"uniqid": 20000 + k, "BOYSHP": 1 + k % 2, "CATLAM": 1 + k % 2,
                                        "COLOUR": [3 + k % 2], "MARSYS": 1}, xy, dense=True),
                           P("LIGHTS", light(3 + k % 2, (k * 7) % 360, (k * 7 + 60) % 360), xy, dense=True)])
                nav += g
                wrecks.append(P("WRECKS", {"uniqid": 30000 + k, "CATWRK": 1 + k % 5, "WATLEV": 1 + k % 5,
                                           "VALSOU": (k % 90) / 2}, (self.mx(x + 20), self.my(y + 10)), dense=True))
                rocks.append(P("UWTROC", {"uniqid": 40000 + k, "WATLEV": 3 + k % 3, "VALSOU": (k % 40) / 4},
                               (self.mx(x - 20), self.my(y - 10)), dense=True))
            for k in range(self.dense // 16):
                x, y = 1500 + (k * 41) % 2450, 100 + (k * 67) % 3850
                name = "p_dres%d" % k
                f = area("RESARE", name, self.square(name, x, y, x + 30 + k % 20, y + 25 + k % 15),
                         {"CATREA": [4 + k % 4], "RESTRN": [1 + k % 3]})
                f["dense"] = True
                resare.append(f)

        # Fishing, pilot, rescue, control points and tanks and silos (row 7), and by the
        # boat's start (grid 7, 6 going north-east) a fish haven and a route marker.
        marks = {48: [P("FSHFAC", {"uniqid": next(uid), "CATFIF": 1}, (self.mx(2424), self.my(2600))),
                      P("MARCUL", {"uniqid": next(uid)}, self.grid(3, 7))],
                 128: [P(s57, {"uniqid": next(uid)}, self.grid(4 + n, 7)) for n, s57 in enumerate(("PILBOP", "RSCSTA"))],
                 28: [P("CTRPNT", {"uniqid": next(uid), "CATCTR": 4}, self.grid(10, 7))]}
        landmarks = landmarks + [P("SILTNK", {"uniqid": next(uid), "CATSIL": c}, self.grid(6 + n, 7))
                                 for n, c in enumerate((1, 2, 3, 4))]
        tracks = tracks + [P("RCTLPT", {"uniqid": next(uid), "ORIENT": 45}, (self.mx(2508), self.my(2375)))]

        out = []
        for entry in layers:
            if entry[0] == 88:
                entry = (88, 0, 0, 0, entry[4] + nav + open_group)
            if entry[0] == 140:
                entry = (140, 0, 0, 0, entry[4] + soundings)
            if entry[0] == 104:
                entry = (104, 0, 0, 0, entry[4] + ports)
            out.append(entry)
            if entry[0] == 38 and entry[3] == 0x7FFFFFFE:
                out += [(38, 0, 50, 100, [drg]), (38, 0, 100, 200, [deep]), (38, 0, -10, 0, [drying]),
                        (14, 0, 0, 0, achare), (82, 0, 0, 0, mipare), (86, 0, 0, 0, sbdare),
                        (94, 0, 0, 0, obstrn), (118, 0, 0, 0, resare)]
            if entry[0] == 37:
                out += [(25, 0, 0, 0, cables), (109, 0, 0, 0, rail)]
        out += [(16, 0, 0, 0, annotations), (16, 0, 0, 0, annosym, 208), (64, 0, 0, 0, landmarks),
                (84, 0, 0, 0, seabed), (124, 0, 0, 0, rocks), (148, 0, 0, 0, tracks), (176, 0, 0, 0, wrecks),
                (184, 0, 0, 0, panoramic), (188, 0, 0, 0, services)] + [(code, 0, 0, 0, f) for code, f in marks.items()]
        # The navaid layer last, so the open group is the last feature drawn.
        nav_layer = [e for e in out if e[0] == 88]
        return [e for e in out if e[0] != 88] + nav_layer

    def small_layers(self, i, unit):
        t = self.t
        left, bottom, right, top, rx, ry = self.geo
        w = min(rx, 4000)
        hgt = min(ry, 4000)
        name = "m%dland" % i
        self.run(name, [(10, 10), (w // 2, 10), (w // 2, hgt - 10), (10, hgt - 10), (10, 10)])
        x = left + (right - left if right > left else right + 40076600 - left) * 3 // 4
        if x > 20038300:
            x -= 40076600
        y = bottom + (top - bottom) // 2
        return [
            (62, 0, 0, 0, [{"kind": 24, "s57": t.row("LNDARE"), "zoom": 0x0F, "box": (10, 10, w // 2, hgt - 10),
                            "attrs": {"uniqid": i}, "runs": [(name, False, True)], "second": []}]),
            (38, unit, 0, 100 if unit else 20, [{"kind": 24, "s57": t.row("DEPARE"), "zoom": 0x0F,
                                                 "box": (w // 2, 10, w - 10, hgt - 10),
                                                 "attrs": {"uniqid": 10 + i, "DRVAL1": 0, "DRVAL2": 10 if unit else 2},
                                                 "runs": [(name, True, True)], "second": []}]),
            (140, unit, 0, 0, [{"kind": 44, "s57": t.row("SOUNDG"), "zoom": 0x0F, "attrs": {}, "value": 5.0,
                                "word": 0x4005, "xy": (x, y)}]),
        ]

    # ---- layer and feature records

    def write_layers(self, mi, m, layers):
        c = self.card
        # Masks: every type of a layer carries the union of its features' attributes.
        written = []
        c.place("layers:%d" % mi)
        group = None
        for entry in layers:
            if entry[0] == "group":
                box, cont = entry[1], entry[2]
                b = Body()
                for v in box:
                    b.s32(v)
                if "group-skip-back" in self.defects and mi == 0:
                    b.ref("layers:0")
                    cont_fact = "layers:0"
                else:
                    b.ref(cont)
                    cont_fact = cont
                rec = c.record(19, b, width=1)
                group = {"address": rec["address"], "box": list(box), "continue": cont_fact, "layers": []}
                m["groups"].append(group)
                if cont_fact == "layers:0":
                    self.defect("group-skip-back", rec["address"], target="first layer record")
                continue
            if entry[0] == "groupend":
                c.place(entry[1])
                group = None
                continue
            code, unit, lower, upper, feats = entry[:5]
            category = entry[5] if len(entry) > 5 else 0
            masks = {}
            for f in self.flat(feats):
                if f.get("unknown") or "s57" not in f:
                    continue
                masks.setdefault(f["s57"], set()).update(f["attrs"].keys())
            label = "feats:%d:%d" % (mi, len(written))
            partial = "mask-partial" in self.defects and code == 88 and mi == 0

            def make(w, code=code, lower=lower, upper=upper, label=label, masks=masks, partial=partial,
                     category=category):
                b = Body(w)
                b.u8(code)
                b.u16(code)             # description
                b.ref(label)
                b.u32(category)         # spatial data, or the annotation category
                b.s32(lower)
                b.s32(upper)
                for row in sorted(masks):
                    m1, m2 = self.mask(row, masks[row])
                    b.u8(row)
                    b.u32(m1)
                    b.u32(m2)
                if partial:
                    b.raw(bytes([self.t.row("LIGHTS"), 0xFF, 0xFF, 0xFF, 0xFF]))
                return b
            flags = (unit << 8) if code in range(36, 40) or code in range(140, 144) else 0
            rec = c.record(18, make, width=2, flags=flags)
            if partial:
                self.defect("mask-partial", rec["address"], extra_bytes=5)
            for row in sorted(masks):
                if self.unknown_position(row) is not None:
                    self.defect("attr-position-unknown", rec["address"], s57=row, position=self.unknown_position(row),
                                value=0xBEEF)
            layer = {"address": rec["address"], "code": code, "name": LAYER_NAMES.get(code, ""),
                     "description": code, "unit": unit, "lower": lower, "upper": upper,
                     "first_feature": label, "spatial": category,
                     "masks": {str(r): list(self.mask(r, masks[r])) for r in sorted(masks)},
                     "group": len(m["groups"]) - 1 if group else None, "features": []}
            if group:
                group["layers"].append(code)
            written.append((layer, feats, label))
            m["layers"].append(layer)
        c.end_record()
        run18 = 0
        for entry in layers:
            if entry[0] in ("group", "groupend"):
                break
            run18 += 1
        m["count_layers_run"] = run18
        for layer, feats, label in written:
            c.place(label)
            self.write_features(layer, feats, layer["unit"])
            c.end_record()
            # What an unfiltered walk returns: no group boxes, deleted or unknown records.
            layer["feature_count"] = sum(1 for f in layer["features"]
                                         if f["kind"] != 19 and not f.get("deleted") and not f.get("skipped"))
            layer["dense_count"] = sum(1 for f in layer["features"] if f.get("dense"))

    @staticmethod
    def flat(feats):
        for f in feats:
            if f["kind"] == 19:
                yield from f["members"]
            elif f["kind"] == 41:
                for s57, attrs, dx, dy in f["entries"]:
                    yield {"s57": s57, "attrs": attrs, "kind": 41}
            elif "entries" in f and f["kind"] in (25, 26, 33, 34, 42):
                for e in f["entries"]:
                    a = e[0] if isinstance(e, tuple) else e["attrs"]
                    yield {"s57": f["s57"], "attrs": a, "kind": f["kind"]}
            else:
                yield f

    def all_attrs(self, row, layer_feats, given):
        """Attribute values of one feature completed with missing values for the layer's mask."""
        return given

    def write_features(self, layer, feats, unit):
        c = self.card
        masks = {}
        for f in self.flat(feats):
            if "s57" in f and not f.get("unknown"):
                masks.setdefault(f["s57"], set()).update(f["attrs"].keys())

        def full(row, attrs):
            d = {a: None for a in masks.get(row, ())}
            d.update(attrs)
            return d

        out = layer["features"]
        for f in feats:
            k = f["kind"]
            if k == 19:
                b = Body()
                x0, y0, x1, y1 = f["box"]
                if f["metres"]:
                    for v in f["box"]:
                        b.s32(v)
                else:
                    for v in f["box"]:
                        b.u16(v)
                back = "group-skip-back" in self.defects and layer["code"] == 88
                b.ref(layer["first_feature"] if back else f["skip"])
                rec = c.record(19, b, width=1, flags=0x0100 if f["metres"] else 0)
                if back:
                    self.defect("group-skip-back", rec["address"], target="first feature of layer 88")
                out.append({"kind": 19, "address": rec["address"], "metres": f["metres"], "box": list(f["box"]),
                            "skip_to_first": back})
                self.write_features_inner(layer, f["members"], full, out)
                c.place(f["skip"])
                continue
            self.write_features_inner(layer, [f], full, out)

    def write_features_inner(self, layer, feats, full, out):
        c = self.card
        t = self.t
        for f in feats:
            k = f["kind"]
            fact = {"kind": k}
            if f.get("dense"):
                fact["dense"] = True
            if f.get("unknown"):
                b = Body()
                b.raw(b"\x01\x02\x03")
                rec = c.record(k, b, width=1)
                out.append({"kind": k, "address": rec["address"], "skipped": True})
                continue
            width = f.get("width")
            if k in (24, 32):
                attrs, afacts = self.attr_bytes(f["s57"], full(f["s57"], f["attrs"]))
                holder = {}

                def make(w, f=f, attrs=attrs, holder=holder):
                    b = Body(w)
                    for v in f["box"]:
                        b.u16(v)
                    b.u8(f["s57"])
                    b.u8(f["zoom"])
                    b.count(len(attrs.b))
                    b.extend(attrs)
                    holder["runs"] = self.ptrs(b, f["runs"])
                    if k == 24:
                        holder["second"] = self.ptrs(b, f["second"])
                    return b
                rec = c.record(k, make, width=width)
                fact.update(self.feature_fact(rec, f["s57"], f["zoom"], afacts))
                fact["box"] = list(f["box"])
                fact["runs"] = holder["runs"]
                if k == 24:
                    fact["second_runs"] = holder["second"]
                out.append(fact)
            elif k in (25, 26, 33, 34):
                area = k in (25, 26)
                entry_facts = []

                def make(w, f=f, entry_facts=entry_facts):
                    del entry_facts[:]
                    b = Body(w)
                    for v in f["box"]:
                        b.u16(v)
                    b.u8(f["s57"])
                    if k in (26, 34):
                        b.u8(f["zoom"])
                    for e in f["entries"]:
                        if k in (25, 33):
                            b.u8(e["zoom"])
                        attrs, afacts = self.attr_bytes(f["s57"], full(f["s57"], e["attrs"]))
                        b.count(len(attrs.b))
                        b.extend(attrs)
                        ef = {"zoom": self.zoom(e["zoom"] if k in (25, 33) else f["zoom"]), "attrs": afacts,
                              "runs": self.ptrs(b, e["runs"])}
                        if area:
                            ef["second_runs"] = self.ptrs(b, e["second"])
                        entry_facts.append(ef)
                    return b
                rec = c.record(k, make, width=width)
                for n, ef in enumerate(entry_facts):
                    g = self.feature_fact(rec, f["s57"], 0, ef["attrs"])
                    g.update({"kind": k, "entry": n, "box": list(f["box"]), "zoom": ef["zoom"], "runs": ef["runs"]})
                    if area:
                        g["second_runs"] = ef["second_runs"]
                    out.append(g)
            elif k in (40, 44):
                attrs, afacts = self.attr_bytes(f["s57"], full(f["s57"], f["attrs"]))
                if k == 40 and width == 4 and "attr-len-huge" in self.defects:
                    attrs.raw(bytes(70000 - len(attrs.b)))
                # The length counts the 8 bytes of the position after the list and one more.
                past = 9 if (k == 40 and "attr-past-record" in self.defects and layer["code"] == 104
                             and f["s57"] == t.row("HRBFAC")) else 0

                def make(w, f=f, attrs=attrs, past=past):
                    b = Body(w)
                    b.u8(f["s57"])
                    b.u8(f["zoom"])
                    b.count(len(attrs.b) + past)
                    b.extend(attrs)
                    if k == 44:
                        b.u16(f["word"])
                    b.s32(f["xy"][0])
                    b.s32(f["xy"][1])
                    return b
                flags = 0x4000 if f.get("group_flag") else 0
                label = "feat:" + f["label"] if f.get("label") else None
                rec = c.record(k, make, width=width, flags=flags, valid=not f.get("deleted"), label=label)
                if k == 40 and width == 4 and "attr-len-huge" in self.defects:
                    self.defect("attr-len-huge", rec["address"], attribute_length=len(attrs.b))
                if past:
                    self.defect("attr-past-record", rec["address"], attribute_length=len(attrs.b) + past,
                                record_length=rec["length"])
                if f.get("deleted"):
                    out.append({"kind": k, "address": rec["address"], "deleted": True})
                    continue
                fact.update(self.feature_fact(rec, f["s57"], f["zoom"], afacts))
                fact.update({"x": f["xy"][0], "y": f["xy"][1], "group_flag": bool(f.get("group_flag"))})
                if past:
                    fact["skipped"] = True  # the reader passes the record over
                if k == 44:
                    fact["value"] = f["value"]
                    fact["word"] = f["word"]
                out.append(fact)
            elif k in (41, 42, 45):
                entry_facts = []

                def make(w, f=f, entry_facts=entry_facts):
                    del entry_facts[:]
                    b = Body(w)
                    b.s32(f["base"][0])
                    b.s32(f["base"][1])
                    b.u16(f["size"][0])
                    b.u16(f["size"][1])
                    if k in (42, 45):
                        b.u8(f["s57"])
                    b.u8(f["zoom"])
                    if k == 45:
                        attrs, afacts = self.attr_bytes(f["s57"], full(f["s57"], f["attrs"]))
                        b.count(len(attrs.b))
                        b.extend(attrs)
                    for e in f["entries"]:
                        if k == 41:
                            s57, a, dx, dy = e
                            b.u8(s57)
                        elif k == 42:
                            a, dx, dy = e
                            s57 = f["s57"]
                        else:
                            value, word, dx, dy = e
                            s57 = f["s57"]
                            b.u16(word)
                        if k != 45:
                            attrs, afacts = self.attr_bytes(s57, full(s57, a))
                            b.count(len(attrs.b))
                            b.extend(attrs)
                        b.u16(dx)
                        b.u16(dy)
                        ef = {"s57": s57, "attrs": afacts, "x": f["base"][0] + dx, "y": f["base"][1] + dy}
                        if k == 45:
                            ef.update({"value": value, "word": word})
                        entry_facts.append(ef)
                    return b
                rec = c.record(k, make, width=width)
                for n, ef in enumerate(entry_facts):
                    g = self.feature_fact(rec, ef["s57"], f["zoom"], ef["attrs"])
                    g.update({"kind": k, "entry": n, "x": ef["x"], "y": ef["y"],
                              "box": [f["base"][0], f["base"][1], f["base"][0] + f["size"][0],
                                      f["base"][1] + f["size"][1]]})
                    if k == 45:
                        g.update({"value": ef["value"], "word": ef["word"]})
                    out.append(g)
            elif k == 54:
                attrs, afacts = self.attr_bytes(f["s57"], full(f["s57"], f["attrs"]))

                def make(w, f=f, attrs=attrs):
                    b = Body(w)
                    b.u8(f["s57"])
                    b.count(len(attrs.b))
                    b.extend(attrs)
                    for code, value in f["relation"]:
                        b.u8(code)
                        if isinstance(value, str):
                            b.ref(value)
                        else:
                            b.u32(value)
                    return b
                rec = c.record(k, make, width=width)
                fact.update(self.feature_fact(rec, f["s57"], 0, afacts))
                fact["relation"] = [list(e) for e in f["relation"]]
                out.append(fact)
            else:
                raise ValueError(k)

    def zoom(self, z):
        return [z >> 4, z & 0xF]

    def feature_fact(self, rec, s57, zoom, afacts):
        fact = {"kind": rec["type"], "address": rec["address"], "width": rec["width"],
                "s57": s57, "acronym": self.t.obj_acronym.get(s57, "?"), "zoom": self.zoom(zoom),
                "attrs": afacts}
        if self.unknown_position(s57) is not None:
            fact["unknown_position"] = self.unknown_position(s57)
        return fact

    # ---- languages and texts

    EN_TEXTS = [
        [(9, "Testcard Harbour"), (10, "Harbour Entrance"), (11, "Port Ostra"), (12, "Ostra Island")],
        [(20, "Fl R 5s 10M"), (21, "Keep clear"), (22, "Anchoring prohibited"), (24, "Survey 2026")],
    ]
    IT_TEXTS = [[(9, "Porto di prova"), (10, "Entrata del porto")]]
    # text-fallback: each block covers numbers it lacks.
    EL_TEXTS = [[(9, "\u039b\u03b9\u03bc\u03ac\u03bd\u03b9 \u03b4\u03bf\u03ba\u03b9\u03bc\u03ae\u03c2"),
                 (12, "\u039d\u03ae\u03c3\u03bf\u03c2 \u038c\u03c3\u03c4\u03c1\u03b1")]]
    RU_TEXTS = [[(9, "\u0422\u0435\u0441\u0442\u043e\u0432\u0430\u044f \u0433\u0430\u0432\u0430\u043d\u044c"),
                 (11, "\u041f\u043e\u0440\u0442 \u041e\u0441\u0442\u0440\u0430")]]

    def text_languages(self):
        """(code, Unicode indicator, blocks) of every language slot, the first one English."""
        langs = [("EN", 0, self.EN_TEXTS), ("IT", 1, self.IT_TEXTS)]
        if "text-fallback" in self.defects:
            langs += [("EL", 1, self.EL_TEXTS), ("RU", 1, self.RU_TEXTS)]
        return langs

    def language_directory(self, w):
        b = Body(w)
        langs = [(code, uni) for code, uni, _ in self.text_languages()]
        if "languages-11" in self.defects:
            langs += [(c, 0) for c in ("FR", "DE", "ES", "NL", "SV", "DA", "NO", "FI", "PT")]
        own = {code for code, _, _ in self.text_languages()}
        for code, uni in langs:
            b.raw(code.encode("ascii"))
            b.u8(uni)
            b.ref("texts:" + (code if code in own else "EN"))
        return b

    def texts(self):
        c = self.card
        out = []
        for code, uni, blocks in self.text_languages():
            c.place("texts:" + code)
            lang = {"code": code, "unicode": uni, "first_block": "texts:" + code, "blocks": [], "texts": {}}
            blocks = list(blocks)
            if code == "EN" and "text-blocks-5001" in self.defects:
                blocks += [[(100 + n, "T%d" % (100 + n))] for n in range(5002 - len(blocks))]
            for bi, entries in enumerate(blocks):
                past = code == "EN" and bi == 1 and "text-past-end" in self.defects
                b = Body(2)
                b.u16(entries[0][0])
                b.u16(entries[-1][0])
                for n, (num, text) in enumerate(entries):
                    data = text.encode("utf-16-le" if uni else "latin-1")
                    b.u16(num)
                    if past and n == len(entries) - 1:
                        b.u16(len(data) + 200)
                    else:
                        b.u16(len(data))
                    b.raw(data)
                    if not (past and n == len(entries) - 1):
                        lang["texts"][str(num)] = text
                rec = c.record(48, b, width=2)
                if past:
                    self.defect("text-past-end", rec["address"], number=entries[-1][0], overrun=200)
                lang["blocks"].append({"address": rec["address"], "min": entries[0][0], "max": entries[-1][0]})
            c.end_record()
            if code != "EN" and "text-fallback" in self.defects:
                english = dict(sum(self.EN_TEXTS, []))
                lang["fallback"] = {str(n): english[n] for b in lang["blocks"] for n in range(b["min"], b["max"] + 1)
                                    if str(n) not in lang["texts"] and n in english}
            if code == "EN" and "text-blocks-5001" in self.defects:
                self.defect("text-blocks-5001", lang["blocks"][5000]["address"], blocks=len(blocks),
                            first_unindexed_number=lang["blocks"][5000]["min"])
            if len(lang["blocks"]) > 200:
                lang["blocks_total"] = len(lang["blocks"])
                lang["blocks"] = lang["blocks"][:2] + lang["blocks"][4999:]
                lang["texts"] = {k: v for k, v in lang["texts"].items() if int(k) < 100 or int(k) >= 5097}
            out.append(lang)
        return out


# ---------------------------------------------------------------- port-services section

PORT_DEFECTS = {
    "bp-table-overcount": "the common-data table's record count runs past its length (taken for absent)",
    "bp-table-past-file": "a directory entry whose table header is the file's last 12 bytes and claims 64 KiB",
    "bp-dir-entry-outside": "a directory entry pointing 2 GiB past the section",
    "bp-code-out-of-range": "the first geographic-index record's header position lies past the last site",
    "bp-position-off-record": "the first name-index record's header position lies between two site records",
    "bp-name-unterminated": "the name index ends inside its last name",
    "bp-items-overrun": "the last site's service count runs past the site data table",
    "bp-token-out-of-range": "item 3's token number is past the token tables",
    "bp-block-outside": "the tide station record's block offset lies outside its table",
    "bp-block-length": "the tide station block's data length runs past its table",
    "bp-text-255": "site 1's first description field is an inline text of 255 bytes",
    "bp-xf2-count": "site 1's XF2 group count runs past its section",
    "bp-kind-unlisted": "the point of interest's kind code is 5",
}

# Card kind codes and the qualifier names the readers give them.
PORT_KINDS = {"PORT": 0, "POINT_OF_INTEREST": 1, "LAKE_POND": 9, "TOWN": 2, "TIDE_STATION": 17,
              "CURRENT_STATION": 25, "HUT": 33, "STARTING_POINT": 41, "RESORT": 49, "PARK": 57}

# Item-to-table map: table type -> item number (items 10 and above stand for tables).
PORT_MAP = [(13, 10), (14, 11), (15, 12), (16, 13), (256, 14), (257, 15)]


def unit_mm(lat, lon):
    """The unit's map metres (Mercator of the geocentric latitude on 6378388 m)."""
    psi = math.atan(0.9932811555305968 * math.tan(math.radians(lat)))
    return (int(lon * 111323.8715697006), int(6378388.0 * math.log(math.tan((psi + math.pi / 2) / 2))))


class PortSection:
    """A port-services section: every table type 2 to 17 and two description
    tables, two languages, two graphic modes, groups two deep, sites of every
    kind; offsets relative to the section base, so it lies anywhere."""

    TOKENS = {
        1: ["Services", "Fuel", "Diesel", "Petrol", "Water", "Repairs", "Tide data", "Current data", "Photos",
            "Files", "Tel.", "Berths", "Depth", "Kind", "Red", "Green", "Notes", "Id", "Scaled", "Count",
            "Harbour", "Marina"],
        7: ["Servizi", "Carburante", "Gasolio", "Benzina", "Acqua", "Riparazioni", "Marea", "Corrente", "Foto",
            "File", "Telefono", "Posti", "Profondita", "Tipo", "Rosso", "Verde", "Note", "Codice", "Scala",
            "Numero", "Porto", "Approdo"],
    }

    def __init__(self, dense=0, defects=()):
        self.defects = list(defects)
        self.facts_defects = []
        home = [
            # name, kind, x, y, icon dx, dy, range, main (index from 1), items
            # The first five lie on the run's boat track: north-east from the
            # presentation chart's sector light (47.923 N, 9.445 E), a kilometre apart.
            ("Harbour Alpha", "PORT", 1052853, 6064515, -200, 150, 7, 0,
             [(3, 0), (5, 0), (13, 12), (13, 16), (12, 12), (15, 12)]),
            ("harbour alpha marina", "PORT", 1054253, 6066605, 0, 0, 4, 1, [(4, 0), (13, 20)]),
            ("HARBOUR BETA", "PORT", 1055653, 6068695, 0, 0, 0, 0, [(6, 0), (14, 12), (15, 20), (12, 16)]),
            ("Alpha Tide", "TIDE_STATION", 1053553, 6065560, 0, 0, 0, 0, [(10, 12)]),
            ("Alpha Current", "CURRENT_STATION", 1054953, 6067650, 0, 0, 0, 0, [(11, 12)]),
            ("Lookout", "POINT_OF_INTEREST", 1070000, 6080000, 0, 0, 0, 0, []),
            ("Mere", "LAKE_POND", 1020000, 6020000, 0, 0, 0, 0, []),
            ("Townsend", "TOWN", 1080000, 6030000, 0, 0, 0, 0, []),
            ("Hut Ridge", "HUT", 1090000, 6090000, 0, 0, 0, 0, []),
            ("Start Line", "STARTING_POINT", 1010000, 6010000, 0, 0, 0, 0, []),
            ("Resort Bay", "RESORT", 1095000, 6015000, 0, 0, 0, 0, []),
            ("Park Green", "PARK", 1005000, 6095000, 0, 0, 0, 0, []),
            ("East Seam", "PORT", 20030000, 100000, 0, 0, 0, 0, []),
            ("West Seam", "PORT", -20030000, 100000, 0, 0, 0, 0, []),
            ("North Post", "HUT",) + unit_mm(80.5, 10.0) + (0, 0, 0, 0, []),
        ]
        self.sites = [dict(zip(("name", "kind", "x", "y", "dx", "dy", "range", "main", "items"), h)) for h in home]
        for i in range(dense):
            self.sites.append({"name": "Dense %05d" % i, "kind": "PORT" if i % 3 else "TIDE_STATION",
                               "x": 1000000 + (i * 7919) % 102400, "y": 6000000 + (i * 104729) % 102400,
                               "dx": 0, "dy": 0, "range": 0, "main": 0, "items": []})
        # Stations of the other kinds come last, so the codes above stay put:
        # a secondary harmonic tide station on "Alpha Tide", an Admiralty
        # standard port, a secondary port on it and a tidal stream on it,
        # north-east of the boat track. Items: (table item, record entry).
        for name, kind, x, y, item in (("Beta Tide", "TIDE_STATION", 1074000, 6084000, (10, 24)),
                                       ("Gamma Port", "TIDE_STATION", 1076000, 6085000, (10, 30)),
                                       ("Gamma Haven", "TIDE_STATION", 1078000, 6086000, (10, 36)),
                                       ("Gamma Stream", "CURRENT_STATION", 1077000, 6087000, (11, 18))):
            self.sites.append({"name": name, "kind": kind, "x": x, "y": y, "dx": 0, "dy": 0, "range": 0, "main": 0,
                               "items": [item]})
        if self.defect("bp-kind-unlisted", None, site=6, kind_code=5):
            self.sites[5]["kind_code"] = 5

    # Harmonic stations of "Alpha Tide" and "Alpha Current" (the tides code's
    # layouts): meridian +60 min, M2, S2, K1, O1 in metres and degrees.
    @staticmethod
    def tide_station():
        P = struct.pack
        b = P("<HH", 0, 60) + bytes(12) + P("<4f", 1.0, 2.0, 3.0, 4.0) + P("<f", 2.0)
        for amp, phase in ((1.2, 100), (0.4, 150), (0.15, 40), (0.1, 20)):
            b += P("<ff", amp, phase)
        return b

    # A rotary stream: major and minor axes of M2 and S2 in knots, flood 45,
    # ebb 225 degrees.
    @staticmethod
    def rotary_station():
        P = struct.pack
        b = P("<HH", 0, 60) + bytes(16) + P("<f", 45.0) + bytes(12) + P("<ff", 225.0, 0.0)
        b += P("<ffff", 1.5, 100, 0.5, 150)
        b += P("<f", 0.0) + P("<ffff", 0.4, 190, 0.1, 240)
        return b

    # "Beta Tide": secondary to the record at entry 12 ("Alpha Tide"), high
    # waters 30 min later x0.9 +0.1 m, low waters 40 min later x0.95 -0.05 m.
    @staticmethod
    def secondary_tide_station():
        return struct.pack("<HH6f", 0, 60, 30.0, 0.9, 0.1, 40.0, 0.95, -0.05)

    # "Gamma Port": an Admiralty standard port in metres: MHWS, MHWN, MLWN,
    # MLWS, mean level, g and H of M2, S2, K1, O1, no shallow-water terms.
    @staticmethod
    def admiralty_port():
        P = struct.pack
        return (P("<HH", 0, 0) + bytes(12) + P("<4f", 5.0, 4.0, 2.0, 1.0) + P("<f", 3.1) +
                P("<8f", 120, 1.8, 160, 0.6, 30, 0.12, 10, 0.08) + bytes(16))

    # "Gamma Haven": a secondary port on "Gamma Port": high waters at 00:00
    # and 06:00 there 20 and 10 min earlier, low waters 15 and 25 min later,
    # heights MHWS -0.3, MHWN -0.2, MLWN -0.1, MLWS 0 m.
    @staticmethod
    def admiralty_secondary():
        P = struct.pack
        return P("<HH", 0, 0) + bytes(12) + P("<8f", 0, -20, 360, -10, 0, 15, 360, 25) + P("<4f", -0.3, -0.2, -0.1, 0)

    # "Gamma Stream": hourly records from six hours before to six after high
    # water at "Gamma Port": hour, direction, spring rate, direction, neap rate.
    @staticmethod
    def tidal_stream():
        P = struct.pack
        b = P("<HH", 0, 0) + bytes(4)
        for hour in range(-6, 7):
            rate = round(2.4 * abs(math.sin(hour * math.pi / 6)), 1)
            d = 45 if hour < 0 else 225
            b += P("<bhfhf", hour, d, rate, d, round(rate / 2, 2))
        return b

    def defect(self, name, offset, **more):
        if name in self.defects:
            d = {"name": name, "what": PORT_DEFECTS[name], "offset": offset}
            d.update(more)
            self.facts_defects.append(d)
            return True
        return False

    @staticmethod
    def table(ttype, size, count, body):
        t = bytearray(struct.pack("<IHHHH", 12 + len(body), ttype, 0, size, count))
        return t + body

    def build(self, prefix=b""):
        """The section; a prefix (a chart-file header) goes before the directory."""
        P, S = struct.pack, self.sites
        tables = []  # (type, bytes); lists patched afterwards
        tok_index = {}
        for code in (1, 7):
            texts, recs = bytearray(), bytearray()
            first = 12 + 2 * len(self.TOKENS[code])
            for t in self.TOKENS[code]:
                recs += P("<H", first + len(texts))
                texts += t.encode() + b"\0"
            tok_index[code] = len(tables)
            tables.append((3, self.table(3, 2, len(self.TOKENS[code]), recs + texts)))
        icon_index = {}
        for mode, size in ((1, 8), (2, 4)):
            body = bytearray()
            for k in range(6):
                body += P("<H", 100 * mode + k) + bytes((mode * 16 + k + j) & 0xFF for j in range(size))
            icon_index[mode] = len(tables)
            tables.append((5, self.table(5, 2 + size, 6, body)))
        lang_at = len(tables)
        names = b"English\0Italiano\0"
        tables.append((2, self.table(2, 8, 2, bytes(16) + names)))
        modes_at = len(tables)
        tables.append((4, self.table(4, 6, 2, bytes(12))))
        # Groups: 1 Services, 2 Fuel (under 1), 3 Data (top). Items 1..9 then 10..15 for tables.
        groups = [(1, 1, 0), (2, 2, 1), (3, 9, 0)]
        items = [(0, 3, 2), (1, 4, 2), (2, 5, 1), (3, 6, 1), (4, 6, 0), (5, 21, 0), (0, 22, 0), (1, 17, 0),
                 (2, 18, 0), (3, 7, 3), (4, 8, 3), (5, 9, 3), (0, 10, 3), (1, 17, 0), (2, 17, 0)]
        if self.defect("bp-token-out-of-range", None, item=3, token=999):
            items[2] = (2, 999, 1)
        tables.append((6, self.table(6, 6, len(groups), b"".join(P("<HHH", *g) for g in groups))))
        tables.append((7, self.table(7, 6, len(items), b"".join(P("<HHH", *i) for i in items))))
        n = len(S)
        by_x = sorted(range(n), key=lambda i: S[i]["x"])
        by_name = sorted(range(n), key=lambda i: S[i]["name"].lower())
        hp = lambda code: 0 if code == 0 else 12 + 12 * (code - 1)
        geo_of, name_of = {}, {}
        geo = bytearray()
        for k, i in enumerate(by_x):
            geo_of[i] = 12 + 12 * k
            geo += P("<iiI", S[i]["x"], S[i]["y"], hp(i + 1))
        if self.defect("bp-code-out-of-range", 12, position=hp(n + 1)):
            struct.pack_into("<I", geo, 8, hp(n + 1))
        tables.append((8, self.table(8, 12, n, geo)))
        recs, texts = bytearray(), bytearray()
        for k, i in enumerate(by_name):
            name_of[i] = 12 + 12 * k
            recs += P("<III", 12 + 12 * n + len(texts), hp(S[i]["main"]), hp(i + 1))
            texts += S[i]["name"].encode() + b"\0"
        if self.defect("bp-position-off-record", 12, position=13):
            struct.pack_into("<I", recs, 8, 13)
        if "bp-name-unterminated" in self.defects:
            texts = texts[:-1]
            self.defect("bp-name-unterminated", None, site_name=S[by_name[-1]]["name"])
        tables.append((9, self.table(9, 12, n, recs + texts)))
        heads, recs = bytearray(), bytearray()
        for i, site in enumerate(S):
            heads += P("<III", 12 + 12 * n + len(recs), geo_of[i], name_of[i])
            kind = site.get("kind_code", PORT_KINDS[site["kind"]])
            count = len(site["items"])
            if i == n - 1 and self.defect("bp-items-overrun", None, site=n, count=1000):
                count = 1000
            recs += P("<HhhH", (kind << 5) | site["range"], site["dx"], site["dy"], count)
            for item, off in site["items"]:
                recs += P("<HI", item, off)
        tables.append((10, self.table(10, 12, n, heads + recs + b"\0\0")))
        tables.append((11, self.table(11, 4, len(PORT_MAP), b"".join(P("<HH", t, i) for t, i in PORT_MAP))))
        # Entry 0: the tide tables' first year, epochs and constituents.
        common = [(1, bytes(range(1, 13))), (2, b"constituents"), (0, P("<III", 2000, 60, 133))]
        body, data = bytearray(), bytearray()
        for cid, d in common:
            body += P("<HHI", cid, len(d), 12 + 8 * len(common) + len(data))
            data += d
        ccount = len(common) + 1 if self.defect("bp-table-overcount", None, count=len(common) + 1) else len(common)
        tables.append((12, self.table(12, 8, ccount, body + data)))
        # Records at 12 + 6 * index; a reference is its record's entry.
        for ttype, recsd in ((13, [(0x0100, 0, 0, self.tide_station()), (0x0102, 2, 0x2000, bytes(range(20))),
                                   (0x0100, 0, 12, self.secondary_tide_station()),
                                   (0x0180, 0, 0, self.admiralty_port()), (0x0180, 0, 30, self.admiralty_secondary())]),
                             (14, [(0x0208, 0, 0, self.rotary_station()), (0x0220, 13, 30, self.tidal_stream())])):
            recs, blocks = bytearray(), bytearray()
            first = 12 + 6 * len(recsd)
            for hdr, word, value, d in recsd:
                recs += P("<HI", hdr, first + len(blocks))
                blocks += P("<HIH", word, value, len(d)) + d
            if ttype == 13 and self.defect("bp-block-outside", None, block=0x7FFFFFF0):
                struct.pack_into("<I", recs, 2, 0x7FFFFFF0)
            if ttype == 13 and self.defect("bp-block-length", None, length=60000):
                struct.pack_into("<H", blocks, 6, 60000)
            tables.append((ttype, self.table(ttype, 6, len(recsd), recs + blocks)))
        # XF2: site 1 one group of 12 for code 215; site 3 groups of 3 and 20.
        sections = [[(215, [(1, 1000 + k) for k in range(12)])],
                    [(7, [(2, 2000 + k) for k in range(3)]), (215, [(3, 3000 + k) for k in range(20)])]]
        recs, body = bytearray(), bytearray()
        for groups_ in sections:
            recs += P("<I", 12 + 4 * len(sections) + len(body))
            for gi, (code, ents) in enumerate(groups_):
                cnt = len(ents)
                if gi == 0 and len(recs) == 4 and self.defect("bp-xf2-count", None, count=500):
                    cnt = 500
                body += P("<IH", cnt, code) + b"".join(P("<HI", f, u) for f, u in ents)
        tables.append((15, self.table(15, 4, len(sections), recs + body + bytes(4))))
        files = ["index.pbp", "alpha.jpg", "beta.pbp", "beta2.jpg", "marina.pbp"]
        recs, texts = bytearray(), bytearray()
        for f in files:
            recs += P("<I", 12 + 4 * len(files) + len(texts))
            texts += f.encode() + b"\0"
        tables.append((16, self.table(16, 4, len(files), recs + texts)))
        # Field descriptions: 256 every encoding, 257 contact fields (counted lists first).
        fields = {
            256: [(0, 0, 14, [15, 16]), (1, 0, 17, []), (1, 6, 17, []), (1, 1, 17, []), (2, 1, 12, []),
                  (2, 2, 20, []), (2, 3, 13, []), (2, 4, 13, []), (2, 0x21, 19, []), (2, 0x43, 19, []),
                  (2, 0x62, 19, []), (4, 1, 18, []), (4, 2, 18, [])],
            257: [(0, 128, 17, []), (2, 129, 20, []), (2, 130, 20, []), (4, 131, 18, []), (4, 132, 18, []),
                  (1, 0, 11, []), (2, 1, 12, [])],
        }
        recs, body = bytearray(), bytearray()
        for t, fl in fields.items():
            recs += P("<II", t, 12 + 8 * len(fields) + len(body))
            body += P("<H", 0xBEEF)
            for vt, kind, tok, ch in fl:
                body += P("<BBHB", vt, kind, tok, len(ch)) + b"".join(P("<H", c) for c in ch)
        tables.append((17, self.table(17, 8, len(fields), recs + body + bytes(8))))
        text = b"x" * 255 if "bp-text-255" in self.defects else b"Quay 1"
        self.defect("bp-text-255", None, length=255)
        site_values = {
            256: [bytes([2]) + bytes([len(text)]) + text + bytes([4]) + b"Note" + P("<H", 15) + P("<H", 24) +
                  P("<I", 0xFFFFFFFF) + P("<H", 0xFFFB) + P("<i", -7) + P("<H", 64) + P("<h", -128) + P("<I", 96) +
                  P("<H", 77) + P("<I", 0xFFFFFFFE),
                  bytes([1]) + bytes([0]) + bytes([0]) + P("<H", 0xFFFF) + P("<H", 0xFFFE) + P("<I", 5) +
                  P("<H", 0x7FFF) + P("<i", 0x7FFFFFFE) + P("<H", 32) + P("<h", 64) + P("<I", 192) + P("<H", 0xFFFF) +
                  P("<I", 1)],
            257: [bytes([2, 1, 2]) + bytes([1]) + P("<H", 5) + bytes([1]) + P("<I", 7) + bytes([0]) + bytes([0]) +
                  bytes([10]) + b"+39 010 11" + P("<H", 40),
                  bytes([0, 0, 0, 0, 0]) + bytes([10]) + b"+39 010 33" + P("<H", 12)],
        }
        for t, secs in site_values.items():
            recs, data = bytearray(), bytearray()
            for sv in secs:
                start = 12 + 8 * len(secs) + len(data)
                data += sv
                recs += P("<II", start, 12 + 8 * len(secs) + len(data))
            tables.append((t, self.table(t, 8, len(secs), recs + data)))

        # Directory, then the tables; lists that point at other tables patched in.
        entries = len(tables) + (1 if "bp-dir-entry-outside" in self.defects else 0)
        d = len(prefix)
        out = bytearray(prefix) + self.table(1, 4, entries, bytes(4 * entries))
        offsets = []
        for i, (_, t) in enumerate(tables):
            offsets.append(len(out))
            struct.pack_into("<I", out, d + 12 + 4 * i, len(out))
            out += t
        if self.defect("bp-dir-entry-outside", d + 12 + 4 * len(tables), entry=0x80000000):
            struct.pack_into("<I", out, d + 12 + 4 * len(tables), 0x80000000)
        la = offsets[lang_at]
        struct.pack_into("<HIH", out, la + 12, 1, offsets[tok_index[1]], 28)
        struct.pack_into("<HIH", out, la + 20, 7, offsets[tok_index[7]], 36)
        ma = offsets[modes_at]
        struct.pack_into("<HI", out, ma + 12, 1, offsets[icon_index[1]])
        struct.pack_into("<HI", out, ma + 18, 2, offsets[icon_index[2]])
        if "bp-table-past-file" in self.defects:
            out += self.table(99, 1, 0, b"")
            struct.pack_into("<I", out, len(out) - 12, 0x10000)
            struct.pack_into("<I", out, d + 12 + 4 * (len(tables) - 1), len(out) - 12)
            self.defect("bp-table-past-file", len(out) - 12, replaces_type=tables[-1][0])
        self.offsets = {t: offsets[i] for i, (t, _) in enumerate(tables)}
        return bytes(out)

    def facts(self, address):
        qual = list(PORT_KINDS)
        return {
            "address": address,
            "tables": {str(t): o for t, o in sorted(self.offsets.items())},
            "languages": [{"code": 1, "name": "English"}, {"code": 7, "name": "Italiano"}],
            "sites": [{"code": i + 1, "name": s["name"], "kind": s["kind"], "qualifier": qual.index(s["kind"]) + 1,
                       "x": s["x"], "y": s["y"], "icon": [s["x"] + s["dx"], s["y"] + s["dy"]], "main": s["main"],
                       "items": len(s["items"])} for i, s in enumerate(self.sites)],
            "defects": self.facts_defects,
        }


class CompanionWriter(Writer):
    """A companion chart file (same record layout, map 0 over the main card's
    map 0) holding one point layer: the features given, each at its "xy" in
    Mercator metres; the object-text names in its own text blocks."""

    def __init__(self, tables, layer, feats):
        Writer.__init__(self, tables, objtext=True)
        self.layer, self.feats = layer, feats

    def main_layers(self):
        return []

    def objtext_layers(self):
        return [(self.layer, 0, 0, 0, self.feats)]


# "Harbour Alpha" of the port section, where the guide entries stand.
PSG_POINT = (1052853, 6064515)


def psg_features(tables):
    """Guide entries at the port: every line of the information list (a list
    of categories, "&" in a name, a name text of 256 bytes), a repeat of the
    first, and a telephone-only entry."""
    row = tables.row
    uid = iter(range(7001, 8000))
    full = {"catser": [1, 2], "catsub": 3, "OBJNAM": 56, "strnam": "2 Harbour Road", "citynm": "Ostra",
            "stanam": "OS", "zipcde": "OS1 2AB", "telnum": "+1 555 0101", "frenum": "0800 555 0101",
            "faxnum": "+1 555 0102", "e_mail": "shop@ostra.example", "websit": "ostra.example/bait&tackle"}
    entries = [full, dict(full), {"telnum": "+1 555 0199"}, {"OBJNAM": 57}]
    x, y = PSG_POINT
    return [{"kind": 40, "s57": row("psgiio"), "zoom": 0x0F, "attrs": dict(a, uniqid=next(uid)), "xy": (x + 2 * n, y)}
            for n, a in enumerate(entries)]


def write_psg_file(out, tables):
    """TESTCARD.PSG beside the chart: the port-service guide entries (layer 188)."""
    feats = psg_features(tables)
    data, _ = CompanionWriter(tables, 188, feats).build()
    p = os.path.join(out, "RUDIRARA", "CHARTS", "TESTCARD.PSG")
    with tool_args.replacing(p, "wb") as f:
        f.write(data)
    return {"path": p, "layer": 188, "entries": [dict(f["attrs"], xy=list(f["xy"])) for f in feats]}


def write_port_files(out, dense=0, defects=(), plain=False, format1=False):
    """TESTCARD.BP2 (format 3, after a 16-byte chart header unless plain) and,
    with format1, PORTS1.BIN (58-byte header, the section at 64); their facts."""
    charts = os.path.join(out, "RUDIRARA", "CHARTS")
    head = bytearray(16)
    struct.pack_into("<HHI", head, 0, 16, 0, 0x081273AB)
    ps = PortSection(dense, defects)
    files = {}
    p = os.path.join(charts, "TESTCARD.BP2")
    with tool_args.replacing(p, "wb") as f:
        f.write(ps.build(b"" if plain else bytes(head)))
    files["bp2"] = dict(ps.facts(0), path=p, header=0 if plain else 16)
    if format1:
        h = bytearray(64)
        struct.pack_into("<HHHH", h, 0, 58, 0, 0x9753, 0x8642)
        struct.pack_into("<I", h, 54, 64)
        ps1 = PortSection(dense, defects)
        body = ps1.build()
        p = os.path.join(out, "PORTS1.BIN")
        with tool_args.replacing(p, "wb") as f:
            f.write(bytes(h) + body)
        files["format1"] = dict(ps1.facts(64), path=p)
    return files


def damage_bytes(data, percent, seed):
    """The file with round(size x percent / 100) of its bytes, at distinct
    offsets the seeded generator picks, each replaced by another value."""
    rng = random.Random(seed)
    out = bytearray(data)
    offsets = sorted(rng.sample(range(len(out)), min(len(out), round(len(out) * percent / 100.0))))
    for o in offsets:
        out[o] = (out[o] + rng.randrange(1, 256)) & 0xFF
    return bytes(out), {"percent": percent, "seed": seed, "offsets": offsets}


def write_folder(out, tables, maps=1, dense=0, defects=(), internal=None, internal_root=None, presentation=False,
                 choice=False, world=None, search=False, objtext=False, port_services=None, psg=False, writer=None,
                 damage=None):
    """port_services: None, or a dict with "sites" (extra dense sites), "defects",
    "plain" (the BP2 file without a chart-file header) and "format1". writer: a Writer built
    already (the lake card's). damage: None, or (percent, seed) for damage_bytes."""
    w = writer or Writer(tables, defects, maps, dense, presentation, choice, world, search, objtext)
    if port_services is not None:
        w.port_section = PortSection(port_services.get("sites", 0), port_services.get("defects", ()))
    data, facts = w.build()
    if damage is not None:
        data, facts["damage"] = damage_bytes(data, damage[0], damage[1])
    charts = os.path.join(out, "RUDIRARA", "CHARTS")
    os.makedirs(charts, exist_ok=True)
    with tool_args.replacing(os.path.join(out, "TESTCARD"), "wb"):
        pass
    if dense:
        for m in facts["maps"]:
            for layer in m["layers"]:
                layer["features"] = [f for f in layer["features"] if not f.get("dense")]
    paths = [os.path.join(charts, "TESTCARD.NV2")]
    if internal:
        root = internal_root or os.path.join(out, "internal")
        os.makedirs(os.path.join(root, "RUDIRARA", "CHARTS"), exist_ok=True)
        paths.append(os.path.join(root, "RUDIRARA", "CHARTS", internal))
    if port_services is not None:
        facts["port_files"] = write_port_files(out, port_services.get("sites", 0), port_services.get("defects", ()),
                                               port_services.get("plain", False), port_services.get("format1", False))
    if psg:
        facts["psg_file"] = write_psg_file(out, tables)
    for p in paths:
        with tool_args.replacing(p, "wb") as f:
            f.write(data)
        with tool_args.replacing(os.path.splitext(p)[0] + ".json") as f:
            json.dump(dict(facts, file=os.path.basename(p)), f, indent=1, sort_keys=True)
    return paths, facts


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    ap.add_argument("out", metavar="OUTDIR", help="the card's root folder")
    ap.add_argument("--tables", default=here, help="folder of s57_objects.tsv, s57_attributes.tsv, s57_texts.tsv")
    ap.add_argument("--maps", type=int, default=1, choices=range(1, 5))
    ap.add_argument("--choice", action="store_true",
                    help="five maps for the view choice (fine, coarse, partial, date line, resolution 0); "
                         "replaces --maps")
    ap.add_argument("--world", nargs="?", const="50.0,-1.0", metavar="LAT,LON[;LAT,LON...]",
                    help="empty maps over the whole world and nested around each LAT,LON (default 50.0,-1.0); "
                         "with --internal world.nv2 the built-in world chart; replaces --maps")
    ap.add_argument("--dense", type=tool_args.number(0, 100000), default=0,
                    help="extra soundings, 0 to 100,000 (and a quarter as many contours)")
    ap.add_argument("--internal", choices=INTERNAL_NAMES, help="also write the card under this internal name")
    ap.add_argument("--internal-root", help="internal storage root (default OUT/internal)")
    ap.add_argument("--defect", action="append", default=[], choices=sorted(DEFECTS))
    ap.add_argument("--damage", type=tool_args.number(0, 100, real=True), metavar="PERCENT",
                    help="overwrite this share (0 to 100) of the file's bytes with other values (facts \"damage\")")
    ap.add_argument("--damage-seed", type=int, default=1, help="with --damage: the generator's seed (default 1)")
    ap.add_argument("--presentation", action="store_true",
                    help="map 0 also carries every presentation family (navaids, lights, areas, lines, points); "
                         "with --dense, a dense harbour of such features too")
    ap.add_argument("--search", action="store_true",
                    help="map 0 also carries the object search's content: twelve overlapping areas at one point, "
                         "lines and points at equal distances (facts \"search\")")
    ap.add_argument("--objtext", action="store_true",
                    help="map 0 also carries the object texts' content east of the depth bands: navaid groups "
                         "in every master/slave shape, lights of several colours and LITCHR 21-24, cardinal "
                         "marks, port-service guides, names in English and Italian (facts \"objtext\"), a land "
                         "area holding two lakes (facts \"objtext_areas\")")
    ap.add_argument("--port-services", action="store_true",
                    help="a port-services section behind the port-services directory and TESTCARD.BP2 beside the "
                         "chart (facts \"port_section\", \"port_files\")")
    ap.add_argument("--psg", action="store_true",
                    help="TESTCARD.PSG beside the chart: port-service guide entries at \"Harbour Alpha\" "
                         "(facts \"psg_file\")")
    ap.add_argument("--bp-sites", type=tool_args.number(0, 50000), default=0,
                    help="with --port-services: this many extra (dense) sites (0 to 50,000)")
    ap.add_argument("--bp-plain", action="store_true", help="with --port-services: TESTCARD.BP2 without a chart header")
    ap.add_argument("--bp-format1", action="store_true", help="with --port-services: also OUT/PORTS1.BIN, format 1")
    ap.add_argument("--bp-defect", action="append", default=[], choices=sorted(PORT_DEFECTS))
    ap.add_argument("--lake", action="store_true",
                    help="instead: Lake Constance from the shoreline extract (--shore), with depths made up from "
                         "the distance to shore, the channel into Friedrichshafen, wrecks, rocks and names")
    ap.add_argument("--shore", help="with --lake: the shoreline extract (default tools/lakeshore.txt)")
    a = ap.parse_args(argv)
    world = None
    if a.world:
        try:
            world = [tuple(float(v) for v in c.split(",")) for c in a.world.split(";")]
        except ValueError:
            world = []
        if not world or any(len(p) != 2 or not (-90 <= p[0] <= 90 and -180 <= p[1] <= 180) for p in world):
            ap.error("--world wants LAT,LON[;LAT,LON...] in degrees, not %r" % a.world)
    tables = read_tables(a.tables, "chartcard")
    if tables is None:
        return 1

    def write():
        if a.lake:
            import chartcard_lake
            import lakeshore
            try:
                w = chartcard_lake.LakeWriter(tables, a.shore or lakeshore.DEFAULT)
            except (lakeshore.ShoreError, OSError) as e:
                print("chartcard: %s" % e, file=sys.stderr)
                return 1
            paths, facts = write_folder(a.out, tables, writer=w)
        else:
            paths, facts = write_folder(a.out, tables, a.maps, a.dense, a.defect, a.internal, a.internal_root,
                                        a.presentation, a.choice,
                                        world, a.search, a.objtext,
                                        {"sites": a.bp_sites, "defects": a.bp_defect, "plain": a.bp_plain,
                                         "format1": a.bp_format1} if a.port_services else None, a.psg,
                                        damage=(a.damage, a.damage_seed) if a.damage is not None else None)
        for p in paths:
            tool_args.say("%s: %d bytes" % (p, facts["size"]))
        return 0
    return tool_args.run(ap, write, a.out, a.internal_root if a.internal else None)


if __name__ == "__main__":
    sys.exit(main())
