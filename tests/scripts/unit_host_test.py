"""The tools the scripts run beside a unit (scripts/unit_host.sh), on fakes
that talk as the chart and map tools do: their debug lines go to the run's
tool log, not to the terminal, and one that fails is named with its log.
A folder's hold (hold_folder) on a worker given as a command: a TERM
reaches the worker only while it runs, what outlives the KILL fails the
script, a link or FIFO among the marks is refused by name; as root, another
user's processes are left alone and named, and a folder another user can
write is not written in."""
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest

import waits
from waits import alive


def wait_until(what, pred):
    return waits.wait_until(what, pred, 60)


ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))

# Says what the map library says on stderr and a result on stdout, then ends
# with FAKE_STATUS.
FAKE = '''#!/bin/sh
echo "Load text hints" >&2
echo "ZuzFile_FindBoundaries ptCenterQMM x,y: 1, 2" >&2
echo "result of $(basename "$0")"
exit "${FAKE_STATUS:-0}"
'''


class Tools(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='tarrow-tools-')
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        bin_dir = os.path.join(self.tmp, 'bin')
        os.mkdir(bin_dir)
        # A chart writer and python3 itself, which install_unit_charts runs.
        for name in ('chartwriter', 'python3'):
            path = os.path.join(bin_dir, name)
            with open(path, 'w') as f:
                f.write(FAKE)
            os.chmod(path, stat.S_IRWXU)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ['PATH'])
        self.log = os.path.join(self.tmp, 'tools.log')

    def host(self, script, status=0):
        """The script run with unit_host.sh sourced, the device root in the temporary folder."""
        env = dict(self.env, FAKE_STATUS=str(status))
        return subprocess.run(['bash', '-c', 'set -euo pipefail; . scripts/unit_host.sh; ROOT=$1; ' + script,
                               'host', self.tmp], cwd=ROOT, env=env, capture_output=True, text=True,
                              timeout=60 * waits.scale(), stdin=subprocess.DEVNULL)

    def logged(self):
        with open(self.log) as f:
            return f.read()

    def test_debug_lines_go_to_the_tool_log(self):
        # script, what reaches stdout
        cases = [
            ('tool chartwriter', ''),
            ('tool_out chartwriter', 'result of chartwriter\n'),
            ('install_unit_charts', ''),
        ]
        for script, out in cases:
            with self.subTest(script=script):
                if os.path.exists(self.log):
                    os.unlink(self.log)
                p = self.host(script)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(p.stderr, '')
                self.assertEqual(p.stdout, out)
                logged = self.logged()
                self.assertIn('Load text hints\n', logged)
                self.assertIn('== ', logged)
                if not out:
                    self.assertIn('result of ', logged)

    def test_a_tool_that_fails_is_named_with_its_log(self):
        # script, status of the whole, the name said
        cases = [
            ('tool chartwriter --maps 2', 3, "'chartwriter --maps 2' ended with status 3"),
            ('install_unit_charts', 1,
             "'python3 tools/zuzwriter.py --all-themes %s/app' ended with status 3" % self.tmp),
        ]
        for script, status, said in cases:
            with self.subTest(script=script):
                p = self.host(script, status=3)
                self.assertEqual(p.returncode, status, p.stderr)
                self.assertIn(said, p.stderr)
                self.assertIn('its output: ' + self.log, p.stderr)
                # Its last lines shown with it.
                self.assertIn('Load text hints', p.stderr)

    def test_the_screen_of_a_failure_is_named_once(self):
        # A stand-in for fbshot that says the file it wrote, as fbshot does.
        os.makedirs(os.path.join(self.tmp, 'tools'))
        os.makedirs(os.path.join(self.tmp, 'dev'))
        os.makedirs(os.path.join(self.tmp, 'screens'))
        fbshot = os.path.join(self.tmp, 'tools', 'fbshot')
        with open(fbshot, 'w') as f:
            f.write('#!/bin/sh\n: > "$3"\necho "$3"\n')
        os.chmod(fbshot, stat.S_IRWXU)
        with open(os.path.join(self.tmp, 'dev', 'fb0.pan'), 'w') as f:
            f.write('0 0 480\n')
        p = self.host('BIN=$ROOT; failed_screen')
        shot = os.path.join(self.tmp, 'screens', 'failed.png')
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout, '')
        self.assertEqual(p.stderr, 'host: the screen at that moment: %s\n' % shot)
        self.assertTrue(os.path.exists(shot))


