"""The batch planner: which test sources may share a translation unit, and
that a batch leaves each source's names as they were."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_unity  # noqa: E402

HEAD = '#include <gtest/gtest.h>\n#include "t_util.h"\n'


class Planner(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.src = os.path.join(self.dir, 'src')
        os.mkdir(self.src)
        self.write('t_util.h', '#ifndef T_UTIL_H\n#define T_UTIL_H\nint Twice(int v);\n#endif // T_UTIL_H\n')
        self.write('bare.h', 'int Bare();\n')

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, text):
        path = os.path.join(self.src, name)
        with open(path, 'w') as f:
            f.write(text)
        return path

    def test_sources_that_fit_and_why_others_compile_alone(self):
        cases = [
            ('fits', HEAD + 'using namespace std;\nnamespace fs = std::filesystem;\n'
                            'namespace {\nconst char* k = "}";\nchar c = \'{\';\nTEST(A, B) {}\n} // namespace\n', None),
            ('no gtest', '#include "t_util.h"\nnamespace {\n}\n', 'does not use GoogleTest'),
            ('a macro', HEAD + '#define LIMIT 3\nnamespace {\n}\n', 'other than #include'),
            ('a condition', HEAD + '#if 1\n#endif\nnamespace {\n}\n', 'other than #include'),
            ('late include', HEAD + 'namespace {\n}\n#include <vector>\n', 'after code'),
            ('unguarded', HEAD + '#include "bare.h"\nnamespace {\n}\n', 'include guard'),
            ('test at file scope', HEAD + 'namespace {\n}\nTEST(A, B) {}\n', 'file scope'),
            ('using-declaration', HEAD + 'using std::string;\nnamespace {\n}\n', 'file scope'),
            ('named namespace', HEAD + 'namespace tarrow {\nint Twice(int v) { return v; }\n}\n', 'file scope'),
            ('extern', HEAD + 'namespace {\nextern "C" int f();\n}\n', 'extern'),
            ('counter', HEAD + 'namespace {\nint k = __COUNTER__;\n}\n', '__COUNTER__'),
            ('open namespace', HEAD + 'namespace {\nvoid f() {\n}\n', 'left open'),
        ]
        for label, text, reason in cases:
            with self.subTest(label):
                _, got = test_unity.examine(self.write('case_test.cpp', text), [self.src])
                if reason is None:
                    self.assertIsNone(got)
                else:
                    self.assertIn(reason, got or '')

    def plan(self, sources, batch=8):
        out = os.path.join(self.dir, 'out')
        args = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'test_unity.py'),
                'plan', '--dir', out, '--name', 't', '--batch', str(batch), '--include', self.src] + sources
        return subprocess.run(args, check=True, capture_output=True, text=True).stdout.split(), out

    def test_batches_keep_the_order_and_a_misfit_ends_a_run(self):
        ok = HEAD + 'namespace {\n}\n'
        a, b, c, d = (self.write(n, ok) for n in ('a_test.cpp', 'b_test.cpp', 'c_test.cpp', 'd_test.cpp'))
        odd = self.write('odd_test.cpp', HEAD + '#define X\n')
        listed, out = self.plan([a, b, odd, c, d, '$<TARGET_OBJECTS:x>'])
        self.assertEqual(listed, [os.path.join(out, 't_0.cpp'), odd, os.path.join(out, 't_1.cpp'),
                                  '$<TARGET_OBJECTS:x>'])
        with open(os.path.join(out, 't_0.cpp')) as f:
            text = f.read()
        self.assertLess(text.index(a), text.index(b))
        # A run of one is no batch.
        listed, _ = self.plan([a, odd, b])
        self.assertEqual(listed, [a, odd, b])

    def test_check_fails_once_a_source_stops_fitting(self):
        ok = HEAD + 'namespace {\n}\n'
        a, b = self.write('a_test.cpp', ok), self.write('b_test.cpp', ok)
        _, out = self.plan([a, b])
        self.write('b_test.cpp', ok + '#define LATE 1\n')
        stamp = os.path.join(self.dir, 'stamp')
        run = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'test_unity.py'),
                              'check', '--dir', out, '--stamp', stamp], capture_output=True, text=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn('b_test.cpp', run.stderr)
        self.assertTrue(os.path.exists(stamp))

    @unittest.skipUnless(shutil.which('c++'), 'no C++ compiler')
    def test_a_batch_mate_names_reach_no_other_source(self):
        # One source's file-local enumerator must not hide the name another
        # source reaches through its using-directive, nor its own using-directive
        # leak into the next source.
        self.write('xp.h', '#pragma once\nnamespace xpfix { constexpr int kTopmark = 7; }\n'
                           'namespace other { constexpr int kTopmark = 9; }\n')
        first = self.write('first_test.cpp', '#include <gtest/gtest.h>\n#include "xp.h"\n'
                                             'using namespace other;\nnamespace {\nenum { kTopmark = 1 };\n'
                                             'static_assert(kTopmark == 1);\n}\n')
        second = self.write('second_test.cpp', '#include <gtest/gtest.h>\n#include "xp.h"\n'
                                               'using namespace xpfix;\nnamespace {\n'
                                               'static_assert(kTopmark == 7);\n}\n')
        listed, _ = self.plan([first, second])
        self.assertEqual(len(listed), 1)
        run = subprocess.run(['c++', '-std=c++20', '-fsyntax-only', '-I', self.src, listed[0]],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)


if __name__ == '__main__':
    unittest.main()
