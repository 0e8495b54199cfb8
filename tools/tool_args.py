"""The command line the writers share: its refusals, one folder of files or one file private to its
owner, and how a writer ends: a path it cannot write named with status 1, and, when it does not
finish, nothing of what it made left behind and nothing it would replace changed."""
import argparse
import contextlib
import errno
import os
import re
import shutil
import stat
import sys
import tempfile

# What a writer's failure leaves, for its help (argparse's raw epilog: lines broken here).
LEAVES = """A run that fails changes no file that was there, and names none as written:
each file is written beside its place and all are moved in once the last is
written; what the run made is taken away. Killed before that end, it leaves
hidden .*.tmp files, which the next run writing in their folder takes away,
and the folders it made; killed while moving the files in, some are new, the
rest old."""


def epilog(statuses="0 written, 1 not written, 2 usage"):
    """A writer's epilog: what a failure leaves, then its exit statuses."""
    return "%s\n\nexit status: %s" % (LEAVES, statuses)


WRITTEN = epilog()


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


def reading(path, mode="r", **kw):
    """path opened to read, as open() opens it, if it is a regular file: a FIFO would keep the tool
    waiting for a writer, a folder or a device is no file to read. An OSError naming path if not."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        st = os.fstat(fd)
        if stat.S_ISDIR(st.st_mode):
            raise OSError(errno.EISDIR, os.strerror(errno.EISDIR), path)
        if not stat.S_ISREG(st.st_mode):
            raise OSError(errno.EINVAL, "not a regular file", path)
        os.set_blocking(fd, True)
        return open(fd, mode, **kw)
    except BaseException:
        os.close(fd)
        raise


def _id(path):
    try:
        st = os.lstat(path)
    except OSError:
        return None
    return st.st_dev, st.st_ino


def _listing(top):
    """Every path at and under top, no link followed, with what it is (device, inode)."""
    found = {}
    if os.path.lexists(top):
        found[top] = _id(top)
        for at, dirs, files in os.walk(top):
            for n in dirs + files:
                p = os.path.join(at, n)
                found[p] = _id(p)
    return found


def _key(path):
    """The file a write at path lands on (through a link), as an absolute path."""
    return os.path.abspath(os.path.realpath(path) if os.path.islink(path) else path)


def _under(key, top):
    return key == top or key.startswith(top.rstrip(os.sep) + os.sep)


def _take_away(path):
    """A file, or a folder with all under it; a link, not what it names."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    else:
        with contextlib.suppress(OSError):
            os.unlink(path)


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
        self.had = _listing(top)

    def _new(self, path):
        return self.had.get(path) != _id(path)

    def undo(self):
        if not os.path.lexists(self.top):
            return
        if self._new(self.top):
            _take_away(self.top)
            return
        for at, dirs, files in os.walk(self.top):
            for n in list(dirs):
                p = os.path.join(at, n)
                if self._new(p):
                    _take_away(p)
                    dirs.remove(n)
            for n in files:
                p = os.path.join(at, n)
                if self._new(p):
                    _take_away(p)


