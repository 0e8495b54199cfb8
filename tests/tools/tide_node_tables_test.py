#!/usr/bin/env python3
"""The node tables compiled into the tide engines, entry by entry, against
the node-factor formulas computed here apart from their generator: the
moon's orbit, the equator and the ecliptic as vectors instead of the
generator's half-angle forms, each table's quantity written out from its
formula number.

Two checks per table: every entry within 1/65536 of the formula taken with
the generator's constants (obliquity of the sample's epoch, means from the
same constants), and every node factor within 0.1 % (two tables 0.3 %) of
the formula as printed (obliquity 23.452 degrees, four-figure means), so
that a table built from another constituent's formula (Mf's 0.1578 where
KJ2's 0.1565 belongs, 0.8 % apart) cannot pass."""
import math
import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TABLES = os.path.join(ROOT, "src", "portinfo", "tc_nodes.cpp")

D = math.pi / 180
COARSE, FINE = 1 << 21, 1 << 19


def read_tables():
    with open(TABLES) as f:
        text = f.read()
    out = {}
    for m in re.finditer(r"const S32 (\w+)_table\[(\d+)\] = \{(.*?)\};", text, re.S):
        values = [int(v) for v in m.group(3).replace("\n", " ").split(",") if v.strip()]
        assert len(values) == int(m.group(2)), m.group(1)
        out[m.group(1)] = values
    return out


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def angle(frm, to, normal):
    """Angle from frm to to, counter-clockwise about normal."""
    return math.atan2(dot(cross(frm, to), normal), dot(frm, to))


class Sky:
    """The lunar node quantities at t seconds from 2000-01-01 00:00 UTC."""

    def __init__(self, t, printed):
        jd = 2451544.5 + t / 86400.0
        c = (jd - 2451545.0) / 36525.0
        self.N = (125.0445479 - 1934.1362891 * c + 0.0020754 * c * c) * D
        self.p = (83.3532465 + 4069.0137287 * c - 0.0103200 * c * c) * D
        self.w = 23.452 * D if printed else (23.4392911 - 0.0130042 * c) * D
        self.i = 5.145 * D if printed else 5.1453964 * D
        # Ecliptic frame, x to the equinox: the equator's pole, the pole of
        # the moon's orbit (ascending node at N) and the node itself.
        pole_eq = (0.0, math.sin(self.w), math.cos(self.w))
        pole_moon = (math.sin(self.i) * math.sin(self.N), -math.sin(self.i) * math.cos(self.N), math.cos(self.i))
        node = (math.cos(self.N), math.sin(self.N), 0.0)
        self.I = math.acos(dot(pole_eq, pole_moon))
        # The moon's orbit crosses the equator northwards here, N - xi before
        # its node along the orbit.
        a = cross(pole_eq, pole_moon)
        self.nu = angle((1.0, 0.0, 0.0), a, pole_eq)
        self.xi = self.N + angle(node, a, pole_moon)


def means(w, i, printed):
    if printed:
        return {73: 0.5021, 75: 0.3800, 76: 0.7214, 77: 0.0164, 78: 0.9154, 79: 0.1565, 149: 0.8758}
    e = 1 - 1.5 * math.sin(i) ** 2
    c4 = math.cos(i / 2) ** 4
    return {73: (2 / 3 - math.sin(w) ** 2) * e, 75: math.sin(w) * math.cos(w / 2) ** 2 * c4,
            76: math.sin(2 * w) * e, 77: math.sin(w) * math.sin(w / 2) ** 2 * c4, 78: math.cos(w / 2) ** 4 * c4,
            79: math.sin(w) ** 2 * e, 149: math.cos(w / 2) ** 6 * math.cos(i / 2) ** 6}


