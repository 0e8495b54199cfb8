#!/usr/bin/env python3
"""Writes a built-in base-map file set ("zadadar.zuz" and its segment files) for tests.

    zuzwriter.py OUTDIR [--segment-size N] [--name NAME] [broken-variant flags]
                 [content flags of zuzwriter_data / zuzwriter_tiles]

The logical file is a 168-byte header followed by blocks (16-byte header and
data; compressed data is 4 bytes, the inflated length, then a zlib stream).
Logical offset o lies in segment o // FileSegmentSize; segment 0 is the base
file, segment i the base name with the extension "k" and two lower-case
hexadecimal digits of i ("x" for a digit above 15). No block crosses a
segment.

The content comes from tools/zuzwriter_data.py (dictionary, features,
presentation: add_arguments(parser), add_data(writer, opts) -> catalog) and
tools/zuzwriter_tiles.py (tile index and vector tiles: add_arguments(parser),
add_tiles(writer, catalog, opts)) when they can be imported; without them a
small dictionary, feature table, values and definitions stand in.

Each broken-variant flag spoils one thing of the layout (see BROKEN below);
the block-level ones act on the first block of --target-block (default the
feature definitions, 515). Python 3 standard library only.
"""
import argparse
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_args  # noqa: E402
from tool_args import number  # noqa: E402

MAGIC = b"oletnaV\0"
HEADER_SIZE = 168
BLOCK_HEADER_SIZE = 16
DEFAULT_SEGMENT_SIZE = 0x40000000
# The header's 64-bit fields.
WHOLE64 = number(-2 ** 63, 2 ** 63 - 1)

CHAINS = ("tile", "presentation", "feature", "dictionary")

# Block kinds.
DICTIONARY = 3
TILE_INDEX = 4
LEAF_TILE_INDEX = 5
RASTER_BLOCK = 256
FEATURE_TABLE = 513
FEATURE_VALUES = 514
FEATURE_DEFINITIONS = 515
VECTOR_TILE = 516
COLOR_TABLE = 768
TEXTURE_MAP = 769
TEXT_DEFINITIONS_OLD = 770
POINT_DEFINITIONS = 771
LINE_DEFINITIONS = 772
AREA_DEFINITIONS = 773
VECTOR_OPTIONS = 774
TEXT_DEFINITIONS = 776

COMPRESSED = 1

# Header fields in stored order: (name, struct format).
HEADER_FIELDS = [
    ("FormatId", "8s"), ("HeaderSize", "q"), ("BlockHeaderSize", "q"), ("FileSegmentSize", "q"),
    ("FileSegmentCount", "q"), ("Uuid", "16s"), ("Version", "q"), ("MinimumVersion", "q"),
    ("Flags", "q"), ("TileSize", "q"), ("TileOffset", "q"), ("PresentationOffset", "q"),
    ("FeatureOffset", "q"), ("DictionaryOffset", "q"), ("InfoOffset", "q"),
    ("SoftwareVersionMajor", "i"), ("SoftwareVersionMinor", "i"), ("SoftwareVersionBuild", "i"),
    ("SoftwareVersionRevision", "i"), ("BuildNumberIndex", "I"), ("EngineeringRevIndex", "I"),
    ("PartNameIndex", "I"), ("BuildNumber", "I"), ("PartNumberMinor", "I"), ("PartNumberMajor", "I"),
]
HEADER_FORMAT = "<" + "".join(f for _, f in HEADER_FIELDS)
assert struct.calcsize(HEADER_FORMAT) == HEADER_SIZE

CHAIN_HEAD_FIELD = {
    "tile": "TileOffset", "presentation": "PresentationOffset",
    "feature": "FeatureOffset", "dictionary": "DictionaryOffset",
}

