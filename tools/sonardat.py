#!/usr/bin/env python3
"""Write a 508-byte sonar data block ("sonar.dat") holding a factory test
parameter record in one of its three layouts.

Usage: sonardat.py OUT --layout {v1,v2,v3} [--beams N] [--speed MIN MAX]
                       [--water MIN MAX] [--battery MIN MAX] [--frequency F]

v3 is the current record (version 30 first, then the limits as 16-bit
values); v2 and v1 are the older layouts with float limits, beam arrays of
eight or five entries. --beams sets the older layouts' beam count (not 0:
the loader takes the block for the current layout). Little-endian, as the
unit stores it. Python standard library only.
"""
import argparse
import struct
import sys

import tool_args

BLOCK = 508


def v3(a):
    rec = struct.pack("<I11hBB6h", 30, int(a.speed[1]), int(a.speed[0]), int(a.water[1]), int(a.water[0]), 0, 0,
                      int(a.battery[1]), int(a.battery[0]), 0, 0, 0, 1, a.beams, *([0] * 6))
    beam = struct.pack("<H13h", a.frequency, 0, 0, 0, 0, 0, 0, 0, *([0] * 6))
    return rec + beam * 8


def older(a, entries, floats_at, size):
    data = bytearray(size)
    struct.pack_into("<III", data, 0, a.beams, 6, a.beams)
    struct.pack_into("<I", data, 12, a.frequency)  # beam 0's frequency
    limits = [a.speed[0], a.speed[1], a.water[0], a.water[1], 0, 0, a.battery[0], a.battery[1]]
    struct.pack_into("<8f", data, floats_at, *limits)
    if entries == 8:
        data[472] = 9  # bandwidth: the last byte set lies past 300
    return bytes(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog="exit status: 0 written, 1 not written, 2 usage")
    ap.add_argument("out", metavar="OUT", help="the block written")
    ap.add_argument("--layout", choices=["v1", "v2", "v3"], required=True)
    ap.add_argument("--beams", type=tool_args.number(0, 255), default=0,
                    help="the older layouts' beam count (0 to 255)")
    # Limits the current layout holds as 16-bit numbers, the older ones as floats.
    limit = tool_args.number(-32768, 32767, real=True)
    ap.add_argument("--speed", nargs=2, type=limit, default=[1.0, 30.0], metavar=("MIN", "MAX"),
                    help="the speed limits in knots (-32768 to 32767)")
    ap.add_argument("--water", nargs=2, type=limit, default=[0.0, 40.0], metavar=("MIN", "MAX"),
                    help="the water temperature limits in degrees Celsius (-32768 to 32767)")
    ap.add_argument("--battery", nargs=2, type=limit, default=[10.0, 16.0], metavar=("MIN", "MAX"),
                    help="the battery limits in volts (-32768 to 32767)")
    ap.add_argument("--frequency", type=tool_args.number(0, 65535), default=200,
                    help="the frequency in kHz (0 to 65535)")
    a = ap.parse_args()
    if a.layout == "v3":
        rec = v3(a)
    elif a.layout == "v2":
        rec = older(a, 8, 396, 476)
    else:
        rec = older(a, 5, 252, 304)

    def write():
        with tool_args.replacing(a.out, "wb") as f:
            f.write(rec + b"\0" * (BLOCK - len(rec)))
    return tool_args.run(ap, write, a.out)


if __name__ == "__main__":
    sys.exit(main())
