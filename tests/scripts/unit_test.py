"""One unit started by hand as a person does it: scripts/unit on a sample card,
the commands it prints for a key and a screenshot, scripts/card out and in,
scripts/unit stop, and the card script and a second stop after the stop; a
helper that dies on the way is named; a unit started over one that died waits
for the old one's processes to end, pairs each helper it starts with its own
name, and leaves alone a process that has one of its ids now; one tree under
other spellings is the same unit's. A folder has one owner: a run leaves a
running unit's folder alone, and while a run or a start works in a folder
the others refuse it, and any folder in or around it, naming the holder,
until it is done (its clean-up after an interrupt too) or killed; a folder
in or around a running unit's is refused. What a script killed on its way
left running ends at the next stop or run of its folder.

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
import unittest

import waits
from waits import alive, wait_until

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
BUILD = os.environ['BUILD_DIR']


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


def signal_if_there(pid, sig):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


def processes_of(folder):
    """pid -> name of every process but this one whose command line or
    environment names the folder (zombies aside)."""
    found = {}
    for pid in os.listdir('/proc'):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open('/proc/%s/stat' % pid) as f:
                if f.read().rsplit(')', 1)[1].split()[0] == 'Z':
                    continue
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                words = f.read().split(b'\0')
            with open('/proc/%s/environ' % pid, 'rb') as f:
                words += [e.split(b'=', 1)[-1] for e in f.read().split(b'\0')]
            with open('/proc/%s/comm' % pid) as f:
                name = f.read().strip()
        except (OSError, IndexError):
            continue
        if any(folder.encode() in w for w in words):
            found[int(pid)] = name
    return found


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
        # As the scripts name it (links resolved).
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix='tarrow-unit-'))
        self.unit = os.path.join(self.tmp, 'unit')
        self.env = dict(os.environ, UNIT_DIR=self.unit, BUILD_DIR=BUILD)
        self.addCleanup(self.end_everything)

    def end_sessions(self):
        """Whatever is still running of what scripts/unit started: its sessions."""
        for name in glob.glob(os.path.join(self.unit, 'procs', '*.name')):
            try:
                os.killpg(int(os.path.basename(name)[:-len('.name')]), signal.SIGKILL)
            except ProcessLookupError:
                pass

    def end_everything(self):
        self.end_sessions()
        self.end_processes()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def end_processes(self):
        """Whatever else runs for the test's folder."""
        for pid in processes_of(self.tmp):
            signal_if_there(pid, signal.SIGKILL)

    def script(self, *words, checkout=ROOT, unit_dir=None, env=None):
        """A script of the checkout (as reached), run from there; UNIT_DIR the test's unless given,
        and env's variables beside the test's. Its waits stretch as the test's do now."""
        scale = waits.scale()
        env = dict(self.env, TARROW_PATIENCE='%g' % scale, **(env or {}))
        if unit_dir is not None:
            env['UNIT_DIR'] = unit_dir
        # Output to files, not pipes: the helpers it leaves running must not hold them.
        with tempfile.TemporaryFile('w+') as out, tempfile.TemporaryFile('w+') as err:
            st = subprocess.run([os.path.join(checkout, 'scripts', words[0])] + list(words[1:]), cwd=checkout,
                                env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                timeout=600 * scale).returncode
            out.seek(0)
            err.seek(0)
            return st, out.read(), err.read()

    def stand_in_cmake(self, gate=True, status=3):
        """Variables under which a script's build is a stand-in for cmake: at
        a gate until the test lets it go (let_go) or kills it, the script
        holding its folder meanwhile; or, without the gate, ending at once
        with the status given (failing unless told)."""
        bin_dir = os.path.join(self.tmp, 'bin')
        if not os.path.isdir(bin_dir):
            os.mkdir(bin_dir)
            os.mkfifo(os.path.join(self.tmp, 'gate'))
            with open(os.path.join(bin_dir, 'cmake'), 'w') as f:
                f.write('#!/bin/sh\n[ -z "$CMAKE_GATE" ] || read -r _ < "$CMAKE_GATE"\nexit "${CMAKE_STATUS:-0}"\n')
            os.chmod(os.path.join(bin_dir, 'cmake'), 0o755)
        env = {'PATH': bin_dir + os.pathsep + os.environ['PATH']}
        env.update({'CMAKE_GATE': os.path.join(self.tmp, 'gate')} if gate else {'CMAKE_STATUS': str(status)})
        return env

    def at_gate(self, gate, what, seconds=20, script=None):
        """Once something waits at the gate (a FIFO in the test's folder): a
        descriptor to let it go with, closed when the test ends. With the
        script that is to reach it (background's answer), as while_running."""
        def opened():
            try:
                return os.open(os.path.join(self.tmp, gate), os.O_WRONLY | os.O_NONBLOCK)
            except OSError:  # nobody at the gate yet
                return None
        fd = self.while_running(script, what, opened, seconds) if script else wait_until(what, opened, seconds)
        self.addCleanup(os.close, fd)
        return fd

    def let_go(self, script=None):
        os.write(self.at_gate('gate', 'a build at the gate', script=script), b'go\n')

    def stand_in_build(self, stubborn=False):
        """Variables under which scripts/unit takes its programs from a build
        folder of this build's simulated GPS and a stand-in for sensorfeed
        that waits at a gate (at_gate('sensorgate')), the start waiting on it
        meanwhile (its waits made endless); a stubborn one takes no notice of
        TERM."""
        build = os.path.join(self.tmp, 'stand-in-build')
        if not os.path.isdir(build):
            os.makedirs(os.path.join(build, 'tools'))
            open(os.path.join(build, 'CMakeCache.txt'), 'w').close()
            os.symlink(os.path.join(BUILD, 'tools', 'nmeafeed'), os.path.join(build, 'tools', 'nmeafeed'))
            os.mkfifo(os.path.join(self.tmp, 'sensorgate'))
            with open(os.path.join(build, 'tools', 'sensorfeed'), 'w') as f:
                f.write('#!/bin/sh\n[ -z "$STUBBORN" ] || trap "" TERM\nread -r _ < "$SENSOR_GATE"\n')
            os.chmod(os.path.join(build, 'tools', 'sensorfeed'), 0o755)
        return dict(self.stand_in_cmake(gate=False, status=0), BUILD_DIR=build, TARROW_PATIENCE='1000',
                    SENSOR_GATE=os.path.join(self.tmp, 'sensorgate'), STUBBORN='1' if stubborn else '')

    def kill_script(self, name):
        """Every shell of the script (started or forked) the test ran killed
        at once, as by kill -9: what it started from them runs on."""
        script = os.path.realpath(os.path.join(ROOT, 'scripts', name))
        stopped = set()
        while True:
            found = set()
            for pid in processes_of(self.tmp):
                try:
                    with open('/proc/%d/cmdline' % pid, 'rb') as f:
                        words = f.read().decode(errors='replace').split('\0')
                except OSError:
                    continue
                if len(words) > 1 and os.path.realpath(words[1]) == script:
                    found.add(pid)
            if found <= stopped:
                break
            for pid in found - stopped:
                signal_if_there(pid, signal.SIGSTOP)
            stopped |= found
        for pid in stopped:
            signal_if_there(pid, signal.SIGKILL)
        # Gone before the next command, as from a shell: a killed shell still
        # exiting holds its folder's lock, and a loaded machine shows it.
        wait_until('the killed %s gone' % name, lambda: not any(alive(pid) for pid in stopped))

    def background(self, *words, env):
        """A script started in a session of its own, not waited for; its
        output in the test's folder; killed whole when the test ends."""
        out = open(os.path.join(self.tmp, words[0] + '.out'), 'w+')
        self.addCleanup(out.close)
        p = subprocess.Popen([os.path.join(ROOT, 'scripts', words[0])] + list(words[1:]), cwd=ROOT,
                             env=dict(self.env, **dict({'TARROW_PATIENCE': '%g' % waits.scale()}, **env)), stdout=out,
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, start_new_session=True,
                             # An interrupt ends it, as one from a terminal does.
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.addCleanup(p.wait)
        self.addCleanup(lambda: session_running(p.pid) and os.killpg(p.pid, signal.SIGKILL))
        return p, out

    def while_running(self, script, what, pred, seconds=20):
        """wait_until, for something a script started in the background
        (background's answer) is to bring about while it runs: a script that
        ends first fails the wait at once, with its status and output."""
        p, out = script

        def look():
            ended = p.poll() is not None
            found = pred()
            if found or not ended:
                return found
            out.seek(0)
            raise AssertionError('gave up waiting: %s: the script ended first (status %s); its output:\n%s'
                                 % (what, p.returncode, out.read()[-4000:]))
        return wait_until(what, look, seconds)

    def refused_as_in_use(self, words, by, env=None):
        """The script refuses the test's folder, naming the script that holds
        it and its process; that process's id."""
        st, out, err = self.script(*words, env=dict(env or {}, RUN_DIR=self.unit))
        self.assertEqual(st, 1, out + err)
        m = re.search(r'%s is in use by scripts/%s \(process (\d+)\): not touched' % (re.escape(self.unit), by), err)
        self.assertIsNotNone(m, err)
        self.assertNotRegex(err, r'line \d+:|File exists')
        return int(m.group(1))

    def holder(self, refusals, by):
        """The one process the refusals named: the script that holds the folder."""
        self.assertEqual(len(set(refusals)), 1, refusals)
        pid = refusals[0]
        with open('/proc/%d/cmdline' % pid) as f:
            self.assertIn(os.path.join(ROOT, 'scripts', by), f.read().split('\0'))
        return pid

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

    def program(self, sid):
        """The command line of what the session's supervisor runs."""
        with open(os.path.join(self.unit, 'procs', '%d.pid' % sid)) as f, \
                open('/proc/%d/cmdline' % int(f.read())) as c:
            return c.read().split('\0')

    def stop(self, status, **where):
        sessions = self.sessions()
        st, out, err = self.script('unit', 'stop', **where)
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
        self.assertIn('\0--lat\x0047.923\0--lon\x009.445\0',
                      '\0'.join(self.program(self.sessions()['nmeafeed (the simulated GPS)'])))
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
        # After the stop the card script finds no unit, and a second stop the
        # one that ended: each says so and leaves the tree alone (scripts/unit's
        # own report aside).
        def tree_but_report():
            found = tree(self.unit)
            del found['unit.log']
            return found
        before = tree_but_report()
        cases = [
            (('card', 'out'), 'no unit runs in ' + self.unit),
            (('card', 'in', card), 'no unit runs in ' + self.unit),
            (('unit', 'stop'), 'the unit started in %s has ended already (status 10)' % self.unit),
        ]
        for words, said in cases:
            with self.subTest(words=words):
                st, out, err = self.script(*words)
                self.assertEqual(st, 1, out + err)
                self.assertIn(said, err)
        self.assertEqual(tree_but_report(), before)

    def test_a_run_leaves_the_folder_of_a_running_unit_alone(self):
        self.start()
        sessions = self.sessions()
        marks = {name: os.stat(os.path.join(self.unit, name)).st_ino
                 for name in ('.tarrow-run', 'unit.pid', 'tarrow.log', 'build-dir')}
        st, out, err = self.script('run', env=dict(self.stand_in_cmake(gate=False), RUN_DIR=self.unit))
        self.assertEqual(st, 1, out + err)
        self.assertIn('%s holds a unit scripts/unit started, which runs (its session %d): not touched'
                      % (self.unit, sessions['the unit']), err)
        self.assertEqual({name: os.stat(os.path.join(self.unit, name)).st_ino for name in marks}, marks)
        for name, sid in sessions.items():
            self.assertTrue(session_running(sid), name + ' ended')
        self.stop(0)

    def test_a_folder_a_run_holds_is_nobody_elses_until_the_run_ends(self):
        started = self.background('run', env=dict(self.stand_in_cmake(), RUN_DIR=self.unit,
                                                  BUILD_DIR=os.path.join(self.tmp, 'build')))
        run = started[0]
        report = os.path.join(self.unit, 'run.log')
        self.while_running(started, 'the run in its folder', lambda: os.path.exists(report))
        mark = os.stat(report).st_ino
        refusals = []
        for words in [('unit',), ('unit', 'stop'), ('card', 'out'), ('run',)]:
            with self.subTest(words=words):
                refusals.append(self.refused_as_in_use(words, 'run'))
                self.assertEqual(os.stat(report).st_ino, mark)
        # Killed, the run lets go of the folder, and nothing it started runs on: a unit starts there.
        os.kill(self.holder(refusals, 'run'), signal.SIGKILL)
        run.wait(timeout=60 * waits.scale())
        self.assertEqual(processes_of(self.unit), {})
        st, out, err = self.script('unit')
        self.assertEqual(st, 0, out + err)
        self.assertIn('removing the previous run', out)
        self.stop(0)

    def test_a_start_holds_its_folder_until_it_is_done(self):
        started = self.background('unit', env=self.stand_in_cmake())
        first, said = started
        made = os.path.join(self.unit, 'build-dir')
        self.while_running(started, 'the first start in its folder', lambda: os.path.exists(made))
        mark = os.stat(made).st_ino
        self.holder([self.refused_as_in_use(words, 'unit') for words in [('unit',), ('unit', 'stop'), ('run',)]],
                    'unit')
        self.assertEqual(os.stat(made).st_ino, mark)
        # Let go, the first start goes on to its unit in the same folder.
        self.let_go(started)
        self.assertEqual(first.wait(timeout=600 * waits.scale()), 0)
        said.seek(0)
        self.assertIn('the unit runs in %s' % self.unit, said.read())
        self.stop(0)

    def test_what_a_killed_script_left_running_ends_at_the_next_stop_or_run_of_its_folder(self):
        # The script killed, what it had running then, the next script there.
        cases = [
            ('run', {'socat', 'cat', 'nmeafeed', 'sensorfeed', 'tarrow'}, ('unit', 'stop')),
            ('run', {'socat', 'cat', 'nmeafeed', 'sensorfeed', 'tarrow'}, ('run',)),
            # A start killed after its helpers, before its unit.
            ('unit', {'socat', 'cat', 'nmeafeed', 'sensorfeed'}, ('unit', 'stop')),
            ('unit', {'socat', 'cat', 'nmeafeed', 'sensorfeed'}, ('run',)),
        ]
        for killed, running, after in cases:
            with self.subTest(killed=killed, after=after):
                self.end_processes()
                shutil.rmtree(self.unit, ignore_errors=True)
                if killed == 'run':
                    started = self.background('run', env=dict(self.stand_in_cmake(gate=False, status=0),
                                                              RUN_DIR=self.unit))
                    # Its first unit up, its helpers and the demonstration's beside it.
                    self.while_running(started, 'the run\'s first unit showing a page',
                                       lambda: os.path.exists(os.path.join(self.unit, 'dev', 'fb0.pan')), 300)
                else:
                    started = self.background('unit', env=self.stand_in_build())
                    self.at_gate('sensorgate', 'the start at its sensorfeed', 300, script=started)
                # Each helper begins under a supervisor of its own, which the
                # script does not wait for: on a loaded machine `cat` may come
                # after the start reached sensorfeed.
                self.while_running(started, 'what the %s started running' % killed,
                                   lambda: running <= set(processes_of(self.unit).values()), 60)
                self.kill_script(killed)
                self.assertLessEqual(running, set(processes_of(self.unit).values()))

                st, out, err = self.script(*after, env=dict(self.stand_in_cmake(gate=False), RUN_DIR=self.unit))
                self.assertEqual(processes_of(self.unit), {}, out + err)
                self.assertIn('left running', out + err)
                if after == ('run',):
                    self.assertEqual(st, 1, out + err)
                    self.assertIn('the build failed', err)

    def test_an_interrupted_start_holds_its_folder_until_its_clean_up_is_done(self):
        # Its helpers up, the start is interrupted (Ctrl-C) while it waits on
        # sensorfeed, which takes no notice of TERM: its clean-up waits for it.
        started = self.background('unit', env=self.stand_in_build(stubborn=True))
        first = started[0]
        gate = self.at_gate('sensorgate', 'the start at its sensorfeed', 300, script=started)
        os.killpg(first.pid, signal.SIGINT)
        self.holder([self.refused_as_in_use(('unit',), 'unit', env=self.stand_in_cmake(gate=False))], 'unit')
        # sensorfeed let go: the clean-up done, nothing of the start runs and the folder is free.
        os.write(gate, b'go\n')
        first.wait(timeout=120 * waits.scale())
        self.assertEqual(processes_of(self.unit), {})
        st, out, err = self.script('unit', env=self.stand_in_cmake(gate=False))
        self.assertEqual(st, 1, out + err)
        self.assertIn('removing the previous run', out)
        self.assertIn('the build failed', err)

    def test_a_folder_in_or_around_a_held_one_is_refused(self):
        # The run's folder lies in an earlier run's.
        outer = os.path.join(self.tmp, 'outer')
        held = os.path.join(outer, 'run')
        os.makedirs(outer)
        open(os.path.join(outer, '.tarrow-run'), 'w').close()
        started = self.background('run', env=dict(self.stand_in_cmake(), RUN_DIR=held,
                                                  BUILD_DIR=os.path.join(self.tmp, 'build')))
        run = started[0]
        report = os.path.join(held, 'run.log')
        self.while_running(started, 'the run in its folder', lambda: os.path.exists(report))
        marks = {path: os.stat(path).st_ino for path in (report, os.path.join(outer, '.tarrow-run'))}
        inside = os.path.join(held, 'pos')
        # words, its folder, what it says
        cases = [
            (('unit',), {'UNIT_DIR': inside}, '%s lies in %s, which' % (inside, held)),
            (('run',), {'RUN_DIR': outer}, '%s holds %s, which' % (outer, held)),
            (('unit', 'stop'), {'UNIT_DIR': outer}, '%s holds %s, which' % (outer, held)),
            (('card', 'out'), {'UNIT_DIR': outer}, '%s holds %s, which' % (outer, held)),
        ]
        refusals = []
        for words, where, said in cases:
            with self.subTest(words=words, where=where):
                st, out, err = self.script(*words, env=dict(self.stand_in_cmake(gate=False), **where))
                self.assertEqual({path: os.stat(path).st_ino for path in marks}, marks)
                self.assertFalse(os.path.exists(inside), 'made: ' + inside)
                self.assertEqual(st, 1, out + err)
                m = re.search(r'%s is in use by scripts/run \(process (\d+)\): not touched' % re.escape(said), err)
                self.assertIsNotNone(m, err)
                refusals.append(int(m.group(1)))
        os.kill(self.holder(refusals, 'run'), signal.SIGKILL)
        run.wait(timeout=60 * waits.scale())

    def test_a_folder_in_or_around_a_running_units_is_refused(self):
        # The unit's folder lies in an earlier run's.
        outer = os.path.join(self.tmp, 'outer')
        os.makedirs(outer)
        open(os.path.join(outer, '.tarrow-run'), 'w').close()
        self.unit = os.path.join(outer, 'unit')
        self.env['UNIT_DIR'] = self.unit
        self.start()
        sessions = self.sessions()
        marks = {path: os.stat(path).st_ino for path in
                 (os.path.join(outer, '.tarrow-run'), os.path.join(self.unit, 'unit.pid'))}
        inside = os.path.join(self.unit, 'inner')
        running = 'where a unit scripts/unit started runs (its session %d): not touched' % sessions['the unit']
        # words, its folder, what it says
        cases = [
            (('run',), {'RUN_DIR': outer}, '%s holds %s, %s' % (outer, self.unit, running)),
            (('unit',), {'UNIT_DIR': inside}, '%s lies in %s, %s' % (inside, self.unit, running)),
        ]
        for words, where, said in cases:
            with self.subTest(words=words, where=where):
                st, out, err = self.script(*words, env=dict(self.stand_in_cmake(gate=False), **where))
                self.assertEqual({path: os.stat(path).st_ino for path in marks}, marks)
                self.assertFalse(os.path.exists(inside), 'made: ' + inside)
                for name, sid in sessions.items():
                    self.assertTrue(session_running(sid), name + ' ended')
                self.assertEqual(st, 1, out + err)
                self.assertIn(said, err)
        self.stop(0)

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

    def test_a_start_over_an_old_tree_pairs_each_helper_with_its_name(self):
        # The old tree's helpers in the order their ids sort as text, which
        # reused ids need not keep: the simulated GPS, which the start moves
        # into place, put where each helper started before it is.
        started = ['socat for ttyO4', 'socat for ttyO3', 'reader of ttyO3', "sensorfeed (the board's sensors)"]
        gps = 'nmeafeed (the simulated GPS)'
        programs = {'socat for ttyO4': 'socat', 'socat for ttyO3': 'socat', 'reader of ttyO3': 'cat',
                    gps: 'nmeafeed', "sensorfeed (the board's sensors)": 'sensorfeed', 'the unit': 'tarrow'}
        for gps_at in range(3):
            with self.subTest(gps_at=gps_at):
                self.end_sessions()
                shutil.rmtree(self.unit, ignore_errors=True)
                os.makedirs(os.path.join(self.unit, 'procs'))
                open(os.path.join(self.unit, '.tarrow-run'), 'w').close()
                order = started[:gps_at] + [gps] + started[gps_at:] + ['the unit']
                # Ids past the kernel's limit: gone long ago.
                for k, name in enumerate(order):
                    with open(os.path.join(self.unit, 'procs', '%d.name' % (5000000 + k)), 'w') as f:
                        f.write('%s\n%s\n' % (name, os.path.join(self.unit, 'old-%d.log' % k)))
                with open(os.path.join(self.unit, 'unit.pid'), 'w') as f:
                    f.write('%d\n' % (5000000 + len(order) - 1))

                self.start()
                sessions = self.sessions()
                self.assertEqual(set(sessions), set(programs))
                for name, sid in sessions.items():
                    self.assertTrue(session_running(sid), name + ' ended')
                    self.assertEqual(os.path.basename(self.program(sid)[0]), programs[name], name)
                self.assertNotIn('ended with status', self.read('unit.log'))
                self.stop(0)

    def test_one_tree_under_other_spellings_is_the_same_unit(self):
        self.start()
        sessions = self.sessions()
        os.symlink(self.tmp, os.path.join(self.tmp, 'link'))
        linked = os.path.join(self.tmp, 'checkout')
        os.symlink(ROOT, linked)
        relative = os.path.relpath(self.unit, ROOT)
        # The checkout the scripts are run from, UNIT_DIR.
        spellings = [
            (ROOT, os.path.join(self.tmp, '.', 'unit')),
            (ROOT, os.path.join(self.tmp, 'link', 'unit')),
            (ROOT, relative),
            (linked, relative),
        ]
        for checkout, unit_dir in spellings:
            with self.subTest(checkout=checkout, unit_dir=unit_dir):
                st, out, err = self.script('unit', checkout=checkout, unit_dir=unit_dir)
                self.assertEqual(st, 1, out + err)
                self.assertIn('a unit runs in %s already' % self.unit, err)
                self.assertEqual(self.sessions(), sessions)
                for name, sid in sessions.items():
                    self.assertTrue(session_running(sid), name + ' ended')
        self.stop(0, checkout=linked, unit_dir=relative)

    def test_a_stranger_with_the_units_id_and_device_root_is_left_alone(self):
        self.start()
        helpers = self.sessions()
        dead = helpers.pop('the unit')
        # The unit dies before it showed a page, all of its session at once.
        os.killpg(dead, signal.SIGKILL)
        wait_until('the unit gone', lambda: not session_running(dead))
        os.unlink(os.path.join(self.unit, 'dev', 'fb0.pan'))
        # Its id is a stranger's now, who keeps the unit's device root in his
        # environment (to send keys by hand): its records name him.
        stranger = subprocess.Popen(['sleep', '%d' % waits.lifetime(600)], cwd=ROOT, start_new_session=True,
                                    env=dict(os.environ, TARROW_DEVROOT=self.unit))
        self.addCleanup(stranger.wait)
        self.addCleanup(stranger.kill)
        for path in glob.glob(os.path.join(self.unit, 'procs', '%d.*' % dead)):
            os.rename(path, os.path.join(self.unit, 'procs', '%d.%s' % (stranger.pid, path.rsplit('.', 1)[1])))
        with open(os.path.join(self.unit, 'unit.pid'), 'w') as f:
            f.write('%d\n' % stranger.pid)

        st, out, err = self.script('unit', 'stop')
        self.assertIsNone(stranger.poll(), 'the stranger was killed')
        self.assertEqual(st, 1, out + err)
        self.assertIn('the unit had already ended', out)
        # What it says is its own: no shell's complaint.
        self.assertNotRegex(err, r'line \d+:')
        for name, sid in helpers.items():
            self.assertFalse(session_running(sid), name)

    def test_ids_recorded_in_an_old_tree_that_name_other_processes_now_are_left_alone(self):
        # The old tree's unit and a helper died long ago and their session ids
        # are someone else's by now: here another unit's processes, started
        # from the project root as the helpers are, each leading a session.
        others = {}
        for name in ('the unit', 'socat for ttyO4'):
            others[name] = subprocess.Popen(
                ['sleep', '%d' % waits.lifetime(600)], cwd=ROOT, start_new_session=True,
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
