#!/usr/bin/env python3
"""A scripted wireless-remote dongle on a serial line (the unit's external NMEA
port, or its pseudo-terminal stand-in): it writes the dongle's sentences and
reads what the unit writes back, checking every checksum.

Script steps, one per line or separated by ";" ("#" starts a comment):
  hello                 $PQRV102 (the dongle greets the unit)
  mode NN               $PQRV101,01,NN: operating mode NN (00 to 07, hex)
  status TT TEXT        $PQRV101,TT,TEXT: any status report
  battery N             $PQRV103,XX: the remote's battery level N (0 to 255)
  press KEY | release KEY
                        $PQRV100,KK,01 or ,00: KEY is MARK MINUS PLUS MENU
                        DATA_BOX VIEW1 VIEW2 or a number 0 to 6
  ack                   $PQRV125,CC: acknowledge the unit's last request
  expect NNN[,FIELDS] [MS]
                        wait up to MS (default 5000) for the unit's sentence
                        NNN (and its fields); fails on a bad checksum
  wait MS | silence MS  say nothing for MS milliseconds (reading what comes)

  count NNN MS          read for MS milliseconds and print how many of the
                        unit's sentences NNN came (also those already heard)

    tools/dongle.py DEVICE SCRIPT        (SCRIPT: a file, or "-" for stdin)
    tools/dongle.py DEVICE --steps "hello; expect 127,01; ack"
    tools/dongle.py --pty-link PATH --driven
                        make a pseudo-terminal whose far end is linked at
                        PATH (the unit's port) and take steps from stdin one
                        line at a time, answering each with "ok" or
                        "fail: why" (a driving test waits for the answer)

The unit's sentences are printed.
"""
import argparse
import os
import select
import sys
import termios
import time
import tty

import tool_args

KEYS = ["MARK", "MINUS", "PLUS", "MENU", "DATA_BOX", "VIEW1", "VIEW2"]
KEY_CODE_BASE = 0x3A


def checksum(body):
    c = 0
    for ch in body.encode("ascii"):
        c ^= ch
    return "%02X" % c


def sentence(body):
    return "$" + body + "*" + checksum(body) + "\r\n"


def key_code(name):
    if name.isdigit():
        n = int(name)
    elif name.upper() in KEYS:
        n = KEYS.index(name.upper())
    else:
        raise ValueError("unknown key %s" % name)
    return "%02X" % (KEY_CODE_BASE + n)


class BadChecksum(Exception):
    pass


def parse(line):
    """(number, fields, checksum text) of one of the unit's "$PQRV" sentences;
    raises BadChecksum when the checksum is missing or wrong."""
    line = line.strip()
    if not line.startswith("$") or "*" not in line:
        raise BadChecksum(line)
    body, cs = line[1:].rsplit("*", 1)
    if cs.upper() != checksum(body) or len(cs) != 2:
        raise BadChecksum(line)
    name, _, fields = body.partition(",")
    if not name.startswith("PQRV"):
        return None, body, cs
    return name[4:], fields, cs