class _Pending:
    """What a command's run() does only once the whole command has succeeded: the files replacing()
    wrote, each (temporary, target, path), moved into place in the order written; then what remove()
    named taken away, and what say() was given printed."""

    def __init__(self):
        self.files = []
        self.removed = []   # each {path: (device, inode)} of what was there when it was removed
        self.said = []
        self.moved = False  # a new file is in place that a failure could not take out again

    def _drop(self, entry):
        with contextlib.suppress(OSError):
            os.unlink(entry[0])
        self.files.remove(entry)

    def add(self, tmp, target, path):
        key = _key(target)
        # Written again: the last writing is the file.
        for e in [e for e in self.files if e[1] == key]:
            self._drop(e)
        self.files.append((tmp, key, path))

    def remove(self, path):
        top = _key(path)
        for e in [e for e in self.files if _under(e[1], top)]:
            self._drop(e)
        self.removed.append(_listing(top))

    def written(self, path):
        key = _key(path)
        return next((tmp for tmp, k, _ in self.files if k == key), None)

    def commit(self):
        # What came since where a file goes (a folder, a file that cannot be replaced) would stop the
        # moves halfway: refused before the first.
        for _, key, path in self.files:
            _refuse(key, path)
        # A file can still fail to move in (an append-only one, a folder entry that cannot be
        # replaced): the old files are kept aside until the last is in, and put back then.
        done = []  # (key, path, what was there kept aside or None)
        for tmp, key, path in self.files:
            try:
                old = _aside(key)
            except OSError as e:
                self._put_back(done)
                raise OSError(e.errno, e.strerror, path)
            try:
                os.replace(tmp, key)
            except OSError as e:
                if old and old[1]:
                    # Still in place (a rename between two links to one file would do nothing).
                    with contextlib.suppress(OSError):
                        os.unlink(old[0])
                elif old:
                    done.append((key, path, old))
                self._put_back(done)
                raise OSError(e.errno, e.strerror, path)
            self.moved = True
            done.append((key, path, old))
        self.files = []
        for _, _, old in done:
            if old:
                with contextlib.suppress(OSError):
                    os.unlink(old[0])
        for had in self.removed:
            # Children before their folders; a path a file moved into since is another file now.
            for p in sorted(had, reverse=True):
                if _id(p) != had[p]:
                    continue
                with contextlib.suppress(OSError):
                    if os.path.isdir(p) and not os.path.islink(p):
                        os.rmdir(p)
                    else:
                        os.unlink(p)
        self.removed = []
        for text in self.said:
            print(text)
        self.said = []

    def _put_back(self, done):
        """The files that moved in taken out again, the last first, what was there back in place."""
        lost = []
        for key, path, old in reversed(done):
            try:
                if old:
                    os.replace(old[0], key)
                elif os.path.lexists(key):
                    os.unlink(key)
            except OSError as e:
                lost.append("%s: %s, the old file kept as %s" % (path, e.strerror, old[0]) if old else
                            "%s: %s, not taken away" % (path, e.strerror))
        # Nothing in place is new: the run's folders and files can go.
        self.moved = bool(lost)
        for text in lost:
            print(text, file=sys.stderr)

    def discard(self, since=(0, 0)):
        for e in self.files[since[0]:]:
            self._drop(e)
        del self.said[since[1]:]


# The command's _Pending while run() runs.
_pending = None


def run(ap, write, *outputs):
    """Runs write(), a command's work that writes at the paths outputs (None: not given), and returns
    its status (None taken as 0). An OSError ends it with status 1, its path named on stderr. A failed
    run (an error, an exit or a status other than 0) changes nothing that was there, as LEAVES says:
    the files written through replacing() are moved into place, the paths given to remove() taken
    away and the texts given to say() printed, only once write() has succeeded; what it made at and
    under each output, and the folders it made above one, is taken away. A run inside another (one
    tool calling another's main) is part of the outer one: its files wait for the outer's end."""
    global _pending
    outer = _pending is not None
    if not outer:
        _pending = _Pending()
    since = len(_pending.files), len(_pending.said)
    made = [_Made(p) for p in outputs if p]
    done = False
    try:
        status = write() or 0
        if not status and not outer:
            _pending.commit()
        done = not status
    except OSError as e:
        ap.exit(1, "%s: %s\n" % (ap.prog, said(e)))
    except SystemExit as e:
        done = e.code in (0, None)
        raise
    finally:
        if not done:
            _pending.discard(since)
            # Once a file is in place the old one is gone: what is in place stays.
            if not _pending.moved:
                for m in made:
                    m.undo()
        if not outer:
            _pending.discard()
            _pending = None
    return status


def say(text):
    """text printed on the standard output: inside run() once the command has succeeded and its files
    are in place (a failed run says nothing of files it did not write), at once outside."""
    if _pending is not None:
        _pending.said.append(text)
    else:
        print(text)


def remove(path):
    """path, a file or a folder with all under it, taken away: at once outside run(); inside it once
    the command has succeeded, what the command writes there after this call staying (what it wrote
    there before is dropped now)."""
    if _pending is not None:
        _pending.remove(path)
    else:
        _take_away(path)


def written(path):
    """The file holding what this command wrote for path: inside run(), its temporary until the end."""
    return (_pending.written(path) if _pending is not None else None) or path


def written_under(folder):
    """The files under folder, relative to it, that this command wrote: inside run() those it has
    written so far; outside, where each is written at once, all that are there."""
    if _pending is None:
        return [os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs]
    top = _key(folder)
    return [os.path.relpath(k, top) for _, k, _ in _pending.files if _under(k, top)]