# Broken variants: flag name -> what it spoils.
BROKEN = {
    "short-file": "a base file of 10 bytes",
    "magic-reading-order": 'the magic written "Vantelo\\0" instead of reversed',
    "header-size": "HeaderSize N (16, 56, 128 ...); the stored header is cut to N bytes",
    "version": "Version N",
    "minimum-version": "MinimumVersion N",
    "missing-segment": "FileSegmentCount one more than the segment files written",
    "bad-segment-size": "FileSegmentSize N in the header (the layout keeps the real size)",
    "bad-segment-count": "FileSegmentCount N in the header",
    "tile-size": "TileSize N",
    "negative-chain-head": "DictionaryOffset -16",
    "chain-head-missing-segment": "DictionaryOffset in a segment beyond FileSegmentCount",
    "looping-chain": "the last presentation block links back to the first one",
    "next-missing-segment": "the first presentation block links into a segment beyond FileSegmentCount",
    "negative-datasize": "DataSize -100 on the target block",
    "oversized-datasize": "DataSize past the end of its segment on the target block",
    "short-compressed": "the target block compressed with DataSize 2",
    "empty-compressed": "the target block compressed with DataSize 4 (no zlib bytes)",
    "truncated-zlib": "the target block's zlib stream cut to half",
    "corrupt-zlib": "the target block's zlib stream with damaged deflate data",
    "huge-inflation": "the target block inflating to N MiB of zeros",
}


def hexdigit(v):
    """One digit of a segment extension: 0-9, a-f, or x above 15."""
    return "0123456789abcdef"[v] if 0 <= v <= 15 else "x"


