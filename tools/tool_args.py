"""The command line the writers share: its refusals, one folder of files or one file private to its
owner, and how a writer ends: a path it cannot write named with status 1, and nothing of what it made
left behind when it does not finish."""
import argparse
import contextlib
import errno
import os
import shutil
import stat
import tempfile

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


def pair(lo=None, hi=None, real=True):
    """An argparse type: "X,Y", two numbers (whole ones unless real) each from lo to hi; a tuple."""
    one = number(lo, hi, real=real)

    def parse(text):
        parts = text.split(",")
        if len(parts) != 2:
            raise argparse.ArgumentTypeError("%r is not X,Y" % text)
        return tuple(one(p) for p in parts)
    return parse


def latin1(longest=None, shortest=0, name=False):
    """An argparse type: a text of Latin-1 characters (what the unit's files hold), from shortest to
    longest of them (None: any); with name, part of a file name: no "/" and no NUL."""
    def parse(value):
        try:
            value.encode("latin-1")
        except UnicodeEncodeError:
            raise argparse.ArgumentTypeError("%r has characters outside Latin-1" % value)
        if len(value) < shortest or (longest is not None and len(value) > longest):
            raise argparse.ArgumentTypeError("%r is not %s characters long" % (value, _span(shortest, longest)))
        if name and ("/" in value or "\0" in value):
            raise argparse.ArgumentTypeError("%r is not a file name" % value)
        return value
    return parse


# A file name: the longest any Linux file system takes, in bytes.
NAME_MAX = 255


def file_name(suffix=""):
    """An argparse type: a file name, that name with suffix added fitting NAME_MAX bytes; "." and ".."
    are no file's name."""
    def parse(value):
        if not value or value in (".", "..") or "/" in value or "\0" in value:
            raise argparse.ArgumentTypeError("%r is not a file name" % value)
        if len(os.fsencode(value + suffix)) > NAME_MAX:
            raise argparse.ArgumentTypeError("%r is longer than a file name can be" % value)
        return value
    return parse


def said(e):
    """An OSError as the tools name it: the path, then what went wrong."""
    if e.filename is None:
        return e.strerror or str(e)
    return "%s: %s" % (e.filename, e.strerror)


class _Made:
    """What is at and under one output path now, to take away what a writer adds after."""

    def __init__(self, path):
        # The highest folder a writer would make for the path, or the path itself.
        top = os.path.normpath(path)
        while True:
            up = os.path.dirname(top)
            if not up or up == top or os.path.lexists(up):
                break
            top = up
        self.top = top
        self.had = self._listing()

    def _listing(self):
        found = {}
        if os.path.lexists(self.top):
            found[self.top] = self._id(self.top)
            for at, dirs, files in os.walk(self.top):
                for n in dirs + files:
                    p = os.path.join(at, n)
                    found[p] = self._id(p)
        return found

    @staticmethod
    def _id(path):
        try:
            st = os.lstat(path)
        except OSError:
            return None
        return st.st_dev, st.st_ino

    def _new(self, path):
        return self.had.get(path) != self._id(path)

    @staticmethod
    def _remove(path):
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path, ignore_errors=True)
        else:
            with contextlib.suppress(OSError):
                os.unlink(path)

    def undo(self):
        if not os.path.lexists(self.top):
            return
        if self._new(self.top):
            self._remove(self.top)
            return
        for at, dirs, files in os.walk(self.top):
            for n in list(dirs):
                p = os.path.join(at, n)
                if self._new(p):
                    self._remove(p)
                    dirs.remove(n)
            for n in files:
                p = os.path.join(at, n)
                if self._new(p):
                    self._remove(p)


# The files replacing() wrote during run(), each (temporary, target, path): moved into place once the
# whole command has succeeded, so that a failure leaves every earlier file as it was.
_pending = None