# Another user, as whom a test runs its stranger's processes (no account needed).
STRANGER = 65534
ROOT_ONLY = 'needs root: only root sees and could end another user\'s processes or write in their folder'


def comm(pid):
    try:
        with open('/proc/%d/comm' % pid) as f:
            return f.read().strip()
    except OSError:
        return None


def tree(folder):
    """Every path under the folder with its kind, owner, size, time of change and, for a file, its text."""
    found = {}
    for here, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(here, name)
            st = os.lstat(path)
            text = None
            if stat.S_ISREG(st.st_mode):
                with open(path, 'rb') as f:
                    text = f.read()
            found[path] = (st.st_mode, st.st_uid, st.st_size, st.st_mtime_ns, text)
    return found


class Hold(unittest.TestCase):
    """A folder held by a fixture that runs hold_folder on a worker command."""

    def setUp(self):
        # As the scripts name it (links resolved); the held folder lies in
        # one every user can write, as the system's temporary folder, and
        # other users may pass through to it.
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix='tarrow-hold-'))
        os.chmod(self.tmp, 0o711)
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.addCleanup(self.end_marked)
        self.shared = os.path.join(self.tmp, 'shared')
        os.mkdir(self.shared)
        os.chmod(self.shared, 0o1777)
        self.folder = os.path.join(self.shared, 'unit')
        os.mkdir(self.folder)
        self.victim = os.path.join(self.tmp, 'victim')
        self.place_victim()

    def place_victim(self):
        """A file outside every folder held, which a link may point at."""
        with open(self.victim, 'w') as f:
            f.write('not to be touched\n')

    def end_marked(self):
        """Whatever still runs with the marks of a folder of the test."""
        mark = ('TARROW_HOLD_DIR=' + self.tmp).encode()
        for pid in os.listdir('/proc'):
            try:
                with open('/proc/%s/environ' % pid, 'rb') as f:
                    if any(e.startswith(mark) for e in f.read().split(b'\0')):
                        os.kill(int(pid), signal.SIGKILL)
            except (OSError, ValueError):
                pass

    def hold(self, worker, prelude='', patience='1000'):
        """The fixture, started: it holds the folder while bash runs the
        worker (its folder in $0)."""
        # Output to a file, not a pipe: what the worker leaves running must not hold it.
        err = tempfile.TemporaryFile('w+')
        self.addCleanup(err.close)
        p = subprocess.Popen(['bash', '-c', 'set -euo pipefail; . scripts/unit_host.sh; ' + prelude +
                              '\nhold_folder "$1" DIR bash -c "$2" "$1"', 'hold', self.folder, worker],
                             cwd=ROOT, env=dict(os.environ, TARROW_PATIENCE=patience), stdout=err, stderr=err,
                             stdin=subprocess.DEVNULL)
        p.said = err
        self.addCleanup(lambda: p.poll() is not None or (p.kill(), p.wait()))
        return p

    def finish(self, p):
        """The fixture's status and what it said, once it has ended."""
        p.wait(timeout=60 * waits.scale())
        p.said.seek(0)
        return p.returncode, p.said.read()

    def marked(self, folder, hold_id='99999.1', user=None):
        """A process (sleep) with the marks of a hold on the folder whose
        holder is gone, as left by a script killed outright; as the user given."""
        as_user = [] if user is None else ['setpriv', '--reuid=%d' % user, '--regid=%d' % user, '--clear-groups']
        p = subprocess.Popen(as_user + ['env', 'TARROW_HOLD_DIR=' + folder, 'TARROW_HOLD_ID=' + hold_id,
                                        'sleep', '%d' % waits.lifetime(600)], start_new_session=True)
        self.addCleanup(p.wait)
        self.addCleanup(lambda: p.poll() is not None or os.kill(p.pid, signal.SIGKILL))
        wait_until('the marked process running sleep', lambda: comm(p.pid) == 'sleep')
        return p

    def script(self, *words, env=None):
        """A script of the checkout on the folder (UNIT_DIR unless env sets it), as a person runs it."""
        env = dict(dict(os.environ, UNIT_DIR=self.folder, TARROW_PATIENCE='%g' % waits.scale()), **(env or {}))
        p = subprocess.run([os.path.join(ROOT, 'scripts', words[0])] + list(words[1:]), cwd=ROOT, env=env,
                           capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60 * waits.scale())
        return p.returncode, p.stdout, p.stderr

    def read(self, path):
        with open(path) as f:
            return f.read()

    def as_stranger(self, *command):
        """A command run as another user."""
        subprocess.run(['setpriv', '--reuid=%d' % STRANGER, '--regid=%d' % STRANGER, '--clear-groups'] +
                       list(command), check=True)

    def outside(self, folder):
        """The test's files but the folder and those in it."""
        return {path: v for path, v in tree(self.tmp).items() if path != folder and not path.startswith(folder + '/')}

    def test_a_term_reaches_the_worker_while_it_runs(self):
        # Also when it comes before the holder knows the worker's id (a
        # holder slow to look at its worker, as on a loaded machine).
        slow = 'eval "first_$(declare -f start_time)"; start_time() { [ "$1" = "$$" ] || sleep 1; first_start_time "$1"; }'
        for prelude in ('', slow):
            with self.subTest(slow_holder=bool(prelude)):
                for name in ('termed', 'ready'):
                    if os.path.exists(os.path.join(self.folder, name)):
                        os.unlink(os.path.join(self.folder, name))
                termed = os.path.join(self.folder, 'termed')
                p = self.hold('trap "echo TERM > $0/termed; exit 3" TERM; : > "$0/ready"; sleep %d & wait'
                              % waits.lifetime(600), prelude=prelude)
                wait_until('the worker ready', lambda: os.path.exists(os.path.join(self.folder, 'ready')))
                p.send_signal(signal.SIGTERM)
                st, err = self.finish(p)
                self.assertEqual(st, 3, err)
                self.assertEqual(self.read(termed), 'TERM\n')

    def test_what_outlives_the_kill_fails_the_hold(self):
        # The worker succeeds, leaving a process that takes no notice of TERM;
        # the KILL is lost as on a process in uninterruptible sleep.
        p = self.hold('(trap "" TERM; exec sleep %d) & echo $! > "$0/left"; exit 0' % waits.lifetime(600),
                      prelude='kill() { [ "$1" = -KILL ] || builtin kill "$@"; }', patience='0.01')
        st, err = self.finish(p)
        left = int(self.read(os.path.join(self.folder, 'left')))
        self.assertTrue(alive(left))
        self.assertIn('hold: processes %d left running for %s did not end' % (left, self.folder), err)
        self.assertEqual(st, 1, err)

    def test_a_link_or_fifo_among_the_marks_is_refused_by_name(self):
        # A process a killed script left running in the folder, and where its
        # folder's marks are, what is found there (nothing: it is ended).
        procs = os.path.join(self.folder, 'procs')
        cases = [
            ('procs/kept', None, None),
            ('procs/kept', 'fifo', 'a FIFO: not opened'),
            ('procs/kept', 'link', 'a link: not followed'),
            ('procs/stopping', 'link', 'a link: not followed'),
            ('procs/stopping', 'fifo', 'a FIFO: not opened'),
            ('procs', 'link', 'a link: not followed'),
        ]
        for mark, kind, said in cases:
            with self.subTest(mark=mark, kind=kind):
                shutil.rmtree(self.folder)
                os.makedirs(self.folder)
                self.place_victim()
                path = os.path.join(self.folder, mark)
                if mark != 'procs':
                    os.mkdir(procs)
                if kind == 'fifo':
                    os.mkfifo(path)
                elif kind == 'link':
                    os.symlink(self.victim if mark != 'procs' else self.tmp, path)
                left = self.marked(self.folder)
                before = tree(self.tmp)
                st, out, err = self.script('unit', 'stop')
                self.assertEqual(st, 1, err)
                if kind is None:
                    self.assertIn('scripts/unit: ended what an earlier script left running for %s: sleep'
                                  % self.folder, out)
                    self.assertEqual(left.wait(timeout=60 * waits.scale()), -signal.SIGTERM)
                    self.assertIn('no unit was started in ' + self.folder, err)
                    continue
                self.assertEqual(self.read(self.victim), 'not to be touched\n')
                self.assertEqual(tree(self.tmp), before)
                self.assertTrue(alive(left.pid), 'ended: ' + err)
                self.assertIn('scripts/unit: %s is %s' % (path, said), err)
                os.kill(left.pid, signal.SIGKILL)
                left.wait()

    @unittest.skipUnless(os.geteuid() == 0, 'needs root: the next process id set on purpose (ns_last_pid)')
    def test_a_term_after_the_worker_ended_reaches_nobody_that_took_its_id(self):
        # The worker ends, leaving a process that takes no notice of TERM:
        # the holder waits on it. A stranger then takes the worker's id (the
        # kernel's next id set just below it) and the holder gets a TERM.
        for _ in range(5):
            shutil.rmtree(self.folder)
            os.mkdir(self.folder)
            p = self.hold('echo $$ > "$0/worker"; mkdir "$0/procs"; (trap "" TERM; exec sleep %d) & '
                          'echo $! > "$0/left"' % waits.lifetime(600))
            wait_until('the holder ending what the worker left',
                       lambda: os.path.exists(os.path.join(self.folder, 'procs', 'stopping')))
            worker = int(self.read(os.path.join(self.folder, 'worker')))
            self.assertFalse(os.path.exists('/proc/%d' % worker))
            with open('/proc/sys/kernel/ns_last_pid', 'w') as f:
                f.write('%d' % (worker - 1))
            stranger = subprocess.Popen(['sleep', '%d' % waits.lifetime(600)], start_new_session=True)
            self.addCleanup(stranger.wait)
            self.addCleanup(lambda s=stranger: s.poll() is not None or s.kill())
            if stranger.pid == worker:
                break
            # Another process forked meanwhile: the id went elsewhere.
            stranger.kill()
            os.kill(int(self.read(os.path.join(self.folder, 'left'))), signal.SIGKILL)
            self.finish(p)
        else:
            self.fail('the worker\'s id was never taken on purpose')
        p.send_signal(signal.SIGTERM)
        os.kill(int(self.read(os.path.join(self.folder, 'left'))), signal.SIGKILL)
        st, err = self.finish(p)
        self.assertIsNone(stranger.poll(), 'the stranger with the worker\'s old id was signalled')
        self.assertEqual(st, 0, err)


    @unittest.skipUnless(os.geteuid() == 0, ROOT_ONLY)
    def test_another_users_process_with_the_marks_is_left_alone_and_named(self):
        # Where its marks say its folder is, what that user left in that folder's procs.
        cases = [
            (self.folder, None),
            (os.path.join(self.folder, 'inner'), None),
            (self.shared, ('stopping', 'link')),
            (self.shared, ('kept', 'fifo')),
            (self.shared, ('unit.pid', 'fifo')),
        ]
        for where, left in cases:
            with self.subTest(where=where, left=left):
                theirs = os.path.join(self.shared, 'procs')
                shutil.rmtree(theirs, ignore_errors=True)
                self.place_victim()
                if left:
                    self.as_stranger('mkdir', theirs)
                    path = os.path.join(theirs if left[0] != 'unit.pid' else self.shared, left[0])
                    if left[1] == 'link':
                        self.as_stranger('ln', '-s', self.victim, path)
                    else:
                        self.as_stranger('mkfifo', path)
                    if left[0] == 'unit.pid':
                        self.as_stranger('sh', '-c', 'echo 99999.1 > "$0"', os.path.join(theirs, 'kept'))
                stranger = self.marked(where, user=STRANGER)
                before = self.outside(self.folder)
                st, out, err = self.script('unit', 'stop')
                self.assertEqual(self.read(self.victim), 'not to be touched\n')
                self.assertEqual(self.outside(self.folder), before)
                self.assertTrue(alive(stranger.pid), 'ended: ' + err)
                self.assertIn('scripts/unit: process %d (sleep) of user %d carries the marks of a script on %s: '
                              'left alone' % (stranger.pid, STRANGER, where), err)
                self.assertEqual(st, 1, err)
                self.assertIn('no unit was started in ' + self.folder, err)
                os.kill(stranger.pid, signal.SIGKILL)
                stranger.wait()

    @unittest.skipUnless(os.geteuid() == 0, ROOT_ONLY)
    def test_marks_of_roots_own_in_a_folder_another_user_can_write_are_not_read(self):
        # Root's own process left running with the marks of the shared
        # folder, where another user has put a FIFO.
        theirs = os.path.join(self.shared, 'procs')
        self.as_stranger('mkdir', theirs)
        self.as_stranger('mkfifo', os.path.join(theirs, 'kept'))
        left = self.marked(self.shared)
        before = self.outside(self.folder)
        st, out, err = self.script('unit', 'stop')
        self.assertEqual(self.outside(self.folder), before)
        self.assertTrue(alive(left.pid), 'ended: ' + err)
        self.assertIn('scripts/unit: %s can be written by other users: as root, the marks there of process %d'
                      % (self.shared, left.pid), err)
        self.assertEqual(st, 1, err)

    @unittest.skipUnless(os.geteuid() == 0, ROOT_ONLY)
    def test_a_folder_another_user_can_write_is_not_written_in(self):
        # Their folder, with a link to a file of root's where a failing start writes its report.
        theirs = os.path.join(self.shared, 'theirs')
        self.as_stranger('mkdir', theirs)
        self.as_stranger('ln', '-s', self.victim, os.path.join(theirs, 'unit.log'))
        # A stand-in build that fails at once: nothing is built, nothing installed.
        build = os.path.join(self.tmp, 'build')
        os.makedirs(os.path.join(build, 'bin'))
        open(os.path.join(build, 'CMakeCache.txt'), 'w').close()
        with open(os.path.join(build, 'bin', 'cmake'), 'w') as f:
            f.write('#!/bin/sh\nexit 3\n')
        os.chmod(os.path.join(build, 'bin', 'cmake'), 0o755)
        # The folder, what it is refused for, the scripts tried (a stop or a
        # card move does nothing where there is no folder).
        everything = [('unit',), ('unit', 'stop'), ('card', 'out'), ('run',)]
        cases = [
            (theirs, '%s belongs to user %d' % (theirs, STRANGER), everything),
            (os.path.join(theirs, 'unit'), '%s belongs to user %d' % (theirs, STRANGER), [('unit',), ('run',)]),
            (self.shared, '%s can be written by other users' % self.shared, everything),
        ]
        for folder, why, scripts in cases:
            for words in scripts:
                with self.subTest(folder=folder, words=words):
                    before = tree(self.tmp)
                    st, out, err = self.script(*words, env={
                        'UNIT_DIR': folder, 'RUN_DIR': folder, 'BUILD_DIR': build,
                        'PATH': os.path.join(build, 'bin') + os.pathsep + os.environ['PATH']})
                    self.assertEqual(self.read(self.victim), 'not to be touched\n')
                    self.assertEqual(tree(self.tmp), before)
                    self.assertIn('scripts/%s: %s: as root, nothing is written in %s' % (words[0], why, folder), err)
                    self.assertEqual(st, 1, err)


