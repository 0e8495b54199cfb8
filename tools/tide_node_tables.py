#!/usr/bin/env python3
"""Writes the node-factor and nodal-angle tables of the tide engines.

Each table samples one quantity of the harmonic tide method (node factors of
Mm, O1, J1, OO1, M2, KJ2, M3, K1, K2, M1, L2 and the angles xi, nu, nu', 2nu'',
the M1 and L2 angles) from the longitude of the moon's node and of the lunar
perigee, in 16.16 fixed point: coarse tables every 2^21 s (769 entries), fine
tables every 2^19 s (3073 entries), from 2000-01-01 00:00:00 UTC.

    tide_node_tables.py OUT.cpp      write the tables
    tide_node_tables.py --check F    exit 1 when F differs from a fresh print
"""
import math
import sys

D = math.pi / 180
OMEGA = 23.452 * D  # obliquity of the ecliptic
INCL = 5.145 * D    # inclination of the moon's orbit to the ecliptic


def astro(t):
    T = (t / 86400.0 - 0.5) / 36525.0  # Julian centuries from J2000.0
    node = (125.0445479 - 1934.1362891 * T + 0.0020754 * T * T) * D
    perigee = (83.3532465 + 4069.0137287 * T - 0.0103200 * T * T) * D
    return node, perigee


def quantities(t):
    N, p = astro(t)
    I = math.acos(math.cos(OMEGA) * math.cos(INCL) - math.sin(OMEGA) * math.sin(INCL) * math.cos(N))

    def near(x):
        while x - N > math.pi:
            x -= 2 * math.pi
        while x - N < -math.pi:
            x += 2 * math.pi
        return x

    a = near(2 * math.atan(math.cos((OMEGA - INCL) / 2) / math.cos((OMEGA + INCL) / 2) * math.tan(N / 2)))
    b = near(2 * math.atan(math.sin((OMEGA - INCL) / 2) / math.sin((OMEGA + INCL) / 2) * math.tan(N / 2)))
    xi = N - (a + b) / 2
    nu = (a - b) / 2
    sI, s2I = math.sin(I), math.sin(2 * I)
    f75 = sI * math.cos(I / 2) ** 2 / 0.3800
    f78 = math.cos(I / 2) ** 4 / 0.9154
    nu1 = math.atan2(s2I * math.sin(nu), s2I * math.cos(nu) + 0.3347)
    nu2x2 = math.atan2(sI ** 2 * math.sin(2 * nu), sI ** 2 * math.cos(2 * nu) + 0.0727)
    P = p - xi
    qa_inv = math.sqrt(0.25 + 1.5 * math.cos(I) / math.cos(I / 2) ** 2 * math.cos(2 * P)
                       + 2.25 * math.cos(I) ** 2 / math.cos(I / 2) ** 4)
    Q = math.atan2(0.483 * math.sin(P), math.cos(P))
    th = math.tan(I / 2) ** 2
    ra_inv = math.sqrt(1 - 12 * th * math.cos(2 * P) + 36 * th * th)
    R = math.atan2(math.sin(2 * P), 1 / (6 * th) - math.cos(2 * P))
    turn = lambda x: x / (2 * math.pi)
    return {
        'f73': (2 / 3 - sI ** 2) / 0.5021,
        'f75': f75,
        'f76': s2I / 0.7214,
        'f77': sI * math.sin(I / 2) ** 2 / 0.0164,
        'f78': f78,
        'f79': sI ** 2 / 0.1578,
        'f149': math.cos(I / 2) ** 6 / 0.8758,
        'f227': math.sqrt(0.8965 * s2I ** 2 + 0.6001 * s2I * math.cos(nu) + 0.1006),
        'f235': math.sqrt(19.0444 * sI ** 4 + 2.7702 * sI ** 2 * math.cos(2 * nu) + 0.0981),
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


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--check':
        with open(sys.argv[2]) as f:
            same = f.read() == text()
        print('node tables ' + ('match' if same else 'differ from a fresh print'))
        return 0 if same else 1
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with open(sys.argv[1], 'w') as f:
        f.write(text())
    return 0


if __name__ == '__main__':
    sys.exit(main())
