#!/usr/bin/env python3
"""Write a card's unit profile "profile.txt" (20 CR LF lines).

Usage: unitprofile.py OUT [--serial DATE LINE SEQ] [--version 1.900] [--owner TEXT ...]
                          [--key KEY=VALUE ...] [--order reverse] [--extra-key XXXX]
                          [--owner-number N] [--pad BYTES]

--serial sets "SEDU", "SEIU", "SENU" (0 0 0 a blank profile, 0 0 1 one to
replace); --key sets any other of the 14 keys; --order reverse writes the key
lines backwards; --extra-key adds a line naming a key outside the table;
--owner-number renumbers the first owner line, a digit (0 or 5 to 9 make it
unreadable);
--pad appends spaces after the last line until the file is that long (511
is read, 512 or more is not; at most 65,536). A key's value is a field of 8 hex
digits: 0 to 0xFFFFFFFF. Python standard library only.
"""
import argparse
import sys

import tool_args

# A key line's value: "0x" and 8 hex digits.
FIELD = 0xFFFFFFFF
KEYS = ["SEDB", "SEDU", "SEIB", "SEIU", "SENB", "SENU", "SETB", "SLNG", "SLNS", "SMDL", "SIMT", "WVER", "RVER",
        "TVER"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog="exit status: 0 written, 1 not written, 2 usage")
    ap.add_argument("out", metavar="OUT", help="the profile written")
    ap.add_argument("--serial", nargs=3, type=tool_args.number(0, FIELD), default=[19, 4, 1234],
                    metavar=("DATE", "LINE", "SEQ"), help="each 0 to 0xFFFFFFFF (4294967295)")
    # The profile is Latin-1 text.
    text = tool_args.latin1()
    ap.add_argument("--version", default="1.900", type=text)
    ap.add_argument("--date", default="Jan 21 2019", type=text)
    ap.add_argument("--rev", default="---", type=text)
    ap.add_argument("--speed", default="800Mhz", type=text)
    ap.add_argument("--owner", action="append", default=[], type=text)
    ap.add_argument("--key", action="append", default=[])
    ap.add_argument("--order", choices=["table", "reverse"], default="table")
    ap.add_argument("--extra-key", type=text)
    ap.add_argument("--owner-number", type=tool_args.number(0, 9), default=1, metavar="N",
                    help="the first owner line's number, a digit (0 to 9)")
    ap.add_argument("--pad", type=tool_args.number(0, 65536), metavar="BYTES", help="0 to 65,536")
    a = ap.parse_args()
    values = {k: 0xFFFFFFFF for k in KEYS}
    values.update({"SMDL": 599, "WVER": 3, "RVER": 3, "TVER": 3})
    values["SEDU"], values["SEIU"], values["SENU"] = a.serial
    for kv in a.key:
        try:
            k, v = kv.split("=", 1)
            values[k] = int(v, 0)
        except ValueError:
            ap.error("--key wants KEY=NUMBER, not %r" % kv)
        if k not in KEYS:
            ap.error("--key %s: no such key (one of %s)" % (k, ", ".join(KEYS)))
        if not 0 <= values[k] <= FIELD:
            ap.error("--key %s: %s is not 0 to 0x%X" % (k, v, FIELD))
    lines = ["Profile:Ver.1.010", "Ver.%s;Dat.%s;Rev.%s;Spd.%s" % (a.version, a.date, a.rev, a.speed)]
    keys = KEYS if a.order == "table" else [k for k in reversed(KEYS) if k != "TVER"] + ["TVER"]
    if a.extra_key:
        lines.append("%s;0x00000001" % a.extra_key)
    lines += ["%s;0x%08x" % (k, values[k]) for k in keys]
    owners = (a.owner + ["", "", "", ""])[:4]
    for i, text in enumerate(owners):
        lines.append("P%d;%s" % (a.owner_number if i == 0 else i + 1, text[:20]))
    data = "".join(l + "\r\n" for l in lines).encode("latin-1")
    if a.pad is not None:
        data += b" " * max(0, a.pad - len(data))

    def write():
        with tool_args.replacing(a.out, "wb") as f:
            f.write(data)
    return tool_args.run(ap, write, a.out)


if __name__ == "__main__":
    sys.exit(main())