# Stands for sendkey and the unit behind it: each tap logs the key's way as
# the keyboard task does. The first FAKE_HELD presses reach the menu while it
# holds the key off (its EXIT after it closed), the next FAKE_ALARM an alarm
# up, and the rest FAKE_OWNER, which answers with a click; with FAKE_TAKES the
# mailbox whose task then takes the keys, a moment after the click.
FAKE_SENDKEY = r'''#!/bin/bash
[ "$1" = --log ] || exit 2
log=$2 key=$5 name=${5%%_*}
[ "$name" = CURSOR ] || name=$key
n=$(( $(cat "$FAKE_PRESSES" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$FAKE_PRESSES"
say() { printf '    0.000     1.000 19 KEYBTASK %s\r\n' "$1" >> "$log"; }
# Each press changes the screen.
screen=${log%/*}/dev
mkdir -p "$screen"
echo '0 0 0' > "$screen/fb0.pan"
echo "$n" > "$screen/fb0"
if (( n <= FAKE_HELD )); then
    say "[378]T_KEYBOARD_vScanKeys: key $name down, mailbox 15"
    if [ -z "${FAKE_LATE:-}" ]; then
        say "[2226]T_MENU_vHandleMessage: key held off"
    else
        ( exec >/dev/null 2>&1; sleep 0.3; say "[2226]T_MENU_vHandleMessage: key held off" ) &
    fi
elif (( n <= FAKE_HELD + FAKE_ALARM )); then
    # A note came up, took the key and went down with it.
    say "[234]HandleRegister: keys 0x3FE taken by mailbox 20"
    say "[378]T_KEYBOARD_vScanKeys: key $name down, mailbox 20"
    say "[190]T_TONE_vClick: key click good"
    say "[247]HandleUnregister: keys 0x3FE given back by mailbox 20"
else
    say "[378]T_KEYBOARD_vScanKeys: key $name down, mailbox $FAKE_OWNER"
    [ -n "${FAKE_SILENT:-}" ] || say "[190]T_TONE_vClick: key click good"
fi
say "[378]T_KEYBOARD_vScanKeys: key $name up, mailbox 15"
if [ -n "${FAKE_TAKES:-}" ]; then
    ( exec >/dev/null 2>&1; sleep 0.3; say "[234]HandleRegister: keys 0xFB8A taken by mailbox $FAKE_TAKES" ) &
fi
'''
# The alarm task's Timer Setup screen open: its keys, the cursor apart.
TIMER_SETUP = ('printf "    0.000     1.000 19 KEYBTASK [234]HandleRegister: keys 0x%s taken by mailbox 20\\r\\n" 3EE 10 '
               '>> "$LOG"; ')


