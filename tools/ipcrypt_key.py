#!/usr/bin/env python3
"""Writes the autopilot link key file: 64 hexadecimal digits (32 bytes) and a
line feed, mode 0600. The unit scrambles the bytes into its 256-bit key.

    tools/ipcrypt_key.py <path> [--other]

--other writes a different key (a peer that is not genuine).
"""
import os
import sys

KEY = bytes.fromhex("5a3c9e17b2d4416f08e1c7a93b6d52f4e0197ac3584bd26e1f93a70cb5e8442d")
OTHER = bytes.fromhex("00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210")


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    key = OTHER if "--other" in argv else KEY
    fd = os.open(argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.fchmod(fd, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(key.hex() + "\n")


if __name__ == "__main__":
    main(sys.argv)
