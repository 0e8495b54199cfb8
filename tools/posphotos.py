#!/usr/bin/env python3
"""Write the pictures of the unit's built-in shop-window demonstration.

    posphotos.py OUTDIR

Writes OUTDIR/PHOTO1.png ... OUTDIR/PHOTO14.png, the fourteen full-screen
pictures the built-in demonstration script shows (the unit looks for them in
"posphoto/480_800/" under its application root). Each is an 800 x 480 PNG of
8-bit RGB, rows unfiltered, as the unit's picture reader takes them: a drawn
scene (sky, sun or moon, water with waves, land, a boat and what belongs to
the scene) with its caption, and its number out of fourteen in the top right
corner, so that every picture tells which it is.

Prints one line per picture written.
"""
import argparse
import math
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capturefiles import png as capture_png  # noqa: E402  (the screen captures' PNG layout)
from lakecard_text import dots  # noqa: E402  (the dot font of the lake cards' labels)
import tool_args  # noqa: E402

WIDTH, HEIGHT = 800, 480
COUNT = 14


class Canvas:
    """RGB rows, top row first, as the PNG holds them."""

    def __init__(self):
        self.px = bytearray(WIDTH * HEIGHT * 3)

    def span(self, y, x0, x1, col):
        """Pixels x0 .. x1 - 1 of row y, clipped."""
        if not 0 <= y < HEIGHT:
            return
        x0, x1 = max(0, int(x0)), min(WIDTH, int(x1))
        if x1 > x0:
            at = (y * WIDTH + x0) * 3
            self.px[at:at + (x1 - x0) * 3] = bytes(col) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, col):
        for y in range(max(0, int(y0)), min(HEIGHT, int(y1))):
            self.span(y, x0, x1, col)

    def gradient(self, y0, y1, top, bottom):
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            self.span(y, 0, WIDTH, tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))

    def disc(self, cx, cy, r, col):
        for y in range(int(cy - r), int(cy + r) + 1):
            d = r * r - (y - cy) ** 2
            if d >= 0:
                w = math.sqrt(d)
                self.span(y, cx - w, cx + w + 1, col)

    def polygon(self, points, col):
        """Even-odd fill of a simple polygon, sampled at pixel centres."""
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(HEIGHT, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for (xa, ya), (xb, yb) in zip(points, points[1:] + points[:1]):
                if (ya <= yc) != (yb <= yc):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.span(y, round(a), round(b), col)

    def text(self, x, y, s, scale, col, shadow=None):
        """The dot font, each dot scale pixels square; (x, y) the top left."""
        if shadow is not None:
            self.text(x + scale // 2 + 1, y + scale // 2 + 1, s, scale, shadow)
        for ch in s:
            rows = dots(ord(ch))
            for r, row in enumerate(rows):
                for c, ink in enumerate(row):
                    if ink:
                        self.rect(x + c * scale, y + r * scale, x + (c + 1) * scale, y + (r + 1) * scale, col)
            x += len(rows[0]) * scale

    def png(self):
        raw = b"".join(b"\x00" + bytes(self.px[y * WIDTH * 3:(y + 1) * WIDTH * 3]) for y in range(HEIGHT))
        return capture_png(zlib.compress(raw, 9))  # a screen's header: 800 x 480, 8-bit RGB


def text_width(s, scale):
    return sum(len(dots(ord(ch))[0]) for ch in s) * scale


# The scenes: caption, sky top and bottom, water, the light (x, y, radius,
# colour; a moon when the sky is dark), and what stands in the scene.
SCENES = [
    ("SET OUT AT DAWN", (40, 44, 96), (236, 150, 96), (44, 72, 120), (620, 250, 40, (255, 210, 120)),
     ["harbour", "boat"]),
    ("CHART YOUR COURSE", (60, 130, 210), (170, 210, 240), (20, 90, 160), (130, 90, 34, (255, 240, 170)),
     ["island", "boat", "route"]),
    ("ISLANDS AHEAD", (80, 150, 220), (200, 225, 245), (24, 104, 170), (680, 80, 30, (255, 245, 190)),
     ["island", "island2", "boat"]),
    ("LIGHTHOUSE POINT", (96, 150, 210), (210, 225, 235), (30, 86, 140), (110, 70, 28, (255, 245, 190)),
     ["headland", "lighthouse", "boat"]),
    ("BUOYED CHANNEL", (70, 140, 215), (190, 220, 240), (28, 98, 150), (700, 100, 32, (255, 240, 180)),
     ["buoys", "boat"]),
    ("FISH THE DROP-OFF", (90, 160, 220), (200, 230, 245), (18, 86, 130), (150, 110, 30, (255, 240, 180)),
     ["boat", "fish"]),
    ("CALM WATER", (120, 170, 220), (225, 235, 240), (70, 130, 170), (400, 120, 36, (255, 250, 215)),
     ["island2", "boat"]),
    ("INTO THE HARBOUR", (80, 140, 200), (200, 215, 230), (36, 92, 136), (640, 90, 30, (255, 240, 180)),
     ["harbour", "buoys", "boat"]),
    ("A DAY ON THE LAKE", (90, 170, 230), (210, 235, 250), (40, 120, 120), (560, 80, 34, (255, 245, 190)),
     ["shore", "boat"]),
    ("MARK YOUR SPOT", (70, 150, 220), (200, 230, 245), (24, 100, 160), (240, 90, 30, (255, 240, 180)),
     ["boat", "mark"]),
    ("SAFE PASSAGE", (110, 130, 160), (190, 200, 210), (50, 80, 100), (600, 110, 30, (235, 235, 225)),
     ["headland", "lighthouse", "buoys", "boat"]),
    ("EVENING RUN HOME", (60, 40, 90), (250, 140, 70), (70, 60, 100), (180, 260, 46, (255, 180, 90)),
     ["harbour", "boat"]),
    ("UNDER THE STARS", (6, 10, 40), (30, 40, 90), (10, 20, 50), (640, 90, 26, (240, 240, 210)),
     ["stars", "island", "boat"]),
    ("SEE YOU ON THE WATER", (50, 140, 220), (200, 230, 250), (20, 96, 170), (400, 100, 40, (255, 240, 170)),
     ["island", "island2", "boat"]),
]

HORIZON = 270


def draw(n):
    caption, sky_top, sky_low, water, light, things = SCENES[n - 1]
    c = Canvas()
    c.gradient(0, HORIZON, sky_top, sky_low)
    dark = sum(sky_top) < 120
    if "stars" in things:
        seed = 12345
        for _ in range(90):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            x, y = seed % WIDTH, (seed >> 12) % (HORIZON - 40)
            c.rect(x, y, x + 2, y + 2, (230, 230, 200))
    lx, ly, lr, lcol = light
    c.disc(lx, ly, lr, lcol)
    if dark:
        c.disc(lx + lr // 2, ly - lr // 3, lr * 0.85, sky_top)  # a crescent
    deep = tuple(max(0, v - 30) for v in water)
    c.gradient(HORIZON, HEIGHT, water, deep)
    crest = tuple(min(255, v + 40) for v in water)
    for y in range(HORIZON + 12, HEIGHT, 18):
        for x in range(-40, WIDTH, 90):
            dx = int(20 * math.sin((x + y * 3 + n * 37) / 40.0))
            c.span(y, x + dx, x + dx + 36, crest)
    land = (60, 110, 60) if not dark else (20, 40, 30)
    if "island" in things:
        c.polygon([(80, HORIZON + 2), (160, HORIZON - 46), (250, HORIZON - 60), (340, HORIZON - 30),
                   (400, HORIZON + 2)], land)
    if "island2" in things:
        c.polygon([(520, HORIZON + 2), (600, HORIZON - 34), (690, HORIZON - 22), (760, HORIZON + 2)],
                  tuple(min(255, v + 25) for v in land))
    if "shore" in things:
        c.polygon([(0, HORIZON + 4), (0, HORIZON - 40), (200, HORIZON - 28), (420, HORIZON - 50),
                   (800, HORIZON - 30), (800, HORIZON + 4)], land)
        for x in range(30, 780, 70):
            c.polygon([(x, HORIZON - 20), (x + 14, HORIZON - 62), (x + 28, HORIZON - 20)], (30, 80, 40))
    if "headland" in things:
        c.polygon([(480, HORIZON + 3), (560, HORIZON - 70), (700, HORIZON - 90), (800, HORIZON - 80),
                   (800, HORIZON + 3)], (110, 100, 80) if not dark else (40, 36, 30))
    if "lighthouse" in things:
        c.polygon([(640, HORIZON - 86), (652, HORIZON - 200), (668, HORIZON - 200), (680, HORIZON - 86)],
                  (240, 240, 235))
        for y in (HORIZON - 170, HORIZON - 130):
            c.rect(645, y, 676, y + 16, (200, 40, 40))
        c.rect(648, HORIZON - 218, 672, HORIZON - 200, (250, 230, 120))
        c.polygon([(644, HORIZON - 218), (660, HORIZON - 236), (676, HORIZON - 218)], (200, 40, 40))
    if "harbour" in things:
        c.rect(0, HORIZON - 50, 300, HORIZON + 6, (150, 140, 130) if not dark else (60, 56, 52))
        for i, x in enumerate(range(10, 290, 46)):
            roof = [(200, 70, 60), (70, 90, 160), (220, 190, 80)][i % 3]
            c.rect(x, HORIZON - 96, x + 36, HORIZON - 50, (230, 225, 210) if not dark else (90, 88, 80))
            c.polygon([(x - 4, HORIZON - 96), (x + 18, HORIZON - 118), (x + 40, HORIZON - 96)], roof)
        c.rect(300, HORIZON - 12, 420, HORIZON + 2, (120, 112, 104))
    if "buoys" in things:
        for i, x in enumerate(range(140, 800, 130)):
            y = HORIZON + 30 + (i % 3) * 26
            col = (210, 30, 30) if i % 2 == 0 else (20, 150, 60)
            c.polygon([(x - 10, y), (x, y - 30), (x + 10, y)], col)
            c.rect(x - 12, y, x + 12, y + 8, col)
    if "route" in things:
        for i in range(12):
            x = 430 + i * 30
            y = HORIZON + 150 - i * 10
            c.rect(x, y, x + 16, y + 5, (250, 60, 200))
    if "mark" in things:
        c.rect(598, HORIZON + 40, 604, HORIZON + 110, (60, 40, 30))
        c.polygon([(604, HORIZON + 40), (650, HORIZON + 52), (604, HORIZON + 64)], (250, 200, 0))
    if "fish" in things:
        for i, (x, y) in enumerate([(480, 330), (560, 356), (650, 322), (720, 348)]):
            col = (200, 200, 90)
            c.polygon([(x, y), (x + 30, y - 12), (x + 52, y), (x + 30, y + 12)], col)
            c.polygon([(x, y), (x - 14, y - 10), (x - 14, y + 10)], col)
    if "boat" in things:
        bx, by = 250 + (n * 53) % 260, HORIZON + 84
        hull = (250, 250, 250) if not dark else (180, 180, 190)
        c.polygon([(bx - 90, by - 30), (bx + 100, by - 30), (bx + 70, by + 6), (bx - 70, by + 6)], hull)
        c.rect(bx - 86, by - 30, bx + 96, by - 24, (30, 60, 120))
        c.rect(bx - 40, by - 66, bx + 40, by - 30, hull)
        c.rect(bx - 32, by - 60, bx + 32, by - 44, (60, 90, 130))
        c.rect(bx - 2, by - 100, bx + 2, by - 66, (80, 80, 80))
        for y in range(by + 8, by + 18, 4):
            c.span(y, bx - 110, bx - 72, crest)
    # The caption on a band, and the picture's number.
    band = (0, 0, 0) if not dark else (20, 20, 40)
    for y in range(HEIGHT - 96, HEIGHT - 40):
        at = y * WIDTH * 3
        for i in range(at, at + WIDTH * 3):
            c.px[i] = (c.px[i] + band[(i - at) % 3]) // 2
    scale = 5
    w = text_width(caption, scale)
    c.text((WIDTH - w) // 2, HEIGHT - 88, caption, scale, (255, 255, 255), shadow=(0, 0, 0))
    tag = "%d/%d" % (n, COUNT)
    c.text(WIDTH - 20 - text_width(tag, 3), 14, tag, 3, (255, 255, 255), shadow=(0, 0, 0))
    return c.png()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    ap.add_argument("outdir", metavar="OUTDIR", help="the folder the pictures go in (made when missing)")
    args = ap.parse_args()
    return tool_args.run(ap, lambda: write(args.outdir), args.outdir)


def write(outdir):
    os.makedirs(outdir, exist_ok=True)
    for n in range(1, COUNT + 1):
        path = os.path.join(outdir, "PHOTO%d.png" % n)
        with tool_args.replacing(path, "wb") as f:
            f.write(draw(n))
        tool_args.say("%s: %s" % (path, SCENES[n - 1][0]))


if __name__ == "__main__":
    sys.exit(main())
