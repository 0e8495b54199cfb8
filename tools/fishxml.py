#!/usr/bin/env python3
"""Writes a lake's rule file "fish.xml" for tests.

    fishxml.py OUT.xml --variant NAME

Variants:
  basic     "Walleye" (Spring/Morning with two conditions, a "message" str,
            the adjustments "Clear Skies" and "Windy"; Fall/Evening with
            none) and "Bass" (Summer/Day)
  limits    16 species to keep (the 16th is not), "walleye7" among them, a
            species whose only season has no time of day, a season without
            times of day, 9 conditions and 17 adjustments in one time of day,
            a condition of 11 numbers, an adjustment with two changeInDepth
            values and one with none, names one over their fields
  root      a document whose root is not "fish"
  entity    an internal entity and an external one (neither is expanded)
  big       "basic" padded with a comment past 10 MiB
"""
import argparse
import sys

import tool_args


def cond(*nums):
    return '<str name="c">%s</str>' % ",".join(str(n) for n in nums)


def base(*conds):
    return '<condition name="none">%s</condition>' % "".join(conds)


def adjust(name, *changes, extra=""):
    strs = "".join('<str name="changeInDepth">%d</str>' % c for c in changes)
    return '<condition name="%s">%s%s</condition>' % (name, extra, strs)


def tod(name, *conds):
    return '<time_of_day name="%s">%s</time_of_day>' % (name, "".join(conds))


def season(name, *tods):
    return '<season name="%s">%s</season>' % (name, "".join(tods))


def species(name, *seasons):
    return '<species name="%s">%s</species>' % (name, "".join(seasons))


def doc(*species_, root="fish"):
    return '<?xml version="1.0"?>\n<%s>\n%s\n</%s>\n' % (root, "\n".join(species_), root)


C1 = (0, 15, -3, 3, -3, 3, 0, 10, 0, 99, 1, 2)
C2 = (10, 30, -5, 5, -5, 5, 5, 20, 1, 50, 0, 9)


def basic():
    return doc(
        species("Walleye",
                season("Spring", tod("Morning", base(cond(*C1), '<str name="message">Try the points</str>', cond(*C2)),
                                     adjust("Clear Skies", 5), adjust("Windy", -3))),
                season("Fall", tod("Evening"))),
        species("Bass", season("Summer", tod("Day", base(cond(*C2))))))


def limits():
    sp = []
    one = tod("Dawn", base(*[cond(i, i + 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) for i in range(9)],
                          '<str name="c">1,2,3,4,5,6,7,8,9,10,11</str>'),
              *[adjust("Adj%02d" % i, i) for i in range(17)])
    sp.append(species("Crappie", season("Winter", one)))
    sp.append(species("walleye7", season("Spring", tod("Noon", base(cond(*C1))))))
    sp.append(species("NoTimes", season("Empty")))
    sp.append(species("Perch", season("Empty"), season("Late", tod("Night", adjust("Twice", 4, 7), adjust("Never"),
                                                                          adjust("A" * 40, 1), adjust("B" * 39, 2)))))
    sp.append(species("N" * 51, season("S", tod("T", base(cond(*C1))))))
    sp.append(species("P" * 50, season("S" * 31, tod("T", base(cond(*C1)))), season("S" * 30, tod("T" * 30))))
    n = 6
    while n < 19:
        sp.append(species("Fish%02d" % n, season("All", tod("Any", base(cond(*C2))))))
        n += 1
    return doc(*sp)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog="exit status: 0 written, 1 not written, 2 usage")
    p.add_argument("out", help="the rule file written")
    p.add_argument("--variant", default="basic", choices=["basic", "limits", "root", "entity", "big"],
                   help="which rules (above)")
    o = p.parse_args(argv)
    if o.variant == "basic":
        text = basic()
    elif o.variant == "limits":
        text = limits()
    elif o.variant == "root":
        text = basic().replace("<fish>", "<fishes>").replace("</fish>", "</fishes>")
    elif o.variant == "entity":
        text = ('<?xml version="1.0"?>\n<!DOCTYPE fish [<!ENTITY n "Pike"><!ENTITY x SYSTEM "/etc/hostname">]>\n'
                '<fish><species name="&n;">%s</species><species name="Ext">%s&x;</species></fish>\n'
                % (season("S", tod("T", base(cond(*C1)))), season("S", tod("T", base(cond(*C1))))))
    else:
        text = basic().replace("</fish>", "<!--%s--></fish>" % ("x" * (10 * 1024 * 1024)))

    def write():
        with tool_args.replacing(o.out) as f:
            f.write(text)
    return tool_args.run(p, write, o.out)


if __name__ == "__main__":
    sys.exit(main())
