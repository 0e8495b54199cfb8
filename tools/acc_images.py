#!/usr/bin/env python3
"""Writes accessory firmware images for the download tests: the sizes the
download lays out as whole blocks (60, 124, 188 and 1,000 bytes), and ones it
must refuse before sending anything: odd lengths (61, 187, 999) and images
shorter than block 0's 60 bytes (0, 2, 58, 59).

    tools/acc_images.py <dir>

Each image is <dir>/image_<size>.bin; byte i is (7 i + 1) mod 256, so a
misplaced or swapped pair shows.
"""
import argparse
import os
import sys

GOOD = (60, 124, 188, 1000)
ODD = (61, 187, 999)
SHORT = (0, 2, 58, 59)


def image(size):
    return bytes((7 * i + 1) & 0xFF for i in range(size))


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for size in GOOD + ODD + SHORT:
        with open(os.path.join(folder, f"image_{size}.bin"), "wb") as f:
            f.write(image(size))


def main(argv=None):
    argv = sys.argv if argv is None else argv  # with the program's name, as sys.argv
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="exit status: 0 written, 1 not written, 2 usage")
    ap.add_argument("dir", help="the folder the images go in (made when missing)")
    a = ap.parse_args(argv[1:])
    try:
        write(a.dir)
    except OSError as e:
        ap.exit(1, "acc_images: %s\n" % e)
    return 0


if __name__ == "__main__":
    main()
