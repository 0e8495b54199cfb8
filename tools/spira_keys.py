#!/usr/bin/env python3
"""Writes the anchor identification key file: ten lines "e n d" (textbook RSA
pairs with moduli below 2^32), mode 0600.

    tools/spira_keys.py <path> [--other]

--other writes a different, equally valid set (a peer that is not genuine).
"""
import sys


def primes_from(start, count):
    found, n = [], start | 1
    while len(found) < count:
        if all(n % d for d in range(3, int(n ** 0.5) + 1, 2)):
            found.append(n)
        n += 2
    return found


def key_pairs(seed):
    ps = primes_from(40000 + seed, 20)
    pairs = []
    for i in range(10):
        p, q = ps[2 * i], ps[2 * i + 1]
        n, phi = p * q, (p - 1) * (q - 1)
        e = 65537 if phi % 65537 else 257
        d = pow(e, -1, phi)
        assert n < 2 ** 32 and (e * d) % phi == 1
        pairs.append((e, n, d))
    return pairs


def main(argv=None):
    import tool_args
    argv = sys.argv if argv is None else argv  # with the program's name, as sys.argv
    return tool_args.private_main(
        __doc__, lambda other: "".join(f"{e} {n} {d}\n" for e, n, d in key_pairs(20000 if other else 0)), argv[1:])


if __name__ == "__main__":
    main()
