"""How long the script tests wait, as the unit's tests do
(tests/support/t_support.h): a limit is stretched by TARROW_TEST_TIME_SCALE
or, when higher, by the load per usable CPU as the wait begins (the 1-minute
average, or the threads runnable now when more), at most 8; a lifetime
handed to a process is stretched as far as any wait on it may be."""
import os
import time

MAX_LOAD_SCALE = 8.0


def env_scale():
    try:
        return max(1.0, float(os.environ.get('TARROW_TEST_TIME_SCALE', '1') or 1))
    except ValueError:
        return 1.0


def load_scale():
    try:
        with open('/proc/loadavg') as f:
            fields = f.read().split()
        load = max(float(fields[0]), int(fields[3].split('/')[0]) - 1)
    except (OSError, ValueError, IndexError):
        return 1.0
    return min(MAX_LOAD_SCALE, max(1.0, load / max(1, len(os.sched_getaffinity(0)))))


def scale():
    """The factor on a wait's limit, as the wait begins."""
    return max(env_scale(), load_scale())


def lifetime(seconds):
    """A lifetime handed to a process: as long as the waits on it may stretch."""
    return seconds * max(env_scale(), MAX_LOAD_SCALE)


def wait_until(what, pred, seconds=20):
    """pred's first true answer, polled within the scaled limit; fails naming what."""
    deadline = time.monotonic() + seconds * scale()
    while True:
        found = pred()
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError('gave up waiting: ' + what)
        time.sleep(0.05)


def alive(pid):
    """The process runs (a zombie does not)."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False
