#!/usr/bin/env python3
"""Chart images of the presentation card against the reference PNGs.

    chart_golden.py CHARTCARD_PY CHARTRENDER GOLDEN_DIR WORK_DIR

Writes the card (chartcard.py --presentation), draws each view with chartrender and
compares the pixels with GOLDEN_DIR/<view>.png; the drawing is deterministic, so any
differing pixel fails. With TARROW_UPDATE_GOLDEN=1 the renders replace the references
(look at them before committing). Also: a checkpoint stop ends the drawing with the
engine's 0x8100, which chartrender gives as exit status 2 and the status on stderr.
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

VIEWS = {
    "day": [],  # US presentation, the default
    "night": ["--night"],
    "rotated30": ["--rotate", "30"],
    "large": ["--large"],
    "international": ["--int"],
}
COMMON = ["--detail", "detailed"]


def pixels(path):
    """Rows of RGB bytes of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    pos, idat, w, h, ct = 8, b"", 0, 0, 2
    while pos < len(data):
        n, = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, _, ct = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    bpp = 4 if ct == 6 else 3
    stride = w * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, rows


def differing(a, b):
    wa, ha, bpa, ra = pixels(a)
    wb, hb, bpb, rb = pixels(b)
    if (wa, ha) != (wb, hb):
        return None, (wa, ha, wb, hb)
    n, first = 0, None
    for y in range(ha):
        if ra[y] == rb[y]:
            continue
        for x in range(wa):
            if ra[y][x * bpa:x * bpa + 3] != rb[y][x * bpb:x * bpb + 3]:
                n += 1
                first = first or (x, y)
    return n, first


def main():
    card_py, render, golden, work = sys.argv[1:5]
    update = os.environ.get("TARROW_UPDATE_GOLDEN") == "1"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    card = os.path.join(work, "card")
    subprocess.run([sys.executable, card_py, card, "--presentation"], check=True, stdout=subprocess.DEVNULL)
    failed = passed = 0
    for name, extra in VIEWS.items():
        out = os.path.join(work, name + ".png")
        ref = os.path.join(golden, name + ".png")
        r = subprocess.run([render, card, out] + COMMON + extra, capture_output=True, text=True)
        if r.returncode != 0:
            print("FAIL %s: chartrender exit %d: %s" % (name, r.returncode, r.stderr.strip()))
            failed += 1
            continue
        if update:
            shutil.copyfile(out, ref)
            print("updated %s" % ref)
            passed += 1
            continue
        if not os.path.exists(ref):
            print("FAIL %s: no reference %s (TARROW_UPDATE_GOLDEN=1 writes it)" % (name, ref))
            failed += 1
            continue
        if open(out, "rb").read() == open(ref, "rb").read():
            passed += 1
            continue
        n, where = differing(out, ref)
        if n == 0:
            passed += 1
            continue
        if n is None:
            print("FAIL %s: size %dx%d, reference %dx%d" % ((name,) + where))
        else:
            print("FAIL %s: %d pixels differ from %s (first at x=%d, y=%d); render kept at %s. "
                  "If the change is meant, look at the render and regenerate "
                  "(TARROW_UPDATE_GOLDEN=1 ctest -R chart.golden)" % (name, n, ref, where[0], where[1], out))
        failed += 1

    # A stop asked at the first poll of the checkpoint: 0x8100, exit status 2.
    out = os.path.join(work, "stopped.png")
    r = subprocess.run([render, card, out, "--checkpoint", "1"] + COMMON, capture_output=True, text=True)
    if r.returncode == 2 and "status 0x8100" in r.stderr and os.path.exists(out):
        passed += 1
    else:
        print("FAIL checkpoint: exit %d, stderr %r (want 2 and status 0x8100)" % (r.returncode, r.stderr))
        failed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
