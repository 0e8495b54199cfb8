#!/usr/bin/env python3
"""Writes the node-factor and nodal-angle tables of the tide engines.

Each table samples one quantity of the harmonic tide method (node factors of
Mm, O1, J1, OO1, M2, KJ2, M3, K1, K2, M1, L2 and the angles xi, nu, nu', 2nu'',
the M1 and L2 angles) from the longitude of the moon's node and of the lunar
perigee, in 16.16 fixed point: coarse tables every 2^21 s (769 entries), fine
tables every 2^19 s (3073 entries), from 2000-01-01 00:00:00 UTC.

Every node factor is its formula's quantity over that quantity's mean value,
both taken with the same obliquity and inclination, so that the factors
average to 1 over a node cycle. The obliquity is that of the sample's epoch.

    tide_node_tables.py OUT.cpp      write the tables
    tide_node_tables.py --check F    exit 1 when F differs from a fresh print
"""
import argparse
import math
import sys

import tool_args

D = math.pi / 180
INCL = 5.1453964 * D  # mean inclination of the moon's orbit to the ecliptic
K1_SOLAR = 0.3347     # solar over lunar part of K1 (the ratio of its angle nu')
K2_SOLAR = 0.0727     # solar over lunar part of K2 (the ratio of its angle 2nu'')


def obliquity(T):
    """Obliquity of the ecliptic, T Julian centuries from J2000.0."""
    return (23.4392911 - 0.0130042 * T) * D


def astro(t):
    T = (t / 86400.0 - 0.5) / 36525.0  # Julian centuries from J2000.0
    node = (125.0445479 - 1934.1362891 * T + 0.0020754 * T * T) * D
    perigee = (83.3532465 + 4069.0137287 * T - 0.0103200 * T * T) * D
    return node, perigee, obliquity(T)


def quantities(t):
    N, p, eps = astro(t)
    I = math.acos(math.cos(eps) * math.cos(INCL) - math.sin(eps) * math.sin(INCL) * math.cos(N))

    def near(x):
        while x - N > math.pi:
            x -= 2 * math.pi
        while x - N < -math.pi:
            x += 2 * math.pi
        return x

    a = near(2 * math.atan(math.cos((eps - INCL) / 2) / math.cos((eps + INCL) / 2) * math.tan(N / 2)))
    b = near(2 * math.atan(math.sin((eps - INCL) / 2) / math.sin((eps + INCL) / 2) * math.tan(N / 2)))
    xi = N - (a + b) / 2
    nu = (a - b) / 2
    sI, s2I = math.sin(I), math.sin(2 * I)
    # Mean values of the quantities over a node cycle (0.5021, 0.3800, ... at
    # the obliquity of 1900).
    sw, cw2, sw2 = math.sin(eps), math.cos(eps / 2), math.sin(eps / 2)
    e = 1 - 1.5 * math.sin(INCL) ** 2
    ci2 = math.cos(INCL / 2)
    m73 = (2 / 3 - sw ** 2) * e
    m75 = sw * cw2 ** 2 * ci2 ** 4
    m76 = math.sin(2 * eps) * e
    m77 = sw * sw2 ** 2 * ci2 ** 4
    m78 = cw2 ** 4 * ci2 ** 4
    m79 = sw ** 2 * e
    m149 = cw2 ** 6 * ci2 ** 6
    f75 = sI * math.cos(I / 2) ** 2 / m75
    f78 = math.cos(I / 2) ** 4 / m78
    nu1 = math.atan2(s2I * math.sin(nu), s2I * math.cos(nu) + K1_SOLAR)
    nu2x2 = math.atan2(sI ** 2 * math.sin(2 * nu), sI ** 2 * math.cos(2 * nu) + K2_SOLAR)
    P = p - xi
    qa_inv = math.sqrt(0.25 + 1.5 * math.cos(I) / math.cos(I / 2) ** 2 * math.cos(2 * P)
                       + 2.25 * math.cos(I) ** 2 / math.cos(I / 2) ** 4)
    Q = math.atan2(0.483 * math.sin(P), math.cos(P))
    th = math.tan(I / 2) ** 2
    ra_inv = math.sqrt(1 - 12 * th * math.cos(2 * P) + 36 * th * th)
    R = math.atan2(math.sin(2 * P), 1 / (6 * th) - math.cos(2 * P))
    turn = lambda x: x / (2 * math.pi)
    return {
        'f73': (2 / 3 - sI ** 2) / m73,
        'f75': f75,
        'f76': s2I / m76,
        'f77': sI * math.sin(I / 2) ** 2 / m77,
        'f78': f78,
        'f79': sI ** 2 / m79,
        'f149': math.cos(I / 2) ** 6 / m149,
        # K1 and K2: the lunar and solar parts added with the angle between them.
        'f227': math.sqrt(s2I ** 2 + 2 * K1_SOLAR * s2I * math.cos(nu) + K1_SOLAR ** 2) / (m76 + K1_SOLAR),
        'f235': math.sqrt(sI ** 4 + 2 * K2_SOLAR * sI ** 2 * math.cos(2 * nu) + K2_SOLAR ** 2) / (m79 + K2_SOLAR),
        'xi': turn(xi),
        'ni': turn(nu),
        'minus_ni_1': 1 - turn(nu1),
        'ni_2': turn(nu2x2),
        'f206': f75 * qa_inv,
        'f215': f78 * ra_inv,
        'minus_ni_q': 1 + turn(Q - nu),
        'xi_ni_r': 1 + turn(2 * xi - 2 * nu - R),
    }


COARSE = ['f73', 'f75', 'f76', 'f77', 'f78', 'f79', 'f149', 'f227', 'f235', 'xi', 'ni', 'minus_ni_1', 'ni_2']
FINE = ['f206', 'f215', 'minus_ni_q', 'xi_ni_r']


def fixed(x):
    return int(math.copysign(math.floor(abs(x) * 65536 + 0.5), x))


def text():
    tables = {}
    for n, step, names in ((769, 1 << 21, COARSE), (3073, 1 << 19, FINE)):
        for k in names:
            tables[k] = []
        for i in range(n):
            q = quantities(i * step)
            for k in names:
                tables[k].append(fixed(q[k]))
    out = ['// Printed by tools/tide_node_tables.py; do not edit.',
           '#include "portinfo/tc_nodes.h"', '', 'namespace tce {', '']
    for k in COARSE + FINE:
        v = tables[k]
        out.append('const S32 %s_table[%d] = {' % (k, len(v)))
        for i in range(0, len(v), 10):
            out.append('    ' + ', '.join(str(x) for x in v[i:i + 10]) + ',')
        out.append('};')
        out.append('')
    out.append('} // namespace tce')
    return '\n'.join(out) + '\n'


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog='exit status: 0 written (--check: the same), 1 F differs, cannot be read '
                                        'or OUT.cpp not written, 2 usage')
    ap.add_argument('out', nargs='?', metavar='OUT.cpp', help='the file written')
    ap.add_argument('--check', metavar='F', help='compare F with a fresh print instead of writing')
    a = ap.parse_args(argv)
    if (a.out is None) == (a.check is None):
        ap.error('give OUT.cpp or --check F')
    if a.check:
        try:
            with tool_args.reading(a.check) as f:
                same = f.read() == text()
        except OSError as e:
            ap.exit(1, 'tide_node_tables: %s\n' % tool_args.said(e))
        print('node tables ' + ('match' if same else 'differ from a fresh print'))
        return 0 if same else 1

    def write():
        with tool_args.replacing(a.out) as f:
            f.write(text())
    return tool_args.run(ap, write, a.out)


if __name__ == '__main__':
    sys.exit(main())
