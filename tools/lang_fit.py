#!/usr/bin/env python3
"""Fit check of the language texts: every text measured in the face and size
the unit draws it in, against the width of the place that draws it.

Where an object is drawn comes from the code: the menu registrations of
src/ name menu items and tabs; the dialogs' choice labels are the objects the
confirmation and message boxes pass as their left and right choices; and the
groups of texts.tsv named after data-box titles and the waypoint manager's
bars place the rest of their rows. An object drawn in several places is held
to the narrowest; a place never holds less than the object's English text,
which its layout was made for. Objects in none of these are listed as unmeasured (texts
that wrap, such as notes and dialog sentences, are among them).

Usage: lang_fit.py --tool build/asan/tools/langfit [--places] [--all]
Prints for each measured object the longest language and its width; fails,
naming language, object, text, width and limit, when a text is over. --all
lists every measured object, not only the tight ones, and the unmeasured
ones by name; --places prints the map.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_lang_texts as gen  # noqa: E402

# place: face, size, width limit in pixels, and how the drawing code gives it.
PLACES = {
    "tab": ("bold", 17, 400, "main-menu tab title: the 797 px bar less five 54 px cells, the icon and 36 px margin"),
    "menu": ("regular", 17, 560, "menu item title: the widest menu (797 px) less the value column and margins"),
    "choice": ("bold", 17, 168, "dialog choice label: half the 420 px box less the 42 px arrow margins"),
    "databox": ("bold", 14, 152, "data-box title: from 4 px inside the column to its titles' end at 156 px"),
    "wpmbar": ("bold", 14, 130, "waypoint manager's lower bar: one of six key labels across 800 px"),
    "wpmrow": ("regular", 17, 370, "waypoint manager's list row and information row title: the left pane"),
}

MENU_CALL = re.compile(r"U_MENU_bRegister(\w*)\(\s*&(\w+)(?:\s*,\s*&(\w+))?")
CHOICE_CALL = re.compile(r"(?:Text|TextIn)\(\s*&?(\w+)\s*(?:,\s*\w+)?\)\s*,\s*(?:Text|TextIn)\(\s*&?(\w+)")
SECTIONS = [
    (re.compile(r"^Navigation engine: data-box titles", re.I), "databox"),
    (re.compile(r"^Waypoint manager page: sort choices", re.I), "wpmrow"),
]


def code_places(root, names):
    """object -> set of places, from the registrations and dialog calls in src/."""
    out = {}
    for path in glob.glob(os.path.join(root, "src", "**", "*.cpp"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            src = f.read()
        for m in MENU_CALL.finditer(src):
            kind, first, second = m.groups()
            if kind == "Tab":
                out.setdefault(first, set()).add("tab")
                continue
            out.setdefault(first, set()).add("menu")
            if second and kind.startswith("Main"):
                out.setdefault(second, set()).add("tab")
        if "DIALOG" in src or "MESSAGEBOX" in src:
            for m in CHOICE_CALL.finditer(src):
                for n in m.groups():
                    out.setdefault(n, set()).add("choice")
    return {n: p for n, p in out.items() if n in names}


def table_places(texts_path):
    """object -> place, from the groups of texts.tsv whose heading names where they are drawn."""
    out, place = {}, None
    with open(texts_path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# "):
                head = line[2:]
                hit = [p for r, p in SECTIONS if r.search(head)]
                place = hit[0] if hit else (place if head[:1].islower() else None)
                continue
            if not line.strip() or line.startswith("#"):
                continue
            if place:
                out[line.split("\t")[0]] = place
    return out


def choose_places(from_table, from_code, names):
    """object -> the one place that holds it: the narrowest it is drawn in."""
    places = {}
    for n, p in from_table.items():
        if n in names:
            places.setdefault(n, set()).add(p)
    for n, ps in from_code.items():
        places.setdefault(n, set()).update(ps)
    return {n: min(ps, key=lambda p: PLACES[p][2]) for n, ps in places.items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--places", action="store_true")
    ap.add_argument("--all", action="store_true")
    a = ap.parse_args()
    texts = os.path.join(a.root, "src/core/lang/texts.tsv")
    charset = gen.load_charset(a.root)
    rows = gen.read_table(texts)
    gen.merge(rows, os.path.dirname(texts), charset)
    by_name = {r["name"]: r for r in rows if r["template"]}
    chosen = choose_places(table_places(texts), code_places(a.root, by_name), by_name)
    if a.places:
        for n in sorted(chosen):
            print("%s\t%s" % (n, chosen[n]))
    # One request per object and face: the widths of its 27 slots.
    req = "".join("%s\t%s\t%d\n" % (n, PLACES[p][0], PLACES[p][1]) for n, p in sorted(chosen.items()))
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    r = subprocess.run([a.tool], input=req, capture_output=True, text=True, env=env)
    if r.returncode != 0:
        sys.exit("lang_fit: %s failed: %s" % (a.tool, r.stderr.strip()))
    widths = {}
    for line in r.stdout.splitlines():
        m = re.fullmatch(r"(\w+)\t(\d+)\t(\d+)", line)
        if m:
            widths.setdefault(m.group(1), {})[int(m.group(2))] = int(m.group(3))
    over, tight = [], []
    for n in sorted(chosen):
        p = chosen[n]
        w = widths.get(n)
        if w is None or len(w) != len(gen.CODES):
            sys.exit("lang_fit: no widths for %s" % n)
        # The layout was drawn around the English text: where a box is wider
        # than its kind's usual place (a combined data box), English sets it.
        limit = max(PLACES[p][2], w[0])
        for slot, width in sorted(w.items()):
            if width > limit:
                over.append("OVER %s %s: %r is %d px, its place (%s) holds %d" % (
                    gen.CODES[slot], n, by_name[n]["slots"][slot], width, p, limit))
        slot = max(w, key=lambda s: w[s])
        if a.all or w[slot] * 10 > limit * 9:
            tight.append("longest %s %s: %r %d of %d px (%s)" % (gen.CODES[slot], n, by_name[n]["slots"][slot],
                                                                   w[slot], limit, p))
    for t in tight:
        print(t)
    for o in over:
        print(o)
    unmeasured = sorted(n for n in by_name if n not in chosen)
    if a.all:
        print("unmeasured: %s" % " ".join(unmeasured))
    counts = {}
    for p in chosen.values():
        counts[p] = counts.get(p, 0) + 1
    print("fit: %d objects measured (%s), %d unmeasured, %d texts over their place" % (
        len(chosen), ", ".join("%s %d" % kv for kv in sorted(counts.items())), len(unmeasured), len(over)))
    sys.exit(1 if over else 0)


if __name__ == "__main__":
    main()
