"""The layering check on small trees: what it lets through, what it names."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'check_layers.py')

GOOD_MAP = '''# bottom first
kernel:
core: kernel   # comment
ui: kernel core
app: kernel core ui
'''


def tree(files):
    root = tempfile.mkdtemp()
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
    return root


def run(root, *args):
    p = subprocess.run([sys.executable, TOOL, '--root', root, *args], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


class CheckLayers(unittest.TestCase):
    def base(self, **extra):
        files = {
            'src/LAYERS': GOOD_MAP,
            'src/kernel/l_a.h': '#pragma once\n#include <stdint.h>\n',
            'src/core/h_b.h': '#include "kernel/l_a.h"\n',
            'src/ui/u_c.cpp': '#include "ui/u_c.h"\n# include "core/h_b.h"\n#include FT_FREETYPE_H\n',
            'src/main.cpp': '#include "ui/u_c.h"\n',
        }
        files.update(extra)
        root = tree(files)
        self.addCleanup(shutil.rmtree, root, True)
        return root

    def test_a_tree_that_keeps_the_layers_passes(self):
        code, out = run(self.base())
        self.assertEqual(code, 0, out)

    def test_broken_includes_are_named_by_file_and_line(self):
        cases = [
            ('src/core/h_up.h', '\n#include "ui/u_c.h"\n', 'src/core/h_up.h:2:', 'core may not include ui, which is above it'),
            ('src/kernel/l_x.cpp', '#include "core/h_b.h"\n', 'src/kernel/l_x.cpp:1:', 'above it'),
            ('src/core/h_x.h', '#include "nowhere/x.h"\n', 'src/core/h_x.h:1:', 'nowhere is not a library'),
            ('src/core/h_x.h', '#include "h_b.h"\n', 'src/core/h_x.h:1:', 'must name its library'),
            ('src/core/h_x.h', '#include SOME_MACRO\n', 'src/core/h_x.h:1:', 'cannot read the include'),
            ('src/extra/x.cpp', '\n', 'src/extra/x.cpp', 'not listed in src/LAYERS'),
        ]
        for path, text, where, what in cases:
            with self.subTest(path=path, text=text):
                code, out = run(self.base(**{path: text}))
                self.assertEqual(code, 1, out)
                self.assertIn(where, out)
                self.assertIn(what, out)

    def test_key_literals_only_in_the_registry(self):
        cases = [
            ('src/ui/u_k.cpp', 'U32 k = FOURCC("SNS1");\n', 'src/ui/u_k.cpp:1:', 'FOURCC("SNS1")'),
            ('src/u_top.cpp', '\n  {FOURCC ( "ISA1" ), 0},\n', 'src/u_top.cpp:2:', 'FOURCC("ISA1")'),
            ('src/core/h_other.h', 'constexpr auto k = FOURCC("CCST");\n', 'src/core/h_other.h:1:', 'FOURCC("CCST")'),
        ]
        for path, text, where, what in cases:
            with self.subTest(path=path):
                code, out = run(self.base(**{path: text}))
                self.assertEqual(code, 1, out)
                self.assertIn(where, out)
                self.assertIn(what, out)
                self.assertIn('src/core/h_items.h', out)
        allowed = {
            'src/core/h_items.h': '#define ROW(k) constexpr FOURCHARID FCID_##k = FOURCC(#k);\nX(FOURCC("ISOG"))\n',
            'src/ui/u_ok.cpp': 'U32 k = FCID_SNS1; // not FOURCC("SNS1")\nconstexpr F FOURCC(const char (&s)[5]);\n',
        }
        code, out = run(self.base(**allowed))
        self.assertEqual(code, 0, out)

    def test_a_lower_library_not_named_is_refused(self):
        m = GOOD_MAP.replace('ui: kernel core', 'ui: core')
        code, out = run(self.base(**{'src/LAYERS': m}))
        self.assertEqual(code, 0, out)
        code, out = run(self.base(**{'src/LAYERS': m, 'src/ui/u_d.cpp': '#include "kernel/l_a.h"\n'}))
        self.assertEqual(code, 1, out)
        self.assertIn('src/ui/u_d.cpp:1:', out)
        self.assertIn('does not name kernel', out)

    def test_a_map_it_cannot_trust_never_passes(self):
        cases = [
            ('core: kernel ui\nkernel:\nui: kernel\napp: ui\n', 'src/LAYERS:1:'),
            ('kernel:\ncore: kernel\ncore: kernel\napp: core\n', 'listed twice'),
            ('kernel:\ncore kernel\napp: core\n', 'src/LAYERS:2:'),
            ('kernel:\ncore: core\napp: core\n', 'names itself'),
            ('kernel:\ncore: kernel\n', 'top library'),
            ('# nothing\n', 'no library'),
        ]
        for text, what in cases:
            with self.subTest(map=text):
                code, out = run(self.base(**{'src/LAYERS': text}))
                self.assertEqual(code, 2, out)
                self.assertIn(what, out)

    def test_a_missing_map_or_unreadable_source_never_passes(self):
        root = self.base()
        os.remove(os.path.join(root, 'src', 'LAYERS'))
        code, out = run(root)
        self.assertEqual(code, 2, out)
        root = self.base()
        with open(os.path.join(root, 'src', 'core', 'h_bad.h'), 'wb') as f:
            f.write(b'\xff\xfe#include "ui/x.h"\n')
        code, out = run(root)
        self.assertEqual(code, 2, out)
        self.assertIn('h_bad.h', out)

    def test_deps_prints_what_a_library_may_use(self):
        code, out = run(self.base(), '--deps', 'ui')
        self.assertEqual((code, out.strip()), (0, 'kernel;core'))
        code, out = run(self.base(), '--deps', 'nothing')
        self.assertEqual(code, 2)


if __name__ == '__main__':
    unittest.main()