class Dongle:
    def __init__(self, fd, out=sys.stdout):
        self.fd = fd
        self.out = out
        self.report = out  # where "count" answers go
        self.pending = b""
        self.heard = []          # (number, fields, checksum) in order
        self.last_request = None  # checksum of the unit's last request (126 to 129)

    def write(self, body):
        os.write(self.fd, sentence(body).encode("ascii"))

    def read_for(self, ms):
        """Collects the unit's sentences for up to ms milliseconds."""
        end = time.monotonic() + ms / 1000.0
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            r, _, _ = select.select([self.fd], [], [], left)
            if not r:
                return
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            if not data:
                return
            self.take(data)

    def take(self, data):
        self.pending += data
        while b"\n" in self.pending:
            line, self.pending = self.pending.split(b"\n", 1)
            # The port carries other traffic too (a receiver's binary set-up
            # messages): only what reads as a sentence is taken.
            text = line.decode("ascii", "replace").strip()
            if "$" not in text:
                continue
            text = text[text.rindex("$"):]
            if not all(" " <= ch <= "~" for ch in text):
                continue
            number, fields, cs = parse(text)
            print("unit: " + text, file=self.out)
            self.heard.append((number, fields, cs))
            if number in ("126", "127", "128", "129"):
                self.last_request = cs

    def expect(self, number, fields=None, ms=5000):
        end = time.monotonic() + ms / 1000.0
        while True:
            for i, (n, f, _) in enumerate(self.heard):
                if n == number and (fields is None or f == fields):
                    del self.heard[: i + 1]
                    return True
            left = (end - time.monotonic()) * 1000
            if left <= 0:
                return False
            self.read_for(min(left, 100))

    def step(self, words):
        cmd = words[0].lower()
        if cmd == "hello":
            self.write("PQRV102")
        elif cmd == "mode":
            self.write("PQRV101,01,%s" % words[1].upper())
        elif cmd == "status":
            self.write("PQRV101,%s,%s" % (words[1].upper(), " ".join(words[2:])))
        elif cmd == "battery":
            self.write("PQRV103,%02X" % int(words[1]))
        elif cmd in ("press", "release"):
            self.write("PQRV100,%s,%s" % (key_code(words[1]), "01" if cmd == "press" else "00"))
        elif cmd == "ack":
            self.read_for(50)
            if self.last_request is None:
                raise RuntimeError("ack: the unit sent no request")
            self.write("PQRV125,%s" % self.last_request)
        elif cmd == "expect":
            number, _, fields = words[1].partition(",")
            ms = int(words[2]) if len(words) > 2 else 5000
            if not self.expect(number, fields if "," in words[1] else None, ms):
                raise RuntimeError("expect %s: not heard within %d ms" % (words[1], ms))
        elif cmd in ("wait", "silence"):
            self.read_for(int(words[1]))
        elif cmd == "count":
            self.read_for(int(words[2]))
            n = sum(1 for (num, _, _) in self.heard if num == words[1])
            self.heard = [h for h in self.heard if h[0] != words[1]]
            print("count %s %d" % (words[1], n), file=self.report)
        else:
            raise ValueError("unknown step %s" % words[0])

    def run(self, script):
        for line in script.replace(";", "\n").splitlines():
            line = line.split("#", 1)[0].strip()
            if line:
                self.step(line.split())


def driven(link):
    """Steps from stdin, one a line, each answered on stdout; the unit's
    sentences go to stderr."""
    master, slave = os.openpty()
    tty.setraw(master, termios.TCSANOW)
    tty.setraw(slave, termios.TCSANOW)
    os.symlink(os.ttyname(slave), link)
    dongle = Dongle(master, out=sys.stderr)
    dongle.report = sys.stdout
    try:
        for line in sys.stdin:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            try:
                dongle.run(line)
                print("ok", flush=True)
            except (RuntimeError, BadChecksum, ValueError) as e:
                print("fail: %s" % e, flush=True)
    finally:
        os.unlink(link)
        os.close(master)
        os.close(slave)
    return 0


def main(argv=None):
    argv = sys.argv if argv is None else argv  # with the program's name, as sys.argv
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="exit status: 0 every step passed, 1 a step failed or DEVICE or SCRIPT "
                                        "cannot be opened, 2 usage")
    ap.add_argument("device", nargs="?", metavar="DEVICE", help="the serial line (a terminal or its stand-in)")
    ap.add_argument("script", nargs="?", metavar="SCRIPT", help='the steps\' file, or "-" for stdin')
    ap.add_argument("--steps", nargs="+", metavar="STEPS", help="the steps themselves instead of SCRIPT")
    ap.add_argument("--pty-link", metavar="PATH", help="driven: a pseudo-terminal linked at PATH, steps from stdin")
    ap.add_argument("--driven", action="store_true", help="with --pty-link (which implies it)")
    a = ap.parse_args(argv[1:])
    if a.pty_link is not None:
        if a.device or a.steps:
            ap.error("--pty-link takes no DEVICE, SCRIPT or --steps")
        return driven(a.pty_link)
    if a.driven:
        ap.error("--driven needs --pty-link PATH")
    if a.device is None or (a.script is None) == (a.steps is None):
        ap.error("give DEVICE and one of SCRIPT and --steps")
    try:
        if a.steps:
            script = " ".join(a.steps)
        elif a.script == "-":
            script = sys.stdin.read()
        else:
            with tool_args.reading(a.script) as f:
                script = f.read()
        fd = os.open(a.device, os.O_RDWR | os.O_NOCTTY)
    except OSError as e:
        print("dongle: %s" % e, file=sys.stderr)
        return 1
    if os.isatty(fd):
        tty.setraw(fd, termios.TCSANOW)
    try:
        Dongle(fd).run(script)
    except (RuntimeError, BadChecksum, ValueError) as e:
        print("dongle: %s" % e, file=sys.stderr)
        return 1
    finally:
        os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