def run(ap, write, *outputs):
    """Runs write(), a command's work that writes at the paths outputs (None: not given), and returns
    its status (None taken as 0). An OSError ends it with status 1, its path named on stderr. When it
    does not end with 0 (an error, an exit or a status), what it made at and under each output, and
    the folders it made above one, is taken away. What was there before stays: unchanged when written
    through replacing(), whose files are moved into place only once write() has succeeded. A run
    inside another (one tool calling another's main) is part of the outer one."""
    global _pending
    outer = _pending is not None
    if not outer:
        _pending = []
    made = [_Made(p) for p in outputs if p]
    done = False
    try:
        status = write() or 0
        if not status and not outer:
            while _pending:
                tmp, target, path = _pending.pop(0)
                try:
                    os.replace(tmp, target)
                except OSError as e:
                    raise OSError(e.errno, e.strerror, path)
        done = not status
    except OSError as e:
        ap.exit(1, "%s: %s\n" % (ap.prog, said(e)))
    except SystemExit as e:
        done = e.code in (0, None)
        raise
    finally:
        if not done:
            for m in made:
                m.undo()
        if not outer:
            for tmp, _, _ in _pending:
                with contextlib.suppress(OSError):
                    os.unlink(tmp)
            _pending = None
    return status


def _umask():
    mask = os.umask(0o22)
    os.umask(mask)
    return mask


@contextlib.contextmanager
def replacing(path, mode="w", private=False, folders=False, **kw):
    """A file written whole or not at all: the block writes into a temporary beside path, moved into
    place when it ends without an error. A link is written through, as open() does; a path that is
    there and is no regular file (a folder, a FIFO) is refused. The file keeps the mode an existing
    one had, else gets open()'s; private: 0600. folders: the folders it goes in are made when
    missing. Inside run() the move waits for the whole command. Every error names path."""
    target = os.path.realpath(path) if os.path.islink(path) else path
    if folders:
        try:
            os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
        except OSError as e:
            raise OSError(e.errno, e.strerror, path)
    try:
        st = os.stat(target)
    except FileNotFoundError:
        st = None
    except OSError as e:
        raise OSError(e.errno, e.strerror, path)
    if st is not None and not stat.S_ISREG(st.st_mode):
        raise OSError(errno.EINVAL, "not a regular file: not written", path)
    try:
        fd, tmp = tempfile.mkstemp(prefix=".", suffix=".tmp", dir=os.path.dirname(target) or ".")
    except OSError as e:
        raise OSError(e.errno, e.strerror, path)
    try:
        os.fchmod(fd, 0o600 if private else stat.S_IMODE(st.st_mode) if st else 0o666 & ~_umask())
        with open(fd, mode, **kw) as f:
            yield f
        if _pending is None:
            os.replace(tmp, target)
        else:
            _pending.append((tmp, target, path))
    except OSError as e:
        with contextlib.suppress(OSError):
            os.unlink(tmp)
        if e.filename not in (None, tmp):
            raise
        raise OSError(e.errno, e.strerror, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(tmp)
        raise


def folder_main(doc, write, argv):
    """FOLDER alone: write(FOLDER) makes it when missing and fills it."""
    ap = parser(doc)
    ap.add_argument("folder", metavar="FOLDER", help="the folder the files go in (made when missing)")
    a = ap.parse_args(argv)

    def fill():
        write(a.folder)
    return run(ap, fill, a.folder)


def private_main(doc, text_of, argv):
    """PATH [--other]: text_of(other) written to PATH, mode 0600 even over an open file; a link at
    PATH is refused, and so is anything there but a regular file."""
    ap = parser(doc)
    ap.add_argument("path", metavar="PATH", help="the file written, private to its owner")
    ap.add_argument("--other", action="store_true", help="a different, equally valid one (a peer that is not genuine)")
    a = ap.parse_args(argv)

    def write():
        # Not through a link planted at PATH: the key would go wherever it points.
        if os.path.islink(a.path):
            raise OSError(errno.ELOOP, "a link: not written", a.path)
        with replacing(a.path, private=True) as f:
            f.write(text_of(a.other))
    return run(ap, write, a.path)