def _aside(key):
    """What is at key (a regular file, checked), kept under a hidden temporary's name beside it while
    the files move in: (that name, True) a second link to it, so that a run killed now leaves the old
    file in place; (that name, False) the file itself moved there where the file system links no
    files. None: nothing there."""
    if not os.path.lexists(key):
        return None
    folder = os.path.dirname(key) or "."
    while True:
        name = os.path.join(folder, ".%d.%s.tmp" % (os.getpid(), os.urandom(6).hex()))
        try:
            os.link(key, name)
            return name, True
        except FileExistsError:
            continue
        except OSError as e:
            if e.errno not in (errno.EPERM, errno.EOPNOTSUPP, errno.EMLINK):
                raise
        if not os.path.lexists(name):
            os.rename(key, name)
            return name, False


def _umask():
    mask = os.umask(0o22)
    os.umask(mask)
    return mask


def _refuse(target, path):
    """An OSError naming path unless a file can be put at target: a folder there, a FIFO or the like,
    or a file that could not be opened to write (read-only to this user, immutable) is not replaced.
    The stat of what is there (None: nothing)."""
    try:
        st = os.stat(target)
    except FileNotFoundError:
        return None
    except OSError as e:
        raise OSError(e.errno, e.strerror, path)
    if stat.S_ISDIR(st.st_mode):
        raise OSError(errno.EISDIR, "a folder is in its place: not written", path)
    if not stat.S_ISREG(st.st_mode):
        raise OSError(errno.EINVAL, "not a regular file: not written", path)
    if not os.access(target, os.W_OK):
        raise OSError(errno.EACCES, os.strerror(errno.EACCES), path)
    return st


# A temporary is named ".<pid>.<random>.tmp" beside its file, as tool_args.cpp names its own: one whose
# process is gone was left by a run killed before its end, and the next run writing in that folder
# takes it away (a live run's, another tool's included, is left alone).
_TEMPORARY = re.compile(r"\.(\d+)\.\w+\.tmp\Z", re.ASCII)
_swept = set()


def _dead(pid):
    if pid == os.getpid():
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except (OSError, OverflowError):
        pass  # another user's process, or a number no process has
    return False


def _sweep(folder):
    """Once a process: what runs killed before their end left in folder."""
    key = os.path.abspath(folder)
    if key in _swept:
        return
    _swept.add(key)
    try:
        names = os.listdir(folder)
    except OSError:
        return
    for n in names:
        m = _TEMPORARY.match(n)
        if m and _dead(int(m.group(1))):
            p = os.path.join(folder, n)
            with contextlib.suppress(OSError):
                if stat.S_ISREG(os.lstat(p).st_mode):
                    os.unlink(p)


@contextlib.contextmanager
def replacing(path, mode="w", private=False, folders=False, **kw):
    """A file written whole or not at all: the block writes into a temporary beside path, moved into
    place when it ends without an error. A link is written through, as open() does; a path that is
    there and is no regular file (a folder, a FIFO) is refused. The file keeps the mode an existing
    one had, else gets open()'s; private: 0600. folders: the folders it goes in are made when
    missing. Inside run() the move waits for the whole command. Every error names path."""
    target = os.path.realpath(path) if os.path.islink(path) else path
    folder = os.path.dirname(target) or "."
    if folders:
        try:
            os.makedirs(folder, exist_ok=True)
        except FileExistsError:
            # A file where one of the folders goes.
            raise OSError(errno.ENOTDIR, os.strerror(errno.ENOTDIR), path)
        except OSError as e:
            raise OSError(e.errno, e.strerror, path)
    st = _refuse(target, path)
    _sweep(folder)
    try:
        fd, tmp = tempfile.mkstemp(prefix=".%d." % os.getpid(), suffix=".tmp", dir=folder)
    except OSError as e:
        raise OSError(e.errno, e.strerror, path)
    try:
        os.fchmod(fd, 0o600 if private else stat.S_IMODE(st.st_mode) if st else 0o666 & ~_umask())
        with open(fd, mode, **kw) as f:
            yield f
        if _pending is None:
            os.replace(tmp, target)
        else:
            _pending.add(tmp, target, path)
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
