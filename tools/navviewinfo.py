#!/usr/bin/env python3
"""Writes the highway-view parameters a bird's-eye pane's NAV_VIEW_INFO must
carry, worked out here on their own from the view's rules, for the chart
tests to check the unit's computation against.

One line per case, fields separated by spaces:
  scale xorigin view clip_left clip_right  ->  cx cy eye_mm horizon_mm pixels_per_mmm

  scale           chart scale level of the pane
  xorigin         data-box column width left of the pane (0 or 160)
  view            the drawn view layer (43 is the full bird's-eye view)
  clip_left/right the window's clip columns
  cx, cy          CenterOffset: the boat's column, the horizon row (y up)
  eye_mm          E = 2^(scale - 6) map metres
  horizon_mm      4E
  pixels_per_mmm  ((859 - xorigin) // 60) << (32 - scale), pixels per 2^20 map
                  metres; 0 when the shift would be 32 or more

Usage: navviewinfo.py OUT [--scales 8,12,17,25]
"""
import argparse
import sys

import tool_args

FULL_VIEW = 43
SPLIT_VIEW = 46


def params(scale, xorigin, view, clip_left, clip_right):
    boxes = xorigin != 0
    if view == FULL_VIEW:
        cx = 496 if boxes else 400
    else:
        left = max(clip_left, 160) if boxes else clip_left
        cx = left + (clip_right - left) // 2
    cy = 455 if boxes else 551
    eye = 1 << (scale - 6)
    shift = 32 - scale
    ppm = 0 if shift >= 32 or shift < 0 else ((859 - xorigin) // 60) << shift
    return cx, cy, eye, 4 * eye, ppm


def cases(scales):
    for scale in scales:
        for xorigin in (0, 160):
            yield scale, xorigin, FULL_VIEW, 0, 799
            yield scale, xorigin, SPLIT_VIEW, 0, 399


def write(path, scales):
    with tool_args.replacing(path, encoding="ascii") as f:
        f.write("# scale xorigin view clip_left clip_right cx cy eye_mm horizon_mm pixels_per_mmm\n")
        for c in cases(scales):
            f.write(" ".join(str(v) for v in c + params(*c)) + "\n")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog="exit status: 0 written, 1 not written, 2 usage")
    ap.add_argument("out", metavar="OUT", help="the file written")
    ap.add_argument("--scales", default="8,12,17,25", help="chart scale levels, 6 to 31, comma separated")
    a = ap.parse_args(argv)
    try:
        scales = [int(s) for s in a.scales.split(",")]
    except ValueError:
        ap.error("--scales wants whole numbers, not %r" % a.scales)
    if any(s < 6 or s > 31 for s in scales):
        ap.error("scales lie between 6 and 31")
    return tool_args.run(ap, lambda: write(a.out, scales), a.out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
