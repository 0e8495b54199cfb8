#!/usr/bin/env python3
"""Write a card folder of one slot kind, as the chart set-up or the card task
tells them apart.

Usage: cardkinds.py KIND FOLDER [--prefix XY] [--long-minfo]

KIND, as the card task sees a card at mount:
  memcard      a plain card: a photo folder, no chart or navigation folder
  rudirara     a chart card: RUDIRARA/CHARTS with a chart file
  navdata      TARROW with an exported DATA.CWR and a track, in mixed case
  navother     TARROW holding only files the import does not read
KIND, as the chart set-up sees a card:
  chart        rudirara/charts plus lake folders (the chart folder wins)
  nosetup      Shoalbk without setup.bin, with lakes/lakelist.txt
  satellite    setup.bin and <prefix>minfo.txt naming the satellite product on line 2
  sattitle     the same, found by the product title on line 6
  fishing      setup.bin, lakes/lakelist.txt and lakes/shcvlgmq.bin
  fishingonly  setup.bin and lakes/lakelist.txt without the prediction file
  shoreline    setup.bin and Shoalbk/dwvgrddef.bin
  aerial       setup.bin and the aer/Shoalbk folder
  lake         setup.bin alone
  badprefix    setup.bin whose prefix is not a letter or digit pair

--long-minfo makes line 1 of minfo.txt 5000 characters long (the satellite
keyword stays on line 2). Python standard library only.
"""
import argparse
import os
import sys

import tool_args

SAT_KEYWORD = "SATIMAGE"
SAT_TITLE = "Lake Imagery"
CARD_KINDS = ["memcard", "rudirara", "navdata", "navother"]
KINDS = CARD_KINDS + ["chart", "nosetup", "satellite", "sattitle", "fishing", "fishingonly", "shoreline", "aerial", "lake",
         "badprefix"]


def touch(path, data=b"\0"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tool_args.replacing(path, "wb") as f:
        f.write(data)


def write_card(kind, folder):
    os.makedirs(folder, exist_ok=True)
    touch(os.path.join(folder, "DCIM", "IMG0001.JPG"), b"\xff\xd8\xff\xd9")
    if kind == "rudirara":
        touch(os.path.join(folder, "RUDIRARA", "CHARTS", "EU001.NV2"), b"\0" * 64)
    if kind == "navdata":
        touch(os.path.join(folder, "TARROW", "DATA.CWR"), b"\0" * 8)
        touch(os.path.join(folder, "TARROW", "trk00001.ct"), b"\0" * 8)
    if kind == "navother":
        touch(os.path.join(folder, "TARROW", "readme.txt"), b"not navigation data\n")
        touch(os.path.join(folder, "TARROW", "DATA.CWR.bak"), b"\0" * 8)


def write(kind, folder, prefix="AB", long_minfo=False):
    if kind in CARD_KINDS:
        write_card(kind, folder)
        return
    shoal = os.path.join(folder, "Shoalbk")
    os.makedirs(shoal, exist_ok=True)
    if kind == "chart":
        os.makedirs(os.path.join(folder, "rudirara", "charts"), exist_ok=True)
        touch(os.path.join(folder, "lakes", "lakelist.txt"), b"1\n")
    if kind == "nosetup":
        touch(os.path.join(folder, "lakes", "lakelist.txt"), b"1\n")
        return
    if kind == "badprefix":
        # "./" would turn "<prefix>minfo.txt" into a path of its own choosing.
        prefix = "./"
        touch(os.path.join(shoal, "minfo.txt"), ("card\n" + SAT_KEYWORD + "\n").encode())
    touch(os.path.join(shoal, "setup.bin"), prefix.encode("latin-1") + b"\0" * 30)
    if kind in ("satellite", "sattitle"):
        first = ("x" * 5000 if long_minfo else "card") + "\n"
        lines = [first, (SAT_KEYWORD.lower() + " card\n") if kind == "satellite" else "other\n", "3\n", "4\n",
                 "5\n", (SAT_TITLE.upper() + " 2024\n") if kind == "sattitle" else "none\n"]
        touch(os.path.join(shoal, prefix + "minfo.txt"), "".join(lines).encode())
    if kind in ("fishing", "fishingonly"):
        touch(os.path.join(folder, "lakes", "lakelist.txt"), b"1\n")
        if kind == "fishing":
            touch(os.path.join(folder, "lakes", "shcvlgmq.bin"))
    if kind == "shoreline":
        touch(os.path.join(shoal, "dwvgrddef.bin"))
    if kind == "aerial":
        os.makedirs(os.path.join(folder, "aer", "Shoalbk"), exist_ok=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    ap.add_argument("kind", choices=KINDS, help="the kind of card")
    ap.add_argument("folder", help="the card's root folder (made when missing)")
    ap.add_argument("--prefix", default="AB", type=tool_args.latin1(2, 1, name=True),
                    help="the lake files' two-letter prefix (default AB)")
    ap.add_argument("--long-minfo", action="store_true", help="a map-information file longer than the unit reads")
    a = ap.parse_args()
    return tool_args.run(ap, lambda: write(a.kind, a.folder, a.prefix, a.long_minfo), a.folder)


if __name__ == "__main__":
    sys.exit(main())
