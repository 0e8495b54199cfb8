#!/usr/bin/env python3
"""A factory host on a pseudo-terminal: makes a terminal, links its far end
at PATH (the unit's third serial port, "dev/ttyO3" under the device root),
connects with '?' and sends each command as a frame, printing the lines the
unit answers.

Usage: factoryhost.py PATH [COMMAND ...] [--wait SECONDS]
Example: factoryhost.py devroot/dev/ttyO3 v wSBAK,5 rSBAK t16,0 x
Each COMMAND is the letter and its data, sent as "#" COMMAND CR. The
connection is tried again every 2 s until "#ACK" comes. Python standard
library only.
"""
import argparse
import os
import pty
import select
import sys
import time
import tty

import tool_args


def read_until(fd, text, limit):
    got = b""
    end = time.time() + limit
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                got += os.read(fd, 4096)
            except OSError:
                break
            if text in got:
                break
    return got


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="exit status: 0 the commands sent, 1 PATH cannot be linked, 2 usage")
    ap.add_argument("path", metavar="PATH", help="where the terminal's far end is linked")
    ap.add_argument("commands", nargs="*", metavar="COMMAND", help="a command letter and its data")
    ap.add_argument("--wait", type=tool_args.number(0, 86400, real=True), default=60,
                    help="seconds to wait for the connection (above 0 to 86,400; default 60)")
    a = ap.parse_args()
    if a.wait <= 0:
        ap.error("--wait is above 0")
    master, slave = pty.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    try:
        if os.path.lexists(a.path):
            os.unlink(a.path)
        os.symlink(os.ttyname(slave), a.path)
    except OSError as e:
        ap.exit(1, "factoryhost: %s\n" % e)
    end = time.time() + a.wait
    got = b""
    while b"#ACK" not in got and time.time() < end:
        os.write(master, b"\r?")
        got += read_until(master, b"#ACK", 2)
    got += read_until(master, b" seconds\r\n", a.wait)
    sys.stdout.write(got.decode("latin-1"))
    for c in a.commands:
        os.write(master, b"#" + c.encode("latin-1") + b"\r")
        want = b"#ACK\r\n" if c == "x" else b"\r\n"
        reply = read_until(master, b"processing\r\n", 10)
        reply += read_until(master, want, 30)
        sys.stdout.write(reply.decode("latin-1"))
    os.unlink(a.path)


if __name__ == "__main__":
    main()
