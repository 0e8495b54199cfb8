"""The build folder the scripts that build and start a unit take from BUILD_DIR, relative or absolute."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))


def build_dir(value):
    env = dict(os.environ)
    env.pop('BUILD_DIR', None)
    if value is not None:
        env['BUILD_DIR'] = value
    p = subprocess.run(['bash', '-c', '. scripts/build_dir.sh && tarrow_build_dir'],
                       cwd=ROOT, env=env, capture_output=True, text=True, check=True)
    return p.stdout.strip()


class BuildDir(unittest.TestCase):
    def test_forms(self):
        elsewhere = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, elsewhere, True)
        cases = [
            (None, os.path.join(ROOT, 'build/release')),
            ('build/other', os.path.join(ROOT, 'build/other')),
            ('build/other/', os.path.join(ROOT, 'build/other')),
            (elsewhere, elsewhere),
            (elsewhere + '/', elsewhere),
        ]
        for value, expected in cases:
            with self.subTest(BUILD_DIR=value):
                self.assertEqual(build_dir(value), expected)

    def test_every_run_script_takes_it(self):
        for script in ('run', 'wakeups', 'unit'):
            with self.subTest(script=script):
                with open(os.path.join(ROOT, 'scripts', script), encoding='utf-8') as f:
                    text = f.read()
                self.assertIn('BUILD=$(tarrow_build_dir)', text)
                self.assertNotIn('$PWD/$BUILD', text)


if __name__ == '__main__':
    unittest.main()
