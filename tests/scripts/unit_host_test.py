"""The tools the scripts run beside a unit (scripts/unit_host.sh), on fakes
that talk as the chart and map tools do: their debug lines go to the run's
tool log, not to the terminal, and one that fails is named with its log."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

import waits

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
if (( n <= FAKE_HELD )); then
    say "[378]T_KEYBOARD_vScanKeys: key $name down, mailbox 15"
    say "[2226]T_MENU_vHandleMessage: key held off"
elif (( n <= FAKE_HELD + FAKE_ALARM )); then
    say "[378]T_KEYBOARD_vScanKeys: key $name down, mailbox 20"
    say "[190]T_TONE_vClick: key click good"
else
    say "[378]T_KEYBOARD_vScanKeys: key $name down, mailbox $FAKE_OWNER"
    say "[190]T_TONE_vClick: key click good"
fi
say "[378]T_KEYBOARD_vScanKeys: key $name up, mailbox 15"
if [ -n "${FAKE_TAKES:-}" ]; then
    ( exec >/dev/null 2>&1; sleep 0.3; say "[234]HandleRegister: keys 0xFB8A taken by mailbox $FAKE_TAKES" ) &
fi
'''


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
        self.presses = os.path.join(self.tmp, 'presses')

    def keys(self, script, held=0, alarm=0, owner=16, takes='', patience='1'):
        """The script run after the log is opened; its result, how often a key went down."""
        env = dict(os.environ, FAKE_HELD=str(held), FAKE_ALARM=str(alarm), FAKE_OWNER=str(owner),
                   FAKE_TAKES=takes, FAKE_PRESSES=self.presses, TARROW_PATIENCE=patience)
        p = subprocess.run(['bash', '-c', 'set -euo pipefail; . scripts/unit_host.sh; ROOT=$1 BIN=$1 LOG=$1/tarrow.log; '
                            'nap_open; log_open; ' + script, 'host', self.tmp],
                           cwd=ROOT, env=env, capture_output=True, text=True, timeout=60 * waits.scale(),
                           stdin=subprocess.DEVNULL)
        if not os.path.exists(self.presses):
            return p, 0
        with open(self.presses) as f:
            return p, int(f.read())

    def test_a_key_held_off_or_taken_by_an_alarm_is_pressed_until_it_gets_through(self):
        # key, presses held off, taken by an alarm, for_note, presses, the mailbox it got to
        cases = [
            ('EXIT', 0, 0, '', 1, 16),
            ('EXIT', 2, 0, '', 3, 16),  # the menu that just closed held it off
            ('CURSOR_RIGHT', 1, 0, '', 2, 15),
            ('EXIT', 1, 1, '', 3, 16),
            ('EXIT', 0, 1, '1', 1, 20),  # meant for the note
        ]
        for key, held, alarm, note, presses, owner in cases:
            with self.subTest(key=key, held=held, alarm=alarm, note=note):
                if os.path.exists(self.presses):
                    os.unlink(self.presses)
                owner_after = 15 if key == 'CURSOR_RIGHT' else 16
                p, n = self.keys('for_note=%s; key %s; echo "$key_to"' % (note, key), held, alarm, owner_after)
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


if __name__ == '__main__':
    unittest.main()