def segment_file_name(base, index):
    """The file name of segment index (0 is the base file itself)."""
    if index == 0:
        return base
    ext = "k" + hexdigit(index // 16) + hexdigit(index % 16)
    dot = base.rfind(".")
    if dot < 0:
        return base + "." + ext
    return base[:dot + 1] + ext


def compress_payload(payload, level=9):
    """Compressed block data: the inflated length, then a zlib stream."""
    return struct.pack("<I", len(payload)) + zlib.compress(payload, level)


class Block:
    """One block placed at a logical offset; its header fields may be spoiled before writing."""

    def __init__(self, offset, block_id, data, flags, chain):
        self.offset = offset
        self.block_id = block_id
        self.data = data
        self.flags = flags
        self.chain = chain
        self.data_size = len(data)  # as stored in the header
        self.next = 0

    def size(self):
        return BLOCK_HEADER_SIZE + len(self.data)

    def encode(self):
        return struct.pack("<HHiq", self.block_id, self.flags, self.data_size, self.next) + self.data


class LayoutError(ValueError):
    """The blocks do not fit the segment size asked for."""


class Refused(ValueError):
    """A variant asked for that the set cannot carry."""


class ZuzWriter:
    """Lays out blocks at logical offsets and writes the segment files.

    Offsets are given out as blocks are added, so a block that points at
    others (a tile-index node) is added after them. Chains are linked in the
    order their blocks were added.
    """

    def __init__(self, segment_size=DEFAULT_SEGMENT_SIZE, header_size=HEADER_SIZE):
        self.header = {name: 0 for name, _ in HEADER_FIELDS}
        self.header.update({
            "FormatId": MAGIC, "HeaderSize": header_size, "BlockHeaderSize": BLOCK_HEADER_SIZE,
            "FileSegmentSize": segment_size, "FileSegmentCount": None, "Uuid": bytes(range(16)),
            "Version": 4, "MinimumVersion": 4, "TileSize": 256,
        })
        self.segment_size = segment_size
        self.blocks = []
        self.chains = {c: [] for c in CHAINS}
        self.pos = HEADER_SIZE  # next free logical offset
        self.truncate_base = None
        self.explicit_heads = set()

    # --- placing blocks ---

    def _place(self, size):
        """Logical offset for size bytes that do not cross a segment."""
        seg = self.segment_size
        if size > seg:
            raise LayoutError("block of %d bytes larger than a segment of %d" % (size, seg))
        if self.pos // seg != (self.pos + size - 1) // seg:
            self.pos = (self.pos // seg + 1) * seg
        at = self.pos
        self.pos += size
        return at

    def new_segment(self):
        """Moves the next block to the start of the next segment file."""
        seg = self.segment_size
        self.pos = (self.pos // seg + 1) * seg
        return self.pos // seg

    def segment_of(self, offset):
        return offset // self.segment_size

    def add_block(self, block_id, payload, compressed=False, chain=None):
        data = compress_payload(payload) if compressed else bytes(payload)
        flags = COMPRESSED if compressed else 0
        block = Block(0, block_id, data, flags, chain)
        block.offset = self._place(block.size())
        block.payload = bytes(payload)
        self.blocks.append(block)
        if chain is not None:
            if chain not in self.chains:
                raise ValueError("no chain %r" % chain)
            if self.chains[chain]:
                self.chains[chain][-1].next = block.offset
            self.chains[chain].append(block)
        return block

    def add_chain_block(self, chain, block_id, payload, compressed=False):
        """Appends a block to one of the four chains; returns its logical offset."""
        return self.add_block(block_id, payload, compressed, chain).offset

    def add_loose_block(self, block_id, payload, compressed=False):
        """A block on no chain (tile blocks are reached through the tile index); its logical offset."""
        return self.add_block(block_id, payload, compressed).offset

    def block_at(self, offset):
        for b in self.blocks:
            if b.offset == offset:
                return b
        return None

    def first_block(self, block_id):
        for b in self.blocks:
            if b.block_id == block_id:
                return b
        return None

    # --- writing ---

    def header_bytes(self):
        h = dict(self.header)
        for chain, field in CHAIN_HEAD_FIELD.items():
            if self.chains[chain] and field not in self.explicit_heads:
                h[field] = self.chains[chain][0].offset
        if h["FileSegmentCount"] is None:
            h["FileSegmentCount"] = self.segment_count()
        raw = struct.pack(HEADER_FORMAT, *[h[name] for name, _ in HEADER_FIELDS])
        stored = max(0, min(int(self.header["HeaderSize"]), HEADER_SIZE))
        return raw[:stored] + bytes(HEADER_SIZE - stored)

    def set_chain_head(self, chain, offset):
        """Overrides a chain head of the header (for broken variants)."""
        self.header[CHAIN_HEAD_FIELD[chain]] = offset
        self.explicit_heads.add(CHAIN_HEAD_FIELD[chain])

    def segment_count(self):
        last = max([HEADER_SIZE - 1] + [b.offset + b.size() - 1 for b in self.blocks])
        return last // self.segment_size + 1

    def write(self, outdir, name="zadadar.zuz"):
        """Writes the base file and its segments; returns the list of paths written."""
        os.makedirs(outdir, exist_ok=True)
        count = self.segment_count()
        images = [bytearray() for _ in range(count)]
        images[0] += self.header_bytes()
        seg = self.segment_size
        for b in sorted(self.blocks, key=lambda b: b.offset):
            s, at = b.offset // seg, b.offset % seg
            img = images[s]
            if len(img) < at:
                img += bytes(at - len(img))
            img += b.encode()
        if self.truncate_base is not None:
            images[0] = images[0][:self.truncate_base]
        cut = getattr(self, "truncate_segment", None)
        if cut is not None and 0 < cut < count:
            images[cut] = images[cut][:len(images[cut]) // 2]
        paths = []
        base = os.path.join(outdir, name)
        for i, img in enumerate(images):
            if i != 0 and i == getattr(self, "drop_segment", None):
                continue
            path = segment_file_name(base, i)
            with tool_args.replacing(path, "wb") as f:
                f.write(img)
            paths.append(path)
        return paths


# --- content without the data module: a small dictionary and one feature ---

def dictionary_payload(strings, language=0xFFFF, flags=0):
    """A dictionary block's data: header, offset table, string bytes."""
    enc = [s.encode("latin-1") if isinstance(s, str) else bytes(s) for s in strings]
    offs, at = [], 0
    for e in enc:
        offs.append(at)
        at += len(e)
    offs.append(at)
    head = bytes(16) + struct.pack("<iHHQ", len(enc), flags, language, 0)
    return head + struct.pack("<%di" % len(offs), *offs) + b"".join(enc)


def fallback_data(writer, opts):
    strings = ["BUILD-123", "ENG-A", "PART-NAME", "Land", "Name"]
    writer.add_chain_block("dictionary", DICTIONARY, dictionary_payload(strings))
    writer.header.update({"BuildNumberIndex": 0, "EngineeringRevIndex": 1, "PartNameIndex": 2})
    writer.add_chain_block("feature", FEATURE_TABLE, struct.pack("<II", 0, 0))
    writer.add_chain_block("feature", FEATURE_VALUES, struct.pack("<i", 3))
    definition = struct.pack("<HHIIfiiii", 32, 8, 3, 0, 0.0, 0, -1, -1, -1) + struct.pack("<IHBB", 4, 0x0D01, 4, 0)
    writer.add_chain_block("feature", FEATURE_DEFINITIONS, definition, compressed=True)
    return {"strings": strings}


def _import(name):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    try:
        return __import__(name)
    except ImportError:
        return None
    finally:
        sys.path.pop(0)


# --- broken variants ---

def add_broken_arguments(parser):
    g = parser.add_argument_group("broken variants (one flag each)")
    g.add_argument("--short-file", action="store_true", help=BROKEN["short-file"])
    g.add_argument("--magic-reading-order", action="store_true", help=BROKEN["magic-reading-order"])
    g.add_argument("--header-size", type=WHOLE64, help=BROKEN["header-size"])
    g.add_argument("--version", type=WHOLE64, help=BROKEN["version"])
    g.add_argument("--minimum-version", type=WHOLE64, help=BROKEN["minimum-version"])
    g.add_argument("--missing-segment", action="store_true", help=BROKEN["missing-segment"])
    g.add_argument("--bad-segment-size", type=WHOLE64, help=BROKEN["bad-segment-size"])
    g.add_argument("--bad-segment-count", type=WHOLE64, help=BROKEN["bad-segment-count"])
    g.add_argument("--tile-size", type=WHOLE64, help=BROKEN["tile-size"])
    g.add_argument("--negative-chain-head", action="store_true", help=BROKEN["negative-chain-head"])
    g.add_argument("--chain-head-missing-segment", action="store_true",
                   help=BROKEN["chain-head-missing-segment"])
    g.add_argument("--looping-chain", action="store_true", help=BROKEN["looping-chain"])
    g.add_argument("--next-missing-segment", action="store_true", help=BROKEN["next-missing-segment"])
    g.add_argument("--negative-datasize", action="store_true", help=BROKEN["negative-datasize"])
    g.add_argument("--oversized-datasize", action="store_true", help=BROKEN["oversized-datasize"])
    g.add_argument("--short-compressed", action="store_true", help=BROKEN["short-compressed"])
    g.add_argument("--empty-compressed", action="store_true", help=BROKEN["empty-compressed"])
    g.add_argument("--truncated-zlib", action="store_true", help=BROKEN["truncated-zlib"])
    g.add_argument("--corrupt-zlib", action="store_true", help=BROKEN["corrupt-zlib"])
    g.add_argument("--huge-inflation", type=number(1, 1024), metavar="MIB", help=BROKEN["huge-inflation"])
    g.add_argument("--target-block", type=number(0, 0xFFFF), default=FEATURE_DEFINITIONS,
                   help="block kind the block-level variants act on (default 515)")


def _replace_data(writer, block, data):
    """Gives a block new data. A longer one moves the block to the end of the
    file and relinks whatever pointed at it (chain heads follow the block)."""
    if len(data) > len(block.data):
        old = block.offset
        block.data = data
        block.offset = writer._place(block.size())
        for b in writer.blocks:
            if b.next == old:
                b.next = block.offset
    else:
        block.data = data
    block.data_size = len(data)


def apply_broken(writer, opts):
    h = writer.header
    if opts.magic_reading_order:
        h["FormatId"] = b"Vantelo\0"
    if opts.header_size is not None:
        h["HeaderSize"] = opts.header_size
    if opts.version is not None:
        h["Version"] = opts.version
    if opts.minimum_version is not None:
        h["MinimumVersion"] = opts.minimum_version
    if opts.tile_size is not None:
        h["TileSize"] = opts.tile_size
    if opts.bad_segment_size is not None:
        h["FileSegmentSize"] = opts.bad_segment_size
    if opts.bad_segment_count is not None:
        h["FileSegmentCount"] = opts.bad_segment_count
    if opts.short_file:
        writer.truncate_base = 10
    beyond = (writer.segment_count() + 1) * writer.segment_size + 32
    if opts.negative_chain_head:
        writer.set_chain_head("dictionary", -16)
    if opts.chain_head_missing_segment:
        writer.set_chain_head("dictionary", beyond)
    pres = writer.chains["presentation"] or writer.chains["feature"]
    if opts.looping_chain and pres:
        pres[-1].next = pres[0].offset
    if opts.next_missing_segment and pres:
        pres[0].next = beyond

    target = writer.first_block(opts.target_block)
    if target is None:
        asked = [v for v in ("negative_datasize", "oversized_datasize", "short_compressed", "empty_compressed",
                             "truncated_zlib", "corrupt_zlib", "huge_inflation") if getattr(opts, v)]
        if asked:
            raise Refused("--%s: the set has no block of kind %d (--target-block)" %
                          (asked[0].replace("_", "-"), opts.target_block))
        return
    if opts.negative_datasize:
        target.data_size = -100
    if opts.oversized_datasize:
        seg_end = (target.offset // writer.segment_size + 1) * writer.segment_size
        target.data_size = min(seg_end - target.offset, 0x7FFFFFFF)
    if opts.short_compressed:
        target.flags |= COMPRESSED
        _replace_data(writer, target, struct.pack("<H", 0))
    if opts.empty_compressed:
        target.flags |= COMPRESSED
        _replace_data(writer, target, struct.pack("<I", 0))
    if opts.truncated_zlib or opts.corrupt_zlib:
        data = compress_payload(target.payload)
        if opts.truncated_zlib:
            data = data[:4 + (len(data) - 4) // 2]
        else:
            body = bytearray(data)
            for i in range(6, len(body) - 4):
                body[i] = 0xFF  # a run of 0xFF is no valid deflate block
            data = bytes(body)
        target.flags |= COMPRESSED
        _replace_data(writer, target, data)
    if opts.huge_inflation:
        target.flags |= COMPRESSED
        _replace_data(writer, target, compress_payload(bytes(opts.huge_inflation << 20)))


# --- command line ---

def build_parser(modules):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    parser.add_argument("outdir", metavar="OUTDIR", help="the folder the file set goes in")
    # The segments' names put "kNN" for the base name's extension, or add ".kNN".
    parser.add_argument("--name", default="zadadar.zuz", type=tool_args.file_name(".k00"),
                        help="base file name (default zadadar.zuz)")
    parser.add_argument("--segment-size", type=number(1, 2 ** 63 - 1, base=0), default=DEFAULT_SEGMENT_SIZE,
                        help="FileSegmentSize used for the layout (default 0x40000000)")
    u = parser.add_argument_group("update cards (a newer set, or one that breaks on the way)")
    u.add_argument("--part-minor", type=number(0, 0xFFFFFFFF), help="PartNumberMinor N (the data version)")
    u.add_argument("--build-number", type=number(0, 0xFFFFFFFF),
                   help="BuildNumber N (the software number x 1000)")
    u.add_argument("--drop-segment", type=number(1), help="segment file N is not written (a hole in the set)")
    u.add_argument("--truncated-segment", type=number(1), help="segment file N cut to half its length")
    add_broken_arguments(parser)
    for m in modules:
        if m is not None:
            m.add_arguments(parser)
    return parser


def main(argv=None):
    data_mod = _import("zuzwriter_data")
    tiles_mod = _import("zuzwriter_tiles")
    parser = build_parser([data_mod, tiles_mod])
    opts = parser.parse_args(argv)
    writer = ZuzWriter(segment_size=opts.segment_size)
    try:
        catalog = data_mod.add_data(writer, opts) if data_mod else fallback_data(writer, opts)
        if tiles_mod:
            tiles_mod.add_tiles(writer, catalog, opts)
        apply_broken(writer, opts)
    except LayoutError as e:
        parser.error("--segment-size %d: %s" % (opts.segment_size, e))
    except Refused as e:
        parser.error(str(e))
    # A segment the set does not have would be no hole and no cut file.
    last = writer.segment_count() - 1
    for flag, n in (("--drop-segment", opts.drop_segment), ("--truncated-segment", opts.truncated_segment)):
        if n is not None and n > last:
            parser.error("%s %d: the set's segments after the base file are %s" %
                         (flag, n, "1 to %d" % last if last else "none"))
    if opts.part_minor is not None:
        writer.header["PartNumberMinor"] = opts.part_minor
    if opts.build_number is not None:
        writer.header["BuildNumber"] = opts.build_number
    writer.drop_segment = opts.drop_segment
    writer.truncate_segment = opts.truncated_segment
    if opts.missing_segment:
        # The last segment named by the count is never written.
        writer.header["FileSegmentCount"] = writer.segment_count() + 1

    def write():
        for p in writer.write(opts.outdir, opts.name):
            tool_args.say(p)
    return tool_args.run(parser, write, opts.outdir)


if __name__ == "__main__":
    sys.exit(main())
