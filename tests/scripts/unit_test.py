"""One unit started by hand as a person does it: scripts/unit on a sample card,
the commands it prints for a key and a screenshot, scripts/card out and in,
scripts/unit stop, and the card script after the stop; a helper that dies on
the way is named; a unit started over one that died waits for the old one's
processes to end, and leaves alone a process that has one of its ids now.

BUILD_DIR names the build whose programs run (ctest gives its own)."""
import glob
import hashlib
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
BUILD = os.environ['BUILD_DIR']


def time_scale():
    """TARROW_TEST_TIME_SCALE, or the load per usable CPU when higher (at most 8)."""
    scale = max(1.0, float(os.environ.get('TARROW_TEST_TIME_SCALE', '1') or 1))
    load = os.getloadavg()[0] / max(1, len(os.sched_getaffinity(0)))
    return max(scale, min(8.0, load))


SCALE = time_scale()


def wait_until(what, pred, seconds=20):
    deadline = time.monotonic() + seconds * SCALE
    while True:
        found = pred()
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError('gave up waiting: ' + what)
        time.sleep(0.05)


def alive(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def session_running(sid):
    """A process of the session still runs (zombies aside)."""
    for pid in os.listdir('/proc'):
        try:
            with open('/proc/%s/stat' % pid) as f:
                state, _, _, session = f.read().rsplit(')', 1)[1].split()[:4]
        except (OSError, ValueError):
            continue
        if state != 'Z' and int(session) == sid:
            return True
    return False


def tree(folder):
    """Every path under the folder with its kind, size and time of change."""
    found = {}
    for here, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(here, name)
            st = os.lstat(path)
            found[os.path.relpath(path, folder)] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return found


class ByHand(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='tarrow-unit-')
        self.unit = os.path.join(self.tmp, 'unit')
        self.env = dict(os.environ, UNIT_DIR=self.unit, BUILD_DIR=BUILD, TARROW_PATIENCE='%g' % SCALE)
        self.addCleanup(self.end_everything)

    def end_everything(self):
        """Whatever is still running of what scripts/unit started: its sessions."""
        for name in glob.glob(os.path.join(self.unit, 'procs', '*.name')):
            try:
                os.killpg(int(os.path.basename(name)[:-len('.name')]), signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    def script(self, *words):
        # Output to files, not pipes: the helpers it leaves running must not hold them.
        with tempfile.TemporaryFile('w+') as out, tempfile.TemporaryFile('w+') as err:
            st = subprocess.run([os.path.join(ROOT, 'scripts', words[0])] + list(words[1:]), cwd=ROOT,
                                env=self.env, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                timeout=600 * SCALE).returncode
            out.seek(0)
            err.seek(0)
            return st, out.read(), err.read()

    def read(self, name):
        with open(os.path.join(self.unit, name), 'rb') as f:
            return f.read().decode('latin-1')

    def log_text(self):
        return self.read('tarrow.log')

    def screen(self):
        with open(os.path.join(self.unit, 'dev', 'fb0.pan')) as f:
            y = int(f.read().split()[1])
        with open(os.path.join(self.unit, 'dev', 'fb0'), 'rb') as f:
            f.seek(y * 1600)
            return hashlib.sha1(f.read(480 * 1600)).hexdigest()

    def sessions(self):
        """name -> session id of every helper and the unit."""
        found = {}
        for path in glob.glob(os.path.join(self.unit, 'procs', '*.name')):
            with open(path) as f:
                found[f.readline().strip()] = int(os.path.basename(path)[:-len('.name')])
        return found

    def start(self, *words):
        st, out, err = self.script('unit', *words)
        self.assertEqual(st, 0, out + err)
        ways = dict(re.findall(r'^  ([a-z ]+):\s+(\S.*?)(?:\s{2,}\(.*)?$', out, re.M))
        self.assertIn('a key', ways, out)
        self.assertIn('a screenshot', ways, out)
        return ways

    def stop(self, status):
        sessions = self.sessions()
        st, out, err = self.script('unit', 'stop')
        self.assertEqual(st, status, out + err)
        self.assertIn('the unit ended with status 10', out)
        for name, pg in sessions.items():
            wait_until(name + ' ended', lambda: not alive(pg), 10)
        return err

    def test_key_screenshot_card_and_stop(self):
        card = os.path.join(self.tmp, 'card')
        subprocess.run(['python3', 'tools/chartcard.py', '--presentation', card], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        # The boat put on the card, as the README tells.
        ways = self.start('--at', '47.923,9.445', card)
        pg = self.sessions()['nmeafeed (the simulated GPS)']
        with open(os.path.join(self.unit, 'procs', '%d.pid' % pg)) as f, \
                open('/proc/%d/cmdline' % int(f.read())) as c:
            self.assertIn('\0--lat\x0047.923\0--lon\x009.445\0', c.read())
        wait_until('the card in slot 0 mounted at the start',
                   lambda: re.search(r'dd_sd:\d+ type = SD', self.log_text()))

        # MENU as printed, pressed again while no task owns it yet (the splash
        # just up): the start-up task takes it and shows its menu.
        for _ in range(50):
            before, mark = self.screen(), len(self.log_text())
            subprocess.run(ways['a key'], shell=True, cwd=ROOT, check=True)
            owner = wait_until('MENU logged down', lambda: re.search(
                r'key MENU down, (mailbox \d+|no owner)', self.log_text()[mark:]))
            if owner.group(1) != 'no owner':
                break
        self.assertEqual(owner.group(1), 'mailbox 17')
        wait_until('the screen changed after MENU', lambda: self.screen() != before)

        # Into the unit's own folder, not the project's.
        shot = os.path.join(self.unit, 'shot.png')
        command = shlex.split(ways['a screenshot'])
        self.assertEqual(command[-1], shot)
        subprocess.run(command, cwd=ROOT, check=True)
        with open(shot, 'rb') as f:
            head = f.read(24)
        self.assertEqual(head[:8], b'\x89PNG\r\n\x1a\n')
        self.assertEqual(struct.unpack('>II', head[16:24]), (800, 480))

        st, out, err = self.script('card', 'out')
        self.assertEqual(st, 0, out + err)
        self.assertIn('the unit unmounted the card', out)
        st, out, err = self.script('card', 'in', card)
        self.assertEqual(st, 0, out + err)
        self.assertIn('the unit mounted the card ' + card, out)

        self.stop(0)
        # After the stop the card script finds no unit: it says so and leaves the tree alone.
        before = tree(self.unit)
        for words in (('card', 'out'), ('card', 'in', card)):
            st, out, err = self.script(*words)
            self.assertEqual(st, 1, out + err)
            self.assertIn('no unit runs in ' + self.unit, err)
        self.assertEqual(tree(self.unit), before)

    def test_a_helper_that_dies_is_named(self):
        self.start()
        pg = self.sessions()["sensorfeed (the board's sensors)"]
        with open(os.path.join(self.unit, 'procs', '%d.pid' % pg)) as f:
            os.kill(int(f.read()), signal.SIGTERM)
        said = "sensorfeed (the board's sensors) ended with status"
        wait_until('the death said in unit.log', lambda: said in self.read('unit.log'))
        st, out, err = self.script('card', 'in', self.tmp)
        self.assertEqual(st, 1, out + err)
        self.assertIn("sensorfeed (the board's sensors) died", err)
        self.assertIn("sensorfeed (the board's sensors) had died", self.stop(1))

    def test_a_unit_started_over_one_that_died_waits_for_its_processes(self):
        self.start()
        old = self.sessions()
        with open(os.path.join(self.unit, 'procs', '%d.pid' % old['the unit'])) as f:
            os.kill(int(f.read()), signal.SIGKILL)
        wait_until('the death said in unit.log', lambda: 'the unit ended with status' in self.read('unit.log'))
        # Beside it a helper slow to end: it takes no notice of SIGTERM and writes on into the tree.
        # Started as scripts/unit starts its helpers, with the tree as the device root.
        out = os.path.join(self.unit, 'serial', 'stubborn.out')
        stubborn = subprocess.Popen(
            ['bash', '-c', '. scripts/unit_host.sh && supervise "$@"', '_', self.unit, 'stubborn helper',
             out + '.log', 'bash', '-c', 'trap "" TERM; while :; do echo on >> "$0"; sleep 0.01; done', out],
            cwd=ROOT, start_new_session=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, TARROW_DEVROOT=self.unit))
        self.addCleanup(stubborn.wait)
        self.addCleanup(lambda: session_running(stubborn.pid) and os.killpg(stubborn.pid, signal.SIGKILL))
        wait_until('the stubborn helper writing', lambda: os.path.exists(out))

        st, out_text, err = self.script('unit')
        self.assertEqual(st, 0, out_text + err)
        self.assertIn('removing the previous run', out_text)
        # Gone before the old tree was: nothing of it runs now, nothing of it wrote into the new one.
        for name, sid in list(old.items()) + [('stubborn helper', stubborn.pid)]:
            self.assertFalse(session_running(sid), name)
        self.assertFalse(os.path.exists(out))
        self.assertNotIn('stubborn', self.read('unit.log'))
        self.stop(0)

    def test_ids_recorded_in_an_old_tree_that_name_other_processes_now_are_left_alone(self):
        # The old tree's unit and a helper died long ago and their session ids
        # are someone else's by now: here another unit's processes, started
        # from the project root as the helpers are, each leading a session.
        others = {}
        for name in ('the unit', 'socat for ttyO4'):
            others[name] = subprocess.Popen(
                ['sleep', '600'], cwd=ROOT, start_new_session=True,
                env=dict(os.environ, TARROW_DEVROOT=os.path.join(self.tmp, 'another-unit')))
            self.addCleanup(others[name].wait)
            self.addCleanup(others[name].kill)
        os.makedirs(os.path.join(self.unit, 'procs'))
        open(os.path.join(self.unit, '.tarrow-run'), 'w').close()
        for name, p in others.items():
            with open(os.path.join(self.unit, 'procs', '%d.name' % p.pid), 'w') as f:
                f.write('%s\n%s\n' % (name, os.path.join(self.unit, 'its.log')))
        with open(os.path.join(self.unit, 'unit.pid'), 'w') as f:
            f.write('%d\n' % others['the unit'].pid)

        def left_alone():
            for name, p in others.items():
                self.assertIsNone(p.poll(), 'the process that has the id of %s now was killed' % name)

        # scripts/card takes neither for the old unit's.
        os.makedirs(os.path.join(self.unit, 'sys', 'class', 'mmc_host', 'mmc0'))
        st, out, err = self.script('card', 'out')
        left_alone()
        self.assertEqual(st, 1, out + err)
        self.assertIn('has ended', err)
        self.assertIn('socat for ttyO4 died', err)
        st, out, err = self.script('unit', 'stop')
        left_alone()
        self.assertEqual(st, 1, out + err)
        self.assertIn('the unit had already ended', out)
        self.assertIn('socat for ttyO4 had died', err)
        self.start()
        left_alone()
        self.assertFalse(set(self.sessions().values()) & {p.pid for p in others.values()})
        self.stop(0)
        left_alone()

if __name__ == '__main__':
    unittest.main()
