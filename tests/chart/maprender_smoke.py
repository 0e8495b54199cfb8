#!/usr/bin/env python3
"""maprender on the base-map writer's file set: a 1024 x 768 PNG and a
render-item count above 0, in both text modes, the count alone on stdout (the
log on stderr); a set whose view holds one tile with an unknown vertex
encoding draws the others, logs the tile and gives exit status 2; a set that
fails the check gives exit status 65 and no image.

    maprender_smoke.py ZUZWRITER.py MAPRENDER WORKDIR
"""
import os
import re
import shutil
import struct
import subprocess
import sys


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    writer, maprender, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    subprocess.run([sys.executable, writer, work, "--all-themes"], check=True, stdout=subprocess.DEVNULL)
    base = os.path.join(work, "zadadar.zuz")
    for extra in ([], ["--wide", "--night", "--rotate", "30"]):
        out = os.path.join(work, "view.png")
        r = subprocess.run([maprender, base, out, "--centre", "50.0,-1.0", "--ppmmm", "16384", "--soundings"] + extra,
                           capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("maprender %s: exit %d\n%s" % (extra, r.returncode, r.stderr))
        m = re.fullmatch(r"render items: (\d+)\n", r.stdout)
        if m is None or int(m.group(1)) == 0:
            sys.exit("maprender %s: stdout is not one render-item count above 0\n%s" % (extra, r.stdout[-2000:]))
        if png_size(out) != (1024, 768):
            sys.exit("maprender %s: not a 1024 x 768 PNG" % extra)
        os.remove(out)
    # The boat's tile of the view's level (10 at the default scale) cannot be read.
    broken = os.path.join(work, "broken")
    subprocess.run([sys.executable, writer, broken, "--tile-encoding-3", "--broken-level", "10"], check=True,
                   stdout=subprocess.DEVNULL)
    out = os.path.join(work, "broken.png")
    r = subprocess.run([maprender, os.path.join(broken, "zadadar.zuz"), out, "--centre", "50.0,-1.0"],
                       capture_output=True, text=True)
    skipped = re.findall(r"^ZuzFile_DrawPolygonsAndLines: tile \(\d+, \d+\)\[10\] left out: "
                         r"Unrecognized vertex encoding$", r.stderr, re.M)
    m = re.fullmatch(r"render items: (\d+)\n", r.stdout)
    if (r.returncode != 2 or len(skipped) != 1 or m is None or int(m.group(1)) == 0 or png_size(out) != (1024, 768)
            or "1 tile of the view could not be read and was left out" not in r.stderr):
        sys.exit("maprender with a broken tile: exit %d\n%s\n%s" % (r.returncode, r.stdout[-2000:], r.stderr))
    os.remove(base)
    r = subprocess.run([maprender, base, os.path.join(work, "none.png")], capture_output=True)
    if r.returncode != 65 or os.path.exists(os.path.join(work, "none.png")):
        sys.exit("maprender without a set: exit %d" % r.returncode)
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
