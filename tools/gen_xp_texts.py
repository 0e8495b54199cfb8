#!/usr/bin/env python3
"""Turns the object-text library's texts (tools/xp_texts*.tsv, with the English value
texts of tools/s57_texts.tsv) into its per-language tables.

XP_TEXTS.tsv holds the English library texts, object-class names and attribute names;
each language file every one of them and every value text, with the English it
translates. Fails (exit 1), naming file and line, on a malformed or repeated row, an
English text that is not its source's, a missing or empty translation, or a character
the unit's fonts cannot draw in that language: the texts are stored as 8-bit codes of
the language's device set, so a character must be in that set with the code it has in
ISO 8859-1 (tables of src/core/u_unicode.cpp). A bad edit stops the build.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_lang_texts  # noqa: E402
import tool_args  # noqa: E402
from gen_s57_tables import N_TEXT, c_str, read_texts, rows  # noqa: E402

FIRST_VALUE, LAST_VALUE = 3, 2855
SYS_KEYS = [1, 2, 3, 1408]       # error text, "Data not available", "Unknown", the rock text
CLASS_KEYS = list(range(0, 160)) + list(range(200, 217))
ATTR_NAMES = 228                 # codes 0..227; 0 and 227 have no name
ATTR_KEYS = list(range(1, 227))
LANGUAGES = ["fr", "es", "de", "it"]  # slots 1..4 after English


class Fault(Exception):
    pass


def read_english(path):
    found = {}
    for n, p in rows(path):
        if len(p) != 3 or p[0] not in ('sys', 'class', 'attr') or not p[1].isdigit():
            raise Fault('%s:%d: want kind (sys, class, attr), key and English text' % (path, n))
        key = (p[0], int(p[1]))
        if key in found:
            raise Fault('%s:%d: repeated %s %s' % (path, n, p[0], p[1]))
        if not p[2].strip():
            raise Fault('%s:%d: empty text' % (path, n))
        found[key] = p[2]
    keys = [('sys', k) for k in SYS_KEYS] + [('class', k) for k in CLASS_KEYS] + [('attr', k) for k in ATTR_KEYS]
    missing = [k for k in keys if k not in found]
    extra = [k for k in found if k not in keys]
    if missing or extra:
        raise Fault('%s: %s' % (path, ('missing %s %d' % missing[0]) if missing else ('no such %s %d' % extra[0])))
    return found


def read_language(path, code, english, charset):
    """The translations of one language file, by key; every key of english must have one."""
    fontset = gen_lang_texts.FONT_SET[gen_lang_texts.CODES.index(code)]
    drawable = {ch for ch, dev in charset[fontset].items() if ch == dev and ch < 0x100}
    found = {}
    for n, p in rows(path):
        where = '%s:%d' % (path, n)
        if len(p) != 4 or not p[1].isdigit():
            raise Fault('%s: want kind, key, English text and translation' % where)
        key = (p[0], int(p[1]))
        if key not in english:
            raise Fault('%s: no such text: %s %s' % (where, p[0], p[1]))
        if key in found:
            raise Fault('%s: repeated %s %s' % (where, p[0], p[1]))
        if p[2] != english[key]:
            raise Fault('%s: %s %s translates %r, the English text is %r' % (where, p[0], p[1], p[2], english[key]))
        text = p[3]
        if not text.strip() or text != text.strip():
            raise Fault('%s: %s %s: empty translation, or blanks round it' % (where, p[0], p[1]))
        bad = []
        for ch in text:
            if ord(ch) not in drawable and ch not in bad:
                bad.append(ch)
        if bad:
            raise Fault('%s: %s %s: %s: the fonts cannot draw %s' % (where, p[0], p[1], code, ' '.join(bad)))
        found[key] = text
    missing = [k for k in english if k not in found]
    if missing:
        raise Fault('%s: no translation of %s %d (%r) and %d more' % (path, missing[0][0], missing[0][1],
                                                                     english[missing[0]], len(missing) - 1))
    return found


def tables(lang, texts, values):
    """The C++ of one language's tables; values None for English (the engine's own table)."""
    def table(kind, name, size, body):
        # Unsized, and checked against the header's size: a table never ends in null entries.
        return (['const %s %s_%s[] = {' % (kind, name, lang)] + body + ['};'] +
                ['static_assert(sizeof %s_%s / sizeof %s_%s[0] == %s);' % (name, lang, name, lang, size)])
    o = table('XP_TEXT_ROW', 'kLibrary', 'XP_LIBRARY_TEXTS',
              ['    {%d, %s},' % (k, c_str(texts[('sys', k)])) for k in SYS_KEYS])
    o += table('XP_TEXT_ROW', 'kClasses', 'XP_CLASS_NAMES',
               ['    {%d, %s},' % (k, c_str(texts[('class', k)])) for k in CLASS_KEYS])
    o += table('char* const', 'kAttributes', 'XP_ATTRIBUTE_NAMES + 1', ['    "", // unused: 1-based'] +
               ['    %s, // %d' % (c_str(texts.get(('attr', c), '')), c) for c in range(ATTR_NAMES)])
    if values is not None:
        o += table('char* const', 'kValues', 'CH2_ENGLISH_TEXTS', ['    %s,' % c_str(values[i]) for i in range(N_TEXT)])
    return o


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog='exit status: 0 written or unchanged, 1 an input unreadable or refused (named) '
                                        'or OUT.cpp not written, 2 usage')
    names = ('S57_TEXTS.tsv', 'XP_TEXTS.tsv', 'FR.tsv', 'ES.tsv', 'DE.tsv', 'IT.tsv', 'OUT.cpp')
    for name in names:
        ap.add_argument(name)
    a = vars(ap.parse_args(argv))
    s57_path, en_path = a[names[0]], a[names[1]]
    lang_paths, out_path = [a[n] for n in names[2:6]], a[names[6]]
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    try:
        charset = gen_lang_texts.load_charset(root)
        values = read_texts(s57_path)
        english = read_english(en_path)
        required = dict(english)
        for i in range(FIRST_VALUE, LAST_VALUE + 1):
            if values[i] != 'Reserved':
                required[('value', i)] = values[i]
        langs = [read_language(p, code, required, charset) for p, code in zip(lang_paths, LANGUAGES)]
    except (Fault, gen_lang_texts.Fault) as e:
        sys.exit('gen_xp_texts: %s' % e)
    except OSError as e:
        sys.exit('gen_xp_texts: %s' % e)

    o = ['// Generated by tools/gen_xp_texts.py from tools/xp_texts*.tsv and tools/s57_texts.tsv; do not edit.',
         '#include "chartengine/xp_systext.h"', '', '#include "chartengine/ch2_s57.h"', '', 'namespace {', '']
    o += tables('en', english, None)
    for code, found in zip(LANGUAGES, langs):
        # Value texts a language has no translation for (fixed positions, spare room)
        # keep the English text, so every index reads a text.
        own = [found.get(('value', i), values[i]) for i in range(N_TEXT)]
        o += [''] + tables(code, found, own)
    o += ['', '} // namespace', '', 'const XP_LANGUAGE_SOURCE xp_LanguageSources[XP_LANGUAGE_SOURCES] = {']
    o.append('    {kLibrary_en, kClasses_en, kAttributes_en, cglSystemTextResourcesEnglish},')
    for code in LANGUAGES:
        o.append('    {kLibrary_%s, kClasses_%s, kAttributes_%s, kValues_%s},' % (code, code, code, code))
    o.append('};')
    text = '\n'.join(o) + '\n'

    def write():
        old = open(out_path, encoding='latin-1').read() if os.path.isfile(out_path) else None
        if old != text:
            with tool_args.replacing(out_path, encoding='latin-1') as f:
                f.write(text)
    return tool_args.run(ap, write, out_path)


if __name__ == '__main__':
    sys.exit(main())
