"""The command line the small writers share: one folder of files, or one file
private to its owner, with --help that says the exit statuses."""
import argparse
import errno
import os

WRITTEN = "exit status: 0 written, 1 not written, 2 usage"


def parser(doc, epilog=WRITTEN):
    return argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter,
                                   epilog=epilog)


def _span(lo, hi):
    if lo is not None and hi is not None:
        return "from %s to %s" % (lo, hi)
    return "%s or more" % lo if lo is not None else "%s or less" % hi


def number(lo=None, hi=None, real=False, base=10):
    """An argparse type: a whole number (a real one with real) from lo to hi (None: no bound).
    Anything else is refused with the usage, status 2, before a file is written."""
    def parse(text):
        try:
            value = float(text) if real else int(text, base)
        except ValueError:
            raise argparse.ArgumentTypeError("%r is not a %s" % (text, "number" if real else "whole number"))
        if value != value or (lo is not None and value < lo) or (hi is not None and value > hi):
            raise argparse.ArgumentTypeError("%s is not %s" % (text, _span(lo, hi)))
        return value
    return parse


def pair(lo=None, hi=None):
    """An argparse type: "X,Y", two real numbers each from lo to hi; a tuple."""
    one = number(lo, hi, real=True)

    def parse(text):
        parts = text.split(",")
        if len(parts) != 2:
            raise argparse.ArgumentTypeError("%r is not X,Y" % text)
        return tuple(one(p) for p in parts)
    return parse


def folder_main(doc, write, argv):
    """FOLDER alone: write(FOLDER) makes it when missing and fills it."""
    ap = parser(doc)
    ap.add_argument("folder", metavar="FOLDER", help="the folder the files go in (made when missing)")
    a = ap.parse_args(argv)
    try:
        write(a.folder)
    except OSError as e:
        ap.exit(1, "%s: %s\n" % (ap.prog, e))
    return 0


def private_main(doc, text_of, argv):
    """PATH [--other]: text_of(other) written to PATH, mode 0600 even over an open file; a link at
    PATH is refused."""
    ap = parser(doc)
    ap.add_argument("path", metavar="PATH", help="the file written, private to its owner")
    ap.add_argument("--other", action="store_true", help="a different, equally valid one (a peer that is not genuine)")
    a = ap.parse_args(argv)
    try:
        # Not through a link planted at PATH: the key would go wherever it points.
        fd = os.open(a.path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o600)
        os.fchmod(fd, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(text_of(a.other))
    except OSError as e:
        if e.errno == errno.ELOOP:
            ap.exit(1, "%s: %s is a link: not written\n" % (ap.prog, a.path))
        ap.exit(1, "%s: %s\n" % (ap.prog, e))
    return 0
