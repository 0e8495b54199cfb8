#!/usr/bin/env python3
"""Hashes of the dense harbour's chart images against the recorded ones.

    chart_hashes.py CHARTCARD_PY CHARTHASH REFERENCE WORK_DIR

Writes the benchmark's harbour (chartcard.py --presentation --dense N) and draws it
with charthash over day and night, both presentations, both symbol sizes, seven zoom
powers and five rotations; every view's hash must equal the line of REFERENCE. The
drawing is deterministic, so a faster drawing path that changes one pixel of one view
fails here. With TARROW_UPDATE_GOLDEN=1 the hashes replace REFERENCE (only after the
reference pictures of chart.golden show the change is meant).
"""
import os
import shutil
import subprocess
import sys

DENSE = "8000"


def main():
    card_py, charthash, reference, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    card = os.path.join(work, "harbour")
    subprocess.run([sys.executable, card_py, "--presentation", "--dense", DENSE, card], check=True,
                   stdout=subprocess.DEVNULL)
    r = subprocess.run([charthash, card], capture_output=True, text=True)
    if r.returncode != 0:
        print("FAIL charthash exit %d: %s" % (r.returncode, r.stderr.strip()))
        return 1
    got = r.stdout.splitlines()
    if os.environ.get("TARROW_UPDATE_GOLDEN") == "1":
        with open(reference, "w") as f:
            f.write(r.stdout)
        print("wrote %s (%d lines)" % (reference, len(got)))
        return 0
    want = open(reference).read().splitlines()
    if len(got) != len(want):
        print("FAIL %d views drawn, %d recorded" % (len(got), len(want)))
        return 1
    bad = [(w, g) for w, g in zip(want, got) if w != g and not w.startswith("all ")]
    for w, g in bad:
        print("FAIL view %s: hash %s, recorded %s" % (" ".join(w.split()[:5]), g.split()[-1], w.split()[-1]))
    if bad:
        print("%d of %d views differ (TARROW_UPDATE_GOLDEN=1 ctest -R chart.hashes)" % (len(bad), len(want) - 1))
        return 1
    print("%d views alike" % (len(want) - 1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
