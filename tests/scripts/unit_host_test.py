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


if __name__ == '__main__':
    unittest.main()
