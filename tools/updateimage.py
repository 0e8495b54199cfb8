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

TRAILER = 512


def trailer(entries, no_final_nul=False):
    data = b"".join(e.encode("latin-1") + b"\0" for e in entries)
    if no_final_nul and entries:
        data = data[:-1]
        data += b"x" * (TRAILER - len(data))
    if len(data) > TRAILER:
        raise SystemExit("trailer entries exceed 512 bytes")
    return data + b"\0" * (TRAILER - len(data))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog="exit status: 0 written, 1 not written, 2 usage")
    ap.add_argument("out", metavar="OUT", help="the image written")
    ap.add_argument("--entry", action="append", default=[], metavar="KEY=VALUE")
    ap.add_argument("--model", metavar="NAME")
    ap.add_argument("--version", metavar="N")
    ap.add_argument("--body", type=int, default=4096, metavar="BYTES", help="the filler's length (0 or more)")
    ap.add_argument("--no-final-nul", action="store_true")
    ap.add_argument("--size", type=int, metavar="BYTES", help="the whole file cut to BYTES (0 or more)")
    a = ap.parse_args()
    if a.body < 0 or (a.size is not None and a.size < 0):
        ap.error("--body and --size are 0 or more")
    entries = list(a.entry)
    if a.model is not None:
        entries.append("model=" + a.model)
    if a.version is not None:
        entries.append("version=" + a.version)
    data = bytes((i * 7) & 0xFF for i in range(a.body)) + trailer(entries, a.no_final_nul)
    if a.size is not None:
        data = data[:a.size]
    with open(a.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
