#!/usr/bin/env python3
"""Packs files of a folder the card writers made into one fuzz input of the
card-folder form (tests/fuzz/card_folder.h): [name index][length U16 LE][bytes]
per file, in the order of the target's name list. Files longer than 65535
bytes are cut there; names not on the list are left out.

    fuzzpack.py --names a.bin,b.bin,... FOLDER OUTFILE
"""
import argparse
import os
import struct
import sys

import tool_args


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="exit status: 0 written, 1 FOLDER unreadable or OUTFILE not written, 2 usage")
    p.add_argument("--names", required=True, help="the target's names, comma separated, in its order")
    p.add_argument("folder", metavar="FOLDER", help="the folder the card writers made")
    p.add_argument("out", metavar="OUTFILE", help="the fuzz input written")
    opts = p.parse_args(argv)
    return tool_args.run(p, lambda: pack(opts), opts.out)


def pack(opts):
    names = opts.names.split(",")
    present = {n.lower(): n for n in os.listdir(opts.folder)}
    out = bytearray()
    for i, name in enumerate(names):
        real = present.get(name.lower())
        if real is None:
            continue
        with tool_args.reading(os.path.join(opts.folder, real), "rb") as f:
            body = f.read()[:0xFFFF]
        out += struct.pack("<BH", i, len(body)) + body
    with tool_args.replacing(opts.out, "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