def formulas(t, printed):
    s = Sky(t, printed)
    m = means(s.w, s.i, printed)
    I, nu, xi = s.I, s.nu, s.xi
    wrap = lambda x: math.atan2(math.sin(x), math.cos(x))
    nu, xi = wrap(nu), wrap(xi)
    sI, s2I, cI2, sI2 = math.sin(I), math.sin(2 * I), math.cos(I / 2), math.sin(I / 2)
    f75 = sI * cI2 ** 2 / m[75]  # O1
    f78 = cI2 ** 4 / m[78]  # M2
    if printed:
        f227 = math.sqrt(0.8965 * s2I ** 2 + 0.6001 * s2I * math.cos(nu) + 0.1006)
        f235 = math.sqrt(19.0444 * sI ** 4 + 2.7702 * sI ** 2 * math.cos(2 * nu) + 0.0981)
    else:
        f227 = abs(complex(s2I * math.cos(nu), s2I * math.sin(nu)) + 0.3347) / (m[76] + 0.3347)
        f235 = abs(complex(sI ** 2 * math.cos(2 * nu), sI ** 2 * math.sin(2 * nu)) + 0.0727) / (m[79] + 0.0727)
    nu1 = math.atan2(s2I * math.sin(nu), s2I * math.cos(nu) + 0.3347)
    nu2x2 = math.atan2(sI ** 2 * math.sin(2 * nu), sI ** 2 * math.cos(2 * nu) + 0.0727)
    # M1 (formulas 197, 203, 206) and L2 (213, 214, 215), by the moon's perigee from the intersection.
    P = s.p - xi
    Q = math.atan2(0.483 * math.sin(P), math.cos(P))
    Qa = 1 / math.sqrt(0.25 + 1.5 * math.cos(I) / cI2 ** 2 * math.cos(2 * P) + 2.25 * math.cos(I) ** 2 / cI2 ** 4)
    tan2 = math.tan(I / 2) ** 2
    R = math.atan2(math.sin(2 * P), 1 / (6 * tan2) - math.cos(2 * P))
    Ra = 1 / math.sqrt(1 - 12 * tan2 * math.cos(2 * P) + 36 * tan2 ** 2)
    turn = 2 * math.pi
    return {
        "f73": (2 / 3 - sI ** 2) / m[73], "f75": f75, "f76": s2I / m[76], "f77": sI * sI2 ** 2 / m[77],
        "f78": f78, "f79": sI ** 2 / m[79], "f149": cI2 ** 6 / m[149], "f227": f227, "f235": f235,
        "xi": xi / turn, "ni": nu / turn, "minus_ni_1": 1 - nu1 / turn, "ni_2": nu2x2 / turn,
        "f206": f75 / Qa, "f215": f78 / Ra, "minus_ni_q": 1 + (Q - nu) / turn,
        "xi_ni_r": 1 + (2 * xi - 2 * nu - R) / turn,
        "mf": sI ** 2 / 0.1578,  # formula 74, with the printed constants only
    }


STEP = {"f206": FINE, "f215": FINE, "minus_ni_q": FINE, "xi_ni_r": FINE}
FACTORS = ["f73", "f75", "f76", "f77", "f78", "f79", "f149", "f227", "f235", "f206", "f215"]


class NodeTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tables = read_tables()

    def test_every_table_is_there(self):
        self.assertEqual(sorted(FACTORS + ["xi", "ni", "minus_ni_1", "ni_2", "minus_ni_q", "xi_ni_r"]),
                         sorted(self.tables))
        for name, v in self.tables.items():
            self.assertEqual(3073 if name in STEP else 769, len(v), name)

    def test_entries_follow_their_formulas(self):
        worst = {}
        for name, values in self.tables.items():
            step = STEP.get(name, COARSE)
            for k, v in enumerate(values):
                want = formulas(k * step, printed=False)[name] * 65536
                worst[name] = max(worst.get(name, 0), abs(v - want))
        for name, d in worst.items():
            self.assertLessEqual(d, 1.0, name)

    def test_factors_stay_near_the_printed_formulas(self):
        # OO1's printed mean has three figures; K2's printed constant term is
        # not the square of the ratio its other two terms and its angle use.
        loose = {"f77": 0.003, "f235": 0.003}
        for name in FACTORS:
            step = STEP.get(name, COARSE)
            for k in range(0, len(self.tables[name]), 16):
                want = formulas(k * step, printed=True)[name]
                got = self.tables[name][k] / 65536
                self.assertLess(abs(got / want - 1), loose.get(name, 0.001),
                                "%s[%d] %.5f against %.5f" % (name, k, got, want))

    def test_mf_from_the_kj2_table(self):
        # Mf's factor is 65007/65536 of KJ2's (formula 79); it must give formula 74.
        for k in range(0, 769, 8):
            mf = 65007 / 65536 * self.tables["f79"][k] / 65536
            want = formulas(k * COARSE, printed=True)["mf"]
            self.assertLess(abs(mf / want - 1), 0.002, "%d: %.5f against %.5f" % (k, mf, want))


if __name__ == "__main__":
    unittest.main()
