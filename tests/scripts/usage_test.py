"""Every script answers --help and refuses an unknown option or word before it
does anything."""
import os
import subprocess
import unittest

import waits

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
SCRIPTS = ('run', 'test', 'install-deps', 'fuzz', 'wakeups', 'unit', 'card')


def run(*words, env=None):
    return subprocess.run([os.path.join(ROOT, 'scripts', words[0])] + list(words[1:]), cwd=ROOT, capture_output=True,
                          text=True, timeout=60 * waits.scale(), env=env, stdin=subprocess.DEVNULL)


class Usage(unittest.TestCase):
    def test_help(self):
        for script in SCRIPTS:
            with self.subTest(script=script):
                p = run(script, '--help')
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertTrue(p.stdout.startswith('usage: scripts/' + script), p.stdout)
                self.assertIn('Exit status:', p.stdout)

    def test_bad_words(self):
        cases = [(script, '--bogus') for script in SCRIPTS] + [
            ('unit', 'stop', 'more'),
            ('unit', 'card1', 'card2'),
            ('unit', '--at', 'abc'),
            ('unit', '--at', '95,0'),
            ('unit', 'stop', '--at', '47,9'),
            ('card', 'in'),
            ('card', 'out', 'extra'),
            ('card', 'sideways'),
            ('fuzz', 'no_such_target'),
            ('fuzz', 'merge'),
            ('wakeups', 'abc'),
            ('install-deps', '--for', 'everything'),
            ('install-deps', '--list', 'everything'),
            ('install-deps', '--list'),
            ('install-deps', '--for', 'test', '--list', 'run'),
        ]
        for words in cases:
            with self.subTest(words=words):
                p = run(*words)
                self.assertEqual(p.returncode, 2, p.stdout + p.stderr)
                self.assertIn('usage: scripts/' + words[0], p.stderr)
                self.assertEqual(p.stdout, '')

    def test_fuzz_alone_lists_the_targets(self):
        p = run('fuzz')
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stderr, '')
        targets = sorted(f[:-4] for f in os.listdir(os.path.join(ROOT, 'tests', 'fuzz'))
                         if f.endswith('.cpp') and f != 'replay_main.cpp')
        self.assertEqual(p.stdout.split(), targets)

    def test_stop_without_a_unit(self):
        env = dict(os.environ, UNIT_DIR=os.path.join(ROOT, 'build', 'no-such-unit'))
        p = run('unit', 'stop', env=env)
        self.assertEqual(p.returncode, 1)
        self.assertIn('no unit was started in', p.stderr)


if __name__ == '__main__':
    unittest.main()
