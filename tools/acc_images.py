#!/usr/bin/env python3
"""Writes accessory firmware images for the download tests: the sizes the
download lays out as whole blocks (60, 124, 188 and 1,000 bytes), and ones it
must refuse before sending anything: odd lengths (61, 187, 999) and images
shorter than block 0's 60 bytes (0, 2, 58, 59).

    tools/acc_images.py <dir>

Each image is <dir>/image_<size>.bin; byte i is (7 i + 1) mod 256, so a
misplaced or swapped pair shows.
"""
import os
import sys

import tool_args

GOOD = (60, 124, 188, 1000)
ODD = (61, 187, 999)
SHORT = (0, 2, 58, 59)


def image(size):
    return bytes((7 * i + 1) & 0xFF for i in range(size))


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for size in GOOD + ODD + SHORT:
        with tool_args.replacing(os.path.join(folder, f"image_{size}.bin"), "wb") as f:
            f.write(image(size))


def main(argv=None):
    argv = sys.argv if argv is None else argv  # with the program's name, as sys.argv
    return tool_args.folder_main(__doc__, write, argv[1:])


if __name__ == "__main__":
    main()
