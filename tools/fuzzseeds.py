#!/usr/bin/env python3
"""Seed inputs for the fuzz targets whose formats no card writer makes:
the XMODEM line, the settings store's files, the screen captures and the
storage-update scripts.

    fuzzseeds.py xmodem|settings|capture|movinand OUTDIR

The card-folder targets take the form of tests/fuzz/card_folder.h (see
fuzzpack.py); names are given by their index in the target's list.
"""
import argparse
import os
import struct
import sys
import zlib

import tool_args


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def block(number, payload, size):
    body = payload.ljust(size, b"\x1a")
    head = bytes([0x01 if size == 128 else 0x02, number & 0xFF, (~number) & 0xFF])
    return head + body + struct.pack(">H", crc16(body))


def records(files):
    """files: (index, bytes) pairs in the card-folder form."""
    return b"".join(struct.pack("<BH", i, len(b)) + b for i, b in files)


def xmodem(out):
    seeds = {
        # mode 0: two blocks into the buffer, then the end
        "receive": b"\x00" + block(1, b"hello" * 50, 1024) + block(2, b"tail", 128) + b"\x04\x04",
        # mode 1: a block, the same block again (its ACK lost), a bad CRC, the end
        "repeat": b"\x01" + block(1, b"A" * 1024, 1024) + block(1, b"A" * 1024, 1024)
        + block(2, b"B", 128)[:-1] + b"\x00" + b"\x04",
        # mode 1: the sender cancels
        "cancel": b"\x01" + block(1, b"x", 128) + b"\x18\x18",
        # mode 2: a receiver asking for CRC, taking three blocks, the end
        "send": b"\x02C\x06\x15\x06\x06\x15\x06\x06",
    }
    for name, data in seeds.items():
        with tool_args.replacing(os.path.join(out, name), "wb") as f:
            f.write(data)


def slot_of(key):
    value = 0
    for c in key[1:]:
        value = value * 36 + (ord(c) - 48 if c.isdigit() else ord(c) - 55)
    return value


def settings(out):
    # nvr_entries.dat (0), nvr_statbit.dat (1), sonar.dat (2), personal.dat (3)
    slots = {slot_of("SA01"): 3, slot_of("SBKL"): 80, slot_of("S0Z9"): 0xFFFFFFFF}
    top = max(slots) + 1
    entries = bytearray(4 * top)
    bits = bytearray(1459 * 4)
    for s, v in slots.items():
        entries[4 * s:4 * s + 4] = struct.pack("<I", v)
        bits[(s // 32) * 4:(s // 32) * 4 + 4] = struct.pack(
            "<I", struct.unpack("<I", bits[(s // 32) * 4:(s // 32) * 4 + 4])[0] | (1 << (s % 32)))
    seeds = {
        "store": records([(0, bytes(entries)), (1, bytes(bits)), (2, bytes(range(256)) * 4), (3, b"P" * 128)]),
        "bits-only": records([(1, bytes(bits))]),
        "short-bits": records([(0, bytes(entries)), (1, bytes(bits[:100]))]),
    }
    for name, data in seeds.items():
        with tool_args.replacing(os.path.join(out, name), "wb") as f:
            f.write(data)


def png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(pixel(x, y) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def thumb(name, waypoint, x, y):
    head = bytearray(32)
    head[0] = 1
    head[1] = 1 if waypoint else 0
    head[8:12] = b"\x12\x34\x56\x78"
    head[12:16] = struct.pack(">i", x)
    head[16:20] = struct.pack(">i", y)
    head[20:20 + len(name)] = name.encode()[:12]
    pixels = b"".join(struct.pack(">H", (c + 256 * r) & 0xFFFF) for r in range(120) for c in range(200))
    return bytes(head) + pixels


def capture(out):
    # S00001.DAT (0), S00001.PNG (1), R00002.DAT (2), S00003.DAT (3), S00003.PNG (4), S00004.DAT (5)
    blue = png(800, 480, lambda x, y: b"\x20\x40\xc0")
    small = png(16, 8, lambda x, y: bytes([x * 16, y * 32, 0]))
    seeds = {
        "two": records([(0, thumb("Harbour", True, -2, 0)), (1, blue), (3, thumb("", False, 5, 7)), (4, small)]),
        "recording": records([(2, thumb("Rec", False, 0, 0)), (5, thumb("Four", True, 1, 1)[:1000])]),
    }
    for name, data in seeds.items():
        with tool_args.replacing(os.path.join(out, name), "wb") as f:
            f.write(data)


def movinand(out):
    # movinand.inf (0), image.bin (1), update.img (2), movinand.sig (3), data.txt (4), sub/one.txt (5), store.sig (6)
    seeds = {
        "copy-dir": records([(0, b"FILE=sub\nMETHOD=COPY\nSIGNATURE=NEW1\n"), (5, b"one"), (6, b"OLD0")]),
        "copy-image": records([(0, b"FILE = image.bin\r\nMETHOD = copy\r\nSIGNATURE= A B \n"), (1, bytes(range(256)) * 8)]),
        "compare": records([(0, b"METHOD=Compare\nFILE=sub\nSIGNATURE=S"), (5, b"one"), (6, b"S")]),
        "image": records([(0, b"FILE=update.img\nMETHOD=IMAGE\nSIGNATURE=S\n"), (6, b"S"), (3, b"S")]),
        "escape": records([(0, b"FILE=../../app\nMETHOD=COPY\nSIGNATURE=X\n"), (4, b"data")]),
    }
    for name, data in seeds.items():
        with tool_args.replacing(os.path.join(out, name), "wb") as f:
            f.write(data)


TARGETS = {"xmodem": xmodem, "settings": settings, "capture": capture, "movinand": movinand}


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog=tool_args.WRITTEN)
    ap.add_argument("target", choices=sorted(TARGETS), help="the fuzz target the seeds are for")
    ap.add_argument("outdir", metavar="OUTDIR", help="the folder the seeds go in (made when missing)")
    a = ap.parse_args(argv)

    def write():
        os.makedirs(a.outdir, exist_ok=True)
        TARGETS[a.target](a.outdir)
    return tool_args.run(ap, write, a.outdir)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