class Keys(unittest.TestCase):
    """key and key_opening (scripts/unit_host.sh) against a stand-in for
    sendkey and the unit's keyboard."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='tarrow-keys-')
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        os.makedirs(os.path.join(self.tmp, 'tools'))
        fake = os.path.join(self.tmp, 'tools', 'sendkey')
        with open(fake, 'w') as f:
            f.write(FAKE_SENDKEY)
        os.chmod(fake, stat.S_IRWXU)

    def keys(self, script, held=0, alarm=0, owner=16, takes='', patience='1', late='', silent=''):
        """The script run after the log is opened, in a device root of its
        own (a line still on its way to the last one's log stays there); its
        result, how often a key went down."""
        root = tempfile.mkdtemp(dir=self.tmp)
        presses = os.path.join(root, 'presses')
        env = dict(os.environ, FAKE_HELD=str(held), FAKE_ALARM=str(alarm), FAKE_OWNER=str(owner),
                   FAKE_TAKES=takes, FAKE_PRESSES=presses, FAKE_LATE=late, FAKE_SILENT=silent,
                   TARROW_PATIENCE=patience)
        p = subprocess.run(['bash', '-c', 'set -euo pipefail; . scripts/unit_host.sh; ROOT=$2 BIN=$1 LOG=$2/tarrow.log; '
                            'nap_open; log_open; ' + script, 'host', self.tmp, root],
                           cwd=ROOT, env=env, capture_output=True, text=True, timeout=60 * waits.scale(),
                           stdin=subprocess.DEVNULL)
        if not os.path.exists(presses):
            return p, 0
        with open(presses) as f:
            return p, int(f.read())

    def test_a_key_held_off_or_taken_by_an_alarm_is_pressed_until_it_gets_through(self):
        # key, presses held off (their line late: after the up and the
        # screen's change), taken by an alarm, for_note, Timer Setup open,
        # the mailbox the last press went to, presses
        cases = [
            ('EXIT', 0, '', 0, '', '', 16, 1),
            ('EXIT', 2, '', 0, '', '', 16, 3),  # the menu that just closed held it off
            ('CURSOR_RIGHT', 1, '', 0, '', '', 15, 2),
            ('EXIT', 1, 'late', 0, '', '', 16, 2),  # the menu that just closed still drawing
            ('CURSOR_RIGHT', 1, 'late', 0, '', '', 15, 2),
            ('EXIT', 1, '', 1, '', '', 16, 3),
            ('EXIT', 0, '', 1, '1', '', 20, 1),  # meant for the note
            ('EXIT', 0, '', 0, '', 'setup', 20, 1),  # meant for Timer Setup, of the alarm task too
            ('EXIT', 0, '', 1, '', 'setup', 20, 2),  # a note over Timer Setup
        ]
        for key, held, late, alarm, note, setup, owner, presses in cases:
            with self.subTest(key=key, held=held, late=late, alarm=alarm, note=note, setup=setup):
                script = (TIMER_SETUP if setup else '') + 'for_note=%s; key %s; echo "$key_to"' % (note, key)
                p, n = self.keys(script, held, alarm, owner, late=late)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual((n, p.stdout), (presses, '%d\n' % owner))

    def test_a_key_held_off_for_good_fails_the_step(self):
        p, n = self.keys('wait_context="run 4"; key EXIT', held=1000000, patience='0.1')
        self.assertEqual(p.returncode, 1)
        self.assertGreater(n, 1)
        self.assertIn('run 4: EXIT never got through (held off, or alarms)', p.stderr)

    def test_a_key_opening_a_screen_waits_until_its_task_took_the_keys(self):
        # The next key would reach what lies under the screen before then.
        p, _ = self.keys('key_opening 15 INFO; seen_after 0 "keys 0x[0-9A-F]+ taken by mailbox 15$" && echo taken',
                         takes='15')
        self.assertEqual((p.returncode, p.stdout), (0, 'taken\n'), p.stderr)
        # Keys taken by another task (or by none) are no screen of this one.
        p, _ = self.keys('key_opening 15 INFO', takes='16', patience='0.1')
        self.assertEqual(p.returncode, 1)
        self.assertIn('INFO opened no screen that took the keys', p.stderr)
        # A menu item opening another task's screen: the menu does not click.
        p, n = self.keys('key_opening 76 CURSOR_RIGHT; echo "$key_to"', owner=15, takes='76', silent='1')
        self.assertEqual((p.returncode, n, p.stdout), (0, 1, '15\n'), p.stderr)


if __name__ == '__main__':
    unittest.main()
