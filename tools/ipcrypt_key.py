#!/usr/bin/env python3
"""Writes the autopilot link key file: 64 hexadecimal digits (32 bytes) and a
line feed, mode 0600. The unit scrambles the bytes into its 256-bit key.

    tools/ipcrypt_key.py <path> [--other]

--other writes a different key (a peer that is not genuine).
"""
import sys

KEY = bytes.fromhex("5a3c9e17b2d4416f08e1c7a93b6d52f4e0197ac3584bd26e1f93a70cb5e8442d")
OTHER = bytes.fromhex("00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210")


def main(argv=None):
    import tool_args
    argv = sys.argv if argv is None else argv  # with the program's name, as sys.argv
    return tool_args.private_main(__doc__, lambda other: (OTHER if other else KEY).hex() + "\n", argv[1:])


if __name__ == "__main__":
    main()
