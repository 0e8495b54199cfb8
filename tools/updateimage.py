#!/usr/bin/env python3
"""Write a software-update image: filler bytes, then a 512-byte trailer of
NUL-ended "key=value" texts that the unit checks (model and version).

Usage: updateimage.py OUT [--entry key=value ...] [--model NAME] [--version N]
                          [--body BYTES] [--no-final-nul] [--size BYTES]

--entry adds texts in the order given (a second "model", a "version" first);
--model and --version are shorthands appended after them. --no-final-nul
fills the trailer so that the last text runs to its end without a NUL.
--size cuts the whole file to that many bytes (under 512: no whole trailer).
Examples: updateimage.py NEW.BIN --model all --version 1950
          updateimage.py ALLS.bin --model alls --version 2000
          updateimage.py TWO.BIN --entry version=1950 --entry model=all --entry model=TR123
Python standard library only.
"""
import argparse
import sys

import tool_args

TRAILER = 512


def trailer(entries, no_final_nul=False):
    """The trailer of the texts; None when they do not fit it."""
    data = b"".join(e.encode("latin-1") + b"\0" for e in entries)
    if no_final_nul and entries:
        data = data[:-1]
        data += b"x" * (TRAILER - len(data))
    if len(data) > TRAILER:
        return None
    return data + b"\0" * (TRAILER - len(data))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog="exit status: 0 written, 1 not written, 2 usage")
    ap.add_argument("out", metavar="OUT", help="the image written")
    # The trailer's texts are Latin-1.
    text = tool_args.latin1()
    ap.add_argument("--entry", action="append", default=[], metavar="KEY=VALUE", type=text)
    ap.add_argument("--model", metavar="NAME", type=text)
    ap.add_argument("--version", metavar="N", type=text)
    ap.add_argument("--body", type=tool_args.number(0, 64 << 20), default=4096, metavar="BYTES",
                    help="the filler's length (0 to 64 MiB)")
    ap.add_argument("--no-final-nul", action="store_true")
    ap.add_argument("--size", type=tool_args.number(0), metavar="BYTES", help="the whole file cut to BYTES (0 or more)")
    a = ap.parse_args()
    entries = list(a.entry)
    if a.model is not None:
        entries.append("model=" + a.model)
    if a.version is not None:
        entries.append("version=" + a.version)
    tail = trailer(entries, a.no_final_nul)
    if tail is None:
        ap.error("--entry, --model and --version: the texts exceed the trailer's %d bytes" % TRAILER)
    data = bytes((i * 7) & 0xFF for i in range(a.body)) + tail
    if a.size is not None:
        data = data[:a.size]

    def write():
        with tool_args.replacing(a.out, "wb") as f:
            f.write(data)
    return tool_args.run(ap, write, a.out)


if __name__ == "__main__":
    sys.exit(main())
