#!/usr/bin/env python3
"""The language-text generator reads the translators' PO files into the objects'
slots, shows English where a translation is missing, and refuses a broken file
or a translation the unit cannot show, naming file, line, language and object."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GEN = os.path.join(ROOT, "tools", "gen_lang_texts.py")

TABLE = "\n".join([
    "# A small table",
    "Yes\tYes\tda=Ja",
    "Save\tSave",
    "Shutdown_in_seconds\tShutdown in {#} seconds",
    "Confirm_Choice_Title\t{choice} {title}",
    "Debug_1\t/Debug 1",
    "German\tDeutsch\tall=Deutsch\tset=1",
]) + "\n"

HEAD = 'msgid ""\nmsgstr ""\n"Language: %s\\n"\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'


def entry(ctx, en, tr):
    return 'msgctxt "%s"\nmsgid "%s"\nmsgstr "%s"\n\n' % (ctx, en, tr)


GOOD_DE = HEAD % "de" + entry("Yes", "Yes", "Ja") + entry("Save", "Save", "Speichern") + \
    entry("Shutdown_in_seconds", "Shutdown in {#} seconds", "Abschalten in {#} Sekunden")


def run(po, extra=()):
    """Runs the generator on the small table and the given PO files; returns (process, output, dir)."""
    d = tempfile.mkdtemp(prefix="gen_lang_")
    unittest.addModuleCleanup(shutil.rmtree, d, True)
    with open(os.path.join(d, "texts.tsv"), "w", encoding="utf-8") as f:
        f.write(TABLE)
    for code, text in po.items():
        with open(os.path.join(d, code + ".po"), "w", encoding="utf-8") as f:
            f.write(text)
    out = os.path.join(d, "out.cpp")
    p = subprocess.run([sys.executable, GEN, "--root", ROOT, "--texts", os.path.join(d, "texts.tsv"),
                        "--po-dir", d] + (list(extra) or ["--source", out]), capture_output=True, text=True)
    return p, out, d


def slot_text(cpp, obj, slot):
    """The bytes of one slot of one object in the generated source."""
    with open(cpp, encoding="utf-8") as f:
        src = f.read()
    syms = re.search(r"ARRAY_OF_STRING_PTRS %s = \{([^}]*)\}" % obj, src).group(1).split(", ")
    lit = re.search(r'const char %s\[\] = "(.*)";' % syms[slot], src).group(1)
    return re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), lit).encode("latin-1")


class GoodFiles(unittest.TestCase):
    def test_translation_fills_its_slot_and_the_rest_stays_english(self):
        p, out, _ = run({"de": GOOD_DE})
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(slot_text(out, "Save", 5), b"Speichern")
        self.assertEqual(slot_text(out, "Save", 4), b"Save", "French has no file: English")
        self.assertEqual(slot_text(out, "Save", 26), b"\0S\0a\0v\0e\0", "English-Unicode is English widened")
        self.assertEqual(slot_text(out, "Yes", 1), b"Ja", "texts.tsv's own slot")

    def test_missing_or_empty_translation_shows_english_and_is_listed(self):
        po = HEAD % "fr" + entry("Save", "Save", "")  # Yes and Shutdown_in_seconds have no entry at all
        p, out, _ = run({"fr": po})
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(slot_text(out, "Save", 4), b"Save")
        p, _, _ = run({"fr": po}, ["--report"])
        self.assertEqual(p.returncode, 0, p.stdout)
        listed = {m.group(1) for m in re.finditer(r"^UNTRANSLATED fr (\w+):", p.stdout, re.M)}
        self.assertEqual(listed, {"Save", "Yes", "Shutdown_in_seconds", "Confirm_Choice_Title"})

    def test_translation_of_an_english_text_since_changed_shows_english(self):
        po = HEAD % "de" + entry("Save", "Store", "Speichern")
        p, out, _ = run({"de": po})
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(slot_text(out, "Save", 5), b"Save")

    def test_russian_is_encoded_in_the_second_variant_of_the_device_set(self):
        po = HEAD % "ru" + entry("Save", "Save", "Сохранить")
        p, out, _ = run({"ru": po})
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(len(slot_text(out, "Save", 16)), 9)
        self.assertNotIn(b"?", slot_text(out, "Save", 16))


class BrokenFiles(unittest.TestCase):
    # (what, PO text, line named, words the message holds)
    CASES = [
        ("unterminated string", HEAD % "de" + 'msgctxt "Save"\nmsgid "Save"\nmsgstr "Speichern\n', 8,
         "unterminated string"),
        ("bad escape", HEAD % "de" + 'msgctxt "Save"\nmsgid "Save"\nmsgstr "Spei\\chern"\n', 8, "bad escape \\c"),
        ("duplicate context", GOOD_DE + entry("Save", "Save", "Sichern"), 18, "duplicate context Save"),
        ("no context", HEAD % "de" + 'msgid "Save"\nmsgstr "Speichern"\n', 6, "without msgctxt"),
        ("stray line", HEAD % "de" + 'msgctxt "Save"\nmsgid "Save"\nmsgstr[0] "Speichern"\n', 8, "cannot read"),
        ("quote inside", HEAD % "de" + 'msgctxt "Save"\nmsgid "Save"\nmsgstr "Spei"chern"\n', 8, "after the closing"),
    ]

    def test_each_fault_names_file_and_line(self):
        for what, po, line, words in self.CASES:
            with self.subTest(what):
                p, out, _ = run({"de": po})
                self.assertNotEqual(p.returncode, 0)
                self.assertIn("de.po:%d: " % line, p.stderr)
                self.assertIn(words, p.stderr)
                self.assertFalse(os.path.exists(out))

    def test_unknown_language_code(self):
        p, _, _ = run({"xx": GOOD_DE})
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("xx.po", p.stderr)


class UnshowableTranslations(unittest.TestCase):
    # (what, code, object, English, translation, words the message holds)
    CASES = [
        ("value slot lost", "de", "Shutdown_in_seconds", "Shutdown in {#} seconds", "Abschalten in Sekunden",
         "value slots"),
        ("value slot doubled", "ja", "Shutdown_in_seconds", "Shutdown in {#} seconds", "{#}秒後に{#}", "value slots"),
        ("named slot lost", "de", "Confirm_Choice_Title", "{choice} {title}", "{title} speichern", "value slots"),
        ("named slot renamed", "fr", "Confirm_Choice_Title", "{choice} {title}", "{choix} {title}", "value slots"),
        ("typographic quote in set 1", "de", "Save", "Save", "„Speichern“", "device set 1 has no '„'"),
        ("angle bracket in set 2", "ru", "Save", "Save", "<Сохранить>", "device set 2 has no '<'"),
        ("beyond 16 bits", "ja", "Save", "Save", "保存\U0001F600", "U+1F600"),
        ("differs from texts.tsv's slot", "da", "Yes", "Yes", "Jo", "texts.tsv line 2"),
    ]

    def test_build_fails_and_report_names_language_object_and_text(self):
        for what, code, obj, en, tr, words in self.CASES:
            with self.subTest(what):
                po = HEAD % code + entry(obj, en, tr)
                p, _, _ = run({code: po})
                self.assertNotEqual(p.returncode, 0)
                p, _, _ = run({code: po}, ["--report"])
                self.assertNotEqual(p.returncode, 0)
                line = [x for x in p.stdout.splitlines() if x.startswith("ERROR ")]
                self.assertEqual(len(line), 1, p.stdout)
                self.assertIn("ERROR %s %s: " % (code, obj), line[0])
                self.assertIn("%s.po:6: %r" % (code, tr), line[0])
                self.assertIn(words, line[0])

    def test_value_slots_may_change_order(self):
        for obj, en, tr in [("Shutdown_in_seconds", "Shutdown in {#} seconds", "{#} Sekunden bis zum Abschalten"),
                            ("Confirm_Choice_Title", "{choice} {title}", "{title}: {choice}")]:
            with self.subTest(obj):
                p, _, _ = run({"de": HEAD % "de" + entry(obj, en, tr)})
                self.assertEqual(p.returncode, 0, p.stderr)


class Template(unittest.TestCase):
    def test_template_holds_every_translatable_object_in_table_order(self):
        # The repository's own template is current and leaves out engineering texts and language names.
        p = subprocess.run([sys.executable, GEN, "--check"], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(os.path.join(ROOT, "src/core/lang/texts.pot"), encoding="utf-8") as f:
            pot = f.read()
        ctx = re.findall(r'^msgctxt "(\w+)"', pot, re.M)
        with open(os.path.join(ROOT, "src/core/lang/texts.tsv"), encoding="utf-8") as f:
            rows = [l.split("\t") for l in f if l.strip() and not l.startswith("#")]
        want = [r[0] for r in rows if not r[1].rstrip("\n").startswith("/")
                and not any(f.startswith("all=") for f in r[2:])]
        self.assertEqual(ctx, want)
        self.assertIn("Yes", ctx)
        self.assertNotIn("German", ctx)


if __name__ == "__main__":
    unittest.main()
