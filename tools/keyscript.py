#!/usr/bin/env python3
"""Key scripts for a running unit, played through the sendkey tool.

Scripts (each step a key and an action of sendkey, or a pause in ms):
  long-goto      GOTO held 2 s: the keyboard's long press (1.5 s) drops a
                 man-overboard waypoint and navigates to it.
  second-goto    the same again (ignored while the MOB runs).
  snapshot       INFO beside a waypoint with a screenshot thumbnail, then
                 RIGHT to "View Snapshot"; EXIT closes the screenshot.

Usage: keyscript.py SCRIPT [--sendkey PATH] [--print]
  --sendkey PATH  the sendkey tool (default $BUILD_DIR/tools/sendkey, BUILD_DIR
                  build/release unless set, as scripts/run builds it)
  --print         lists the steps instead of playing them.
"""
import argparse
import os
import subprocess
import sys
import time

SCRIPTS = {
    "long-goto": [("GOTO", "down"), 2000, ("GOTO", "up")],
    "second-goto": [("GOTO", "down"), 2000, ("GOTO", "up")],
    "snapshot": [("INFO", "press"), 500, ("CURSOR_DOWN", "press"), 300, ("CURSOR_RIGHT", "press"), 2000,
                 ("EXIT", "press")],
}


def steps(name):
    if name not in SCRIPTS:
        raise KeyError("unknown script %s; scripts: %s" % (name, " ".join(sorted(SCRIPTS))))
    return list(SCRIPTS[name])


def play(name, sendkey, run=subprocess.run, sleep=time.sleep):
    for step in steps(name):
        if isinstance(step, int):
            sleep(step / 1000.0)
        else:
            run([sendkey, step[0], step[1]], check=True)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog="exit status: 0 played, 1 sendkey missing or failed, 2 usage (an unknown "
                                        "SCRIPT included)")
    ap.add_argument("script", metavar="SCRIPT", choices=sorted(SCRIPTS))
    ap.add_argument("--sendkey", default=os.path.join(os.environ.get("BUILD_DIR", "build/release"), "tools", "sendkey"))
    ap.add_argument("--print", action="store_true")
    a = ap.parse_args(argv)
    try:
        if a.print:
            for s in steps(a.script):
                print(("wait %d" % s) if isinstance(s, int) else "%s %s" % s)
        else:
            play(a.script, a.sendkey)
    except (OSError, subprocess.CalledProcessError) as e:
        print("keyscript: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
