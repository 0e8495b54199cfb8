#!/usr/bin/env python3
"""The object-text generator: the tree's tables turn into C++ with every language's
texts as 8-bit codes, and an edit that leaves a text missing, empty, stale or not
drawable in its language stops it, naming file and line."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(ROOT, "tools")
GEN = os.path.join(TOOLS, "gen_xp_texts.py")
FILES = ["s57_texts.tsv", "xp_texts.tsv", "xp_texts_fr.tsv", "xp_texts_es.tsv", "xp_texts_de.tsv",
         "xp_texts_it.tsv"]


class GenXpTexts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gen_xp_")
        self.addCleanup(shutil.rmtree, self.dir)
        for name in FILES:
            shutil.copy(os.path.join(TOOLS, name), self.dir)

    def run_gen(self):
        out = os.path.join(self.dir, "out.cpp")
        p = subprocess.run([sys.executable, GEN] + [os.path.join(self.dir, n) for n in FILES] + [out],
                           capture_output=True, text=True, timeout=60)
        return p, out

    def edit(self, name, head, change):
        """Rewrites the row beginning with head in a copied file; returns its line number."""
        path = os.path.join(self.dir, name)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        for n, line in enumerate(lines):
            if line.startswith(head):
                lines[n] = change(line)
                break
        else:
            self.fail("no row %r in %s" % (head, name))
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        return n + 1

    def translate(self, name, kind, key, text):
        return self.edit(name, "%s\t%s\t" % (kind, key), lambda line: "\t".join(line.split("\t")[:3] + [text]))

    def test_the_trees_tables_give_each_language_its_texts_in_8_bit_codes(self):
        p, out = self.run_gen()
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(out, encoding="latin-1") as f:
            cpp = f.read()
        self.assertIn('{159, "\\311pave"},', cpp)                     # French "Épave"
        self.assertIn('    "Farbe", // 72', cpp)                       # German attribute 72
        self.assertIn('{1408, "Scogli"},', cpp)                        # Italian rock text
        self.assertIn('{159, "Wreck"},', cpp)                          # English as it was
        self.assertIn('{204, "Traffic area "},', cpp)                  # its closing blank kept
        self.assertIn('"gef\\344hrliches Wrack",', cpp)                # German value, small letter
        self.assertIn("cglSystemTextResourcesEnglish}", cpp)           # English values: the engine's

    def test_a_text_the_fonts_cannot_draw_is_refused_with_its_place(self):
        cases = [("xp_texts_it.tsv", "value", 840, "Più profondo", "it", "ù"),
                 ("xp_texts_fr.tsv", "class", 64, "Zone portuaire; quais", "fr", ";"),
                 ("xp_texts_es.tsv", "attr", 72, "Color & tono", "es", "&"),
                 ("xp_texts_de.tsv", "value", 803, "rot \u2013 hell", "de", "\u2013")]
        for name, kind, key, text, code, bad in cases:
            self.setUp()
            line = self.translate(name, kind, key, text)
            p, out = self.run_gen()
            self.assertEqual(p.returncode, 1, name)
            self.assertIn("%s:%d: %s %d: %s: the fonts cannot draw %s" % (name, line, kind, key, code, bad), p.stderr)
            self.assertFalse(os.path.exists(out))

    def test_an_empty_missing_repeated_or_stale_entry_is_refused(self):
        line = self.translate("xp_texts_fr.tsv", "attr", 72, "")
        p, _ = self.run_gen()
        self.assertIn("xp_texts_fr.tsv:%d: attr 72: empty translation" % line, p.stderr)

        self.setUp()
        line = self.translate("xp_texts_de.tsv", "class", 14, " Lateraltonne")
        p, _ = self.run_gen()
        self.assertIn("xp_texts_de.tsv:%d: class 14: empty translation, or blanks round it" % line, p.stderr)

        self.setUp()
        self.edit("xp_texts_es.tsv", "value\t1212\t", lambda line: "# " + line)
        p, _ = self.run_gen()
        self.assertIn("xp_texts_es.tsv: no translation of value 1212 ('Rock')", p.stderr)

        self.setUp()
        line = self.edit("xp_texts_it.tsv", "class\t14\t", lambda line: line + "\nclass\t14\tLateral buoy\tBoa")
        p, _ = self.run_gen()
        self.assertIn("xp_texts_it.tsv:%d: repeated class 14" % (line + 1), p.stderr)

        # An English text changed at its source: its translations are out of date.
        self.setUp()
        self.edit("s57_texts.tsv", "1212\t", lambda line: "1212\tRocky ground")
        p, _ = self.run_gen()
        self.assertEqual(p.returncode, 1)
        self.assertRegex(p.stderr, r"xp_texts_fr.tsv:\d+: value 1212 translates 'Rock', the English text is "
                                   r"'Rocky ground'")

    def test_the_english_names_must_all_be_there(self):
        self.edit("xp_texts.tsv", "class\t159\t", lambda line: "# " + line)
        p, _ = self.run_gen()
        self.assertEqual(p.returncode, 1)
        self.assertIn("xp_texts.tsv: missing class 159", p.stderr)


if __name__ == "__main__":
    unittest.main()
