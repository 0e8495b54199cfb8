"""langfit: its answers alone on stdout, one line a language slot, and the
unit's log on stderr. LANGFIT is the built tool."""
import os
import re
import subprocess
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "..", "..", "src", "core", "lang", "texts.tsv")
SLOTS = 27


def first_object():
    with open(TEXTS, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                return line.split("\t")[0]
    raise AssertionError("no object in " + TEXTS)


class LangFit(unittest.TestCase):
    def test_stdout_holds_only_the_answers(self):
        name = first_object()
        requests = "%s\tregular\t16\n%s\tbold\t16\t200\n" % (name, name)
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        p = subprocess.run([os.environ["LANGFIT"]], input=requests, capture_output=True, text=True, env=env,
                           timeout=120)
        self.assertEqual(0, p.returncode, p.stderr)
        lines = p.stdout.splitlines()
        self.assertEqual(2 * SLOTS, len(lines), p.stdout[:2000])
        for i, line in enumerate(lines):
            m = re.fullmatch(r"(\w+)\t(\d+)\t(\d+)", line)
            self.assertIsNotNone(m, line)
            self.assertEqual((name, i % SLOTS), (m.group(1), int(m.group(2))))
        # The kernel's log still reaches a person: on stderr.
        self.assertRegex(p.stderr, r"\d+\.\d{3} +\d+\.\d{3} +\d+ \S+ ")


if __name__ == "__main__":
    unittest.main()
