#!/usr/bin/env python3
"""Writes the autopilot link key file: 64 hexadecimal digits (32 bytes) and a
line feed, mode 0600. The unit scrambles the bytes into its 256-bit key.

    tools/ipcrypt_key.py <path> [--other]

--other writes a different key (a peer that is not genuine).
"""
import argparse
import os
import sys

KEY = bytes.fromhex("5a3c9e17b2d4416f08e1c7a93b6d52f4e0197ac3584bd26e1f93a70cb5e8442d")
OTHER = bytes.fromhex("00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210")


def main(argv=None):
    argv = sys.argv if argv is None else argv  # with the program's name, as sys.argv
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="exit status: 0 written, 1 not written, 2 usage")
    ap.add_argument("path", help="the key file written")
    ap.add_argument("--other", action="store_true", help="a different key (a peer that is not genuine)")
    a = ap.parse_args(argv[1:])
    key = OTHER if a.other else KEY
    try:
        fd = os.open(a.path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.fchmod(fd, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(key.hex() + "\n")
    except OSError as e:
        ap.exit(1, "ipcrypt_key: %s\n" % e)
    return 0


if __name__ == "__main__":
    main()
