#!/usr/bin/env python3
"""Generate the language-string objects from src/core/lang/texts.tsv and the
translators' files src/core/lang/<code>.po.

texts.tsv, one line an object: Name <TAB> English text [<TAB> key=text]...
  key: a language code (en da nl fi fr de el hu it no pl pt es sv cs hr ru bg
       et lv lt tr ja ko zhs zht enu) sets that slot; "all" sets every slot,
       "wide" the five Unicode slots; "set=1|2" encodes all 8-bit slots in
       that variant of the device set; "wide8=1" puts wide text in the 8-bit
       slots too; "raw=1" stores the English 8-bit slots as plain ASCII bytes
       (engineering names whose characters the device set lacks).
Objects whose English text begins with "/" (engineering texts) and those with
an "all=" key (language names) are not translated; every other object is an
entry of the template src/core/lang/texts.pot, its name the entry's context.
A PO file's translation fills that language's slot, unless texts.tsv sets the
slot itself: then the PO may only repeat that text. A slot nobody fills holds
the English text; English-Unicode is English widened.

8-bit slots are encoded in the device set of their language (table in
src/core/u_unicode.cpp); wide slots as 16-bit big-endian units ended by a
16-bit zero. Equal texts share one string.

A PO file that cannot be read (unterminated string, bad escape, duplicate
context...) and a translation the unit cannot show as written (value slots
"#", "{#}", "#.###" not kept in number, a named slot such as "{title}" not
kept, a character missing from the device set, one that is no 16-bit unit)
are errors: the generator names file, line, language and object and fails. An empty or missing translation, or one made
for an English text since changed, shows English and is only listed.

Usage:
  gen_lang_texts.py            writes src/core/u_lang_texts.h and src/core/lang/texts.pot
  gen_lang_texts.py --check    fails when those two are out of date
  gen_lang_texts.py --source OUT.cpp [--names OUT.cpp]
                               (the build) writes the objects, and a table of
                               their names for the tools, from texts.tsv and
                               the PO files; fails on an error
  gen_lang_texts.py --report   lists every error and untranslated entry of
                               every PO file; fails on an error
  --texts FILE, --po-dir DIR   read another table or folder of PO files (tests)
  --root DIR                   the source tree (default the one this file is in)
"""
import argparse
import glob
import os
import re
import sys

import tool_args

CODES = ["en", "da", "nl", "fi", "fr", "de", "el", "hu", "it", "no", "pl", "pt", "es", "sv", "cs",
         "hr", "ru", "bg", "et", "lv", "lt", "tr", "ja", "ko", "zhs", "zht", "enu"]
FONT_SET = [1] * 15 + [2, 2, 2] + [1, 1, 1, 1] + [3, 4, 4, 4, 4]
WIDE_FIRST = 22
# The languages a translator's file can fill: all but English and English-Unicode.
TRANSLATED = CODES[1:-1]
# Language-name objects that come last, after the rest in English order.
LAST = ["Greek", "Bulgarian", "Russian", "Chinese", "Korean", "Japanese", "Simplified_Chinese",
        "Traditional_Chinese"]
HEADER = "src/core/u_lang_texts.h"
TEMPLATE = "src/core/lang/texts.pot"


class Fault(Exception):
    """A fault in an input file; the message names file and line."""


def load_charset(root):
    src = open(os.path.join(root, "src/core/u_unicode.cpp"), encoding="utf-8").read()
    rows = re.findall(r"\{0x([0-9A-Fa-f]{4}), 0x([0-9A-Fa-f]{2}), 0x([0-9A-Fa-f]{2})\}", src)
    if len(rows) != 321:
        raise Fault("src/core/u_unicode.cpp: expected 321 rows in Unicode_Table_Hex, found %d" % len(rows))
    maps = {1: {}, 2: {}}
    for cp, a, b in rows:
        cp, a, b = int(cp, 16), int(a, 16), int(b, 16)
        if a and cp not in maps[1]:
            maps[1][cp] = a
        if b and cp not in maps[2]:
            maps[2][cp] = b
    return maps


def missing8(text, fontset, charset):
    """The characters of text that device set fontset lacks, in order, once each."""
    out = []
    for ch in text:
        if ord(ch) not in charset[fontset] and ch not in out:
            out.append(ch)
    return out


def encode8(text, fontset, charset):
    return bytes(charset[fontset][ord(ch)] for ch in text) + b"\0"


def bad_wide(text):
    return [ch for ch in text if ord(ch) > 0xFFFF or ord(ch) == 0]


def encode_wide(text):
    out = bytearray()
    for ch in text:
        out += ord(ch).to_bytes(2, "big")
    return bytes(out) + b"\0\0"


def value_slots(text):
    """The value slots of a text ("#", "##", "#.###", "{#}", "{title}"), sorted: their order may change."""
    return sorted(re.findall(r"\{#\}|\{[A-Za-z]+\}|#(?:[#.]*#)?", text))


def read_table(path):
    """texts.tsv as rows: name, English, its line, the slots it sets, its options."""
    rows, seen = [], set()
    rel = os.path.basename(path)
    with tool_args.reading(path, encoding="utf-8") as f:
        lines = f.readlines()
    for lineno, line in enumerate(lines, 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        name, english = fields[0], fields[1] if len(fields) > 1 else ""
        where = "%s:%d: %s" % (rel, lineno, name)
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name) or name in seen:
            raise Fault("%s: bad or repeated name" % where)
        seen.add(name)
        slots = [english] * 27
        fixed = set()  # slots texts.tsv sets for itself
        opts, pairs = {}, []
        for f in fields[2:]:
            if "=" not in f:
                raise Fault("%s: field %r has no '='" % (where, f))
            k, v = f.split("=", 1)
            if k in ("set", "wide8", "raw"):
                opts[k] = v
            elif k in ("all", "wide") or k in CODES:
                pairs.append((k, v))
            else:
                raise Fault("%s: unknown key %r" % (where, k))
        for rank in ("all", "wide", "one"):
            for k, v in pairs:
                if rank == "all" and k == "all":
                    slots = [v] * 27
                    fixed.update(range(27))
                elif rank == "wide" and k == "wide":
                    slots[WIDE_FIRST:] = [v] * 5
                    fixed.update(range(WIDE_FIRST, 27))
                elif rank == "one" and k in CODES:
                    slots[CODES.index(k)] = v
                    fixed.add(CODES.index(k))
        template = not english.startswith("/") and not any(k == "all" for k, _ in pairs)
        rows.append({"name": name, "english": english, "line": lineno, "slots": slots, "fixed": fixed,
                     "opts": opts, "template": template, "where": where})
    return rows


def unquote(s, where):
    """The text of one PO string literal (with its quotes)."""
    if not s.startswith('"'):
        raise Fault("%s: a string must begin with a quote" % where)
    out, i = [], 1
    while True:
        if i >= len(s):
            raise Fault("%s: unterminated string" % where)
        c = s[i]
        if c == '"':
            break
        if c == "\\":
            if i + 1 >= len(s):
                raise Fault("%s: unterminated string" % where)
            e = s[i + 1]
            m = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(e)
            if m is None:
                raise Fault("%s: bad escape \\%s" % (where, e))
            out.append(m)
            i += 2
            continue
        out.append(c)
        i += 1
    if s[i + 1:].strip():
        raise Fault("%s: text after the closing quote" % where)
    return "".join(out)


def read_po(path):
    """A PO file's entries as dicts of msgctxt, msgid, msgstr and line, in file order."""
    entries, cur, key = [], None, None
    contexts = {}
    name = os.path.relpath(path) if not os.path.isabs(path) else path

    def close():
        if cur is None:
            return
        where = "%s:%d" % (name, cur["line"])
        if "msgid" not in cur or "msgstr" not in cur:
            raise Fault("%s: entry without %s" % (where, "msgid" if "msgid" not in cur else "msgstr"))
        if "msgctxt" not in cur:
            if cur["msgid"] != "":
                raise Fault("%s: entry without msgctxt (the object's name)" % where)
            return  # the file's header
        if cur["msgctxt"] in contexts:
            raise Fault("%s: duplicate context %s (first at line %d)" % (where, cur["msgctxt"],
                                                                        contexts[cur["msgctxt"]]))
        contexts[cur["msgctxt"]] = cur["line"]
        entries.append(cur)

    with tool_args.reading(path, "rb") as f:
        raw_lines = f.read().split(b"\n")
    for n, raw in enumerate(raw_lines, 1):
        where = "%s:%d" % (name, n)
        try:
            line = raw.decode("utf-8").rstrip("\r").strip()
        except UnicodeDecodeError:
            raise Fault("%s: not UTF-8" % where)
        if not line:
            close()
            cur, key = None, None
            continue
        if line.startswith("#"):
            continue
        m = re.match(r"(msgctxt|msgid|msgstr)\s+(.*)$", line)
        if m:
            kw = m.group(1)
            if cur is not None and (kw == "msgctxt" or (kw == "msgid" and "msgid" in cur)):
                close()
                cur = None
            if cur is None:
                cur = {"line": n}
            if kw in cur:
                raise Fault("%s: second %s in one entry" % (where, kw))
            order = ["msgctxt", "msgid", "msgstr"]
            if any(k in cur for k in order[order.index(kw) + 1:]):
                raise Fault("%s: %s out of order" % (where, kw))
            cur[kw] = unquote(m.group(2), where)
            key = kw
            continue
        if line.startswith('"'):
            if key is None:
                raise Fault("%s: a string with no keyword before it" % where)
            cur[key] += unquote(line, where)
            continue
        raise Fault("%s: cannot read this line (plural forms and other keywords are not used)" % where)
    close()
    return entries


def po_files(po_dir):
    """The translators' files present, by language code."""
    # A folder that is not there would pass for one without translations.
    if not os.path.isdir(po_dir):
        raise Fault("no folder of PO files %s" % po_dir)
    out = {}
    for path in sorted(glob.glob(os.path.join(po_dir, "*.po"))):
        code = os.path.basename(path)[:-3]
        if code not in TRANSLATED:
            raise Fault("%s: no language has the code %r" % (path, code))
        out[code] = path
    return out


def merge(rows, po_dir, charset):
    """Fills the rows' slots from the PO files. Returns the findings: (level, code, object, message)."""
    by_name = {r["name"]: r for r in rows}
    findings = []
    for code, path in po_files(po_dir).items():
        slot = CODES.index(code)
        rel = os.path.relpath(path) if not os.path.isabs(po_dir) else path
        done = set()
        for e in read_po(path):
            ctx, where = e["msgctxt"], "%s:%d" % (rel, e["line"])
            row = by_name.get(ctx)
            text = e["msgstr"]
            if row is None or not row["template"]:
                findings.append(("warning", code, ctx, "%s: not an object of the template; left out" % where))
                continue
            done.add(ctx)
            if e["msgid"] != row["english"]:
                findings.append(("untranslated", code, ctx, "%s: made for the English %r, now %r; shows English"
                                 % (where, e["msgid"], row["english"])))
                continue
            if text == "":
                if slot not in row["fixed"]:
                    findings.append(("untranslated", code, ctx, "%s: no translation; shows English %r"
                                     % (where, row["english"])))
                continue
            if slot in row["fixed"]:
                if text != row["slots"][slot]:
                    findings.append(("error", code, ctx, "%s: %r, but texts.tsv line %d sets this slot to %r"
                                     % (where, text, row["line"], row["slots"][slot])))
                continue
            if value_slots(text) != value_slots(row["english"]):
                findings.append(("error", code, ctx, "%s: %r has the value slots %s, the English %r has %s"
                                 % (where, text, value_slots(text), row["english"], value_slots(row["english"]))))
                continue
            if slot < WIDE_FIRST:
                fs = int(row["opts"].get("set", FONT_SET[slot]))
                lack = missing8(text, fs, charset)
                if lack:
                    findings.append(("error", code, ctx, "%s: %r: device set %d has no %s"
                                     % (where, text, fs, " ".join("%r (U+%04X)" % (c, ord(c)) for c in lack))))
                    continue
            else:
                bad = bad_wide(text)
                if bad:
                    findings.append(("error", code, ctx, "%s: %r: %s cannot be a 16-bit unit"
                                     % (where, text, " ".join("U+%04X" % ord(c) for c in bad))))
                    continue
            row["slots"][slot] = text
            row["translated"] = row.get("translated", set()) | {slot}
        for r in rows:
            if r["template"] and r["name"] not in done and slot not in r["fixed"]:
                findings.append(("untranslated", code, r["name"], "%s: no entry; shows English %r"
                                 % (rel, r["english"])))
    return findings


def encode_rows(rows, charset):
    objects = {}
    for r in rows:
        data = []
        translated = r.get("translated", set())
        for i, text in enumerate(r["slots"]):
            w = "%s [%s]" % (r["where"], CODES[i])
            if i >= WIDE_FIRST or r["opts"].get("wide8") == "1":
                if bad_wide(text):
                    raise Fault("%s: %r cannot be a wide unit" % (w, bad_wide(text)[0]))
                data.append(encode_wide(text))
            elif r["opts"].get("raw") == "1" and i not in translated:
                if any(ord(ch) >= 0x80 for ch in text):
                    raise Fault("%s: raw text must be ASCII" % w)
                data.append(text.encode("ascii") + b"\0")
            else:
                fs = int(r["opts"].get("set", FONT_SET[i]))
                lack = missing8(text, fs, charset)
                if lack:
                    raise Fault("%s: %r is not in device set %d" % (w, lack[0], fs))
                data.append(encode8(text, fs, charset))
        objects[r["name"]] = (r["english"], data)
    return objects


def c_literal(b):
    out = []
    for c in b[:-1]:  # the literal's own NUL ends it
        if 0x20 <= c < 0x7F and chr(c) not in '"\\?':
            out.append(chr(c))
        else:
            out.append("\\%03o" % c)
    return '"' + "".join(out) + '"'


def order_of(rows):
    names = {r["name"]: r["english"] for r in rows}
    last = [n for n in LAST if n in names]
    return sorted((n for n in names if n not in last), key=lambda n: (names[n].encode("utf-8"), n)) + last


HEAD = "// Generated by tools/gen_lang_texts.py from src/core/lang/texts.tsv%s; do not edit.\n"


def header_text(rows):
    h = [HEAD % "", "#pragma once\n", '#include "core/u_language.h"\n\n']
    h += ["extern const ARRAY_OF_STRING_PTRS %s;\n" % n for n in order_of(rows)]
    h.append("\n// Every object above, for checks over the whole table.\n")
    h.append("extern const ARRAY_OF_STRING_PTRS* const g_apLanguageObjects[];\n")
    h.append("extern const U32 g_u32LanguageObjectCount;\n")
    return "".join(h)


def source_text(rows, charset):
    objects = encode_rows(rows, charset)
    order = order_of(rows)
    pool = {}
    for n in order:
        for b in objects[n][1]:
            pool.setdefault(b, "s_t%d" % len(pool))
    c = [HEAD % " and the PO files", '#include "core/u_lang_texts.h"\n\n', "namespace {\n\n"]
    for b, sym in pool.items():
        c.append("const char %s[] = %s;\n" % (sym, c_literal(b)))
    c.append("\n} // namespace\n\n")
    for n in order:
        c.append("const ARRAY_OF_STRING_PTRS %s = {%s};\n" % (n, ", ".join(pool[b] for b in objects[n][1])))
    c.append("\nconst ARRAY_OF_STRING_PTRS* const g_apLanguageObjects[] = {\n")
    c += ["    &%s,\n" % n for n in order]
    c.append("};\n\nconst U32 g_u32LanguageObjectCount = %d;\n" % len(order))
    return "".join(c)


def names_text(rows):
    # Kept out of the program: only the tools that name objects link it.
    c = [HEAD % "", "#include \"core/u_lang_texts.h\"\n\n",
         "// The name of each object of g_apLanguageObjects, in its order.\n",
         "extern const char* const g_apcLanguageObjectNames[];\n",
         "const char* const g_apcLanguageObjectNames[] = {\n"]
    c += ['    "%s",\n' % n for n in order_of(rows)]
    c.append("};\n")
    return "".join(c)


def po_quote(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t") + '"'


def template_text(rows):
    out = ["# Texts of the unit: the template of the translators' files, generated by",
           "# tools/gen_lang_texts.py from texts.tsv; each entry's context is the object's name.",
           'msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"', ""]
    for r in rows:
        if r["template"]:
            out += ["msgctxt " + po_quote(r["name"]), "msgid " + po_quote(r["english"]), 'msgstr ""', ""]
    return "\n".join(out)


def write_if_changed(path, text):
    old = open(path, encoding="utf-8").read() if os.path.isfile(path) else None
    if old != text:
        with tool_args.replacing(path, folders=True, encoding="utf-8") as f:
            f.write(text)
    return old != text


def report(findings, out):
    errors = [f for f in findings if f[0] == "error"]
    for level in ("error", "warning", "untranslated"):
        for lv, code, obj, msg in findings:
            if lv == level:
                out.write("%s %s %s: %s\n" % (level.upper(), code, obj, msg))
    counts = {}
    for lv, code, _, _ in findings:
        counts.setdefault(code, {}).setdefault(lv, 0)
        counts[code][lv] += 1
    for code in sorted(counts):
        c = counts[code]
        out.write("%s: %d errors, %d untranslated, %d warnings\n" % (code, c.get("error", 0), c.get("untranslated", 0),
                                                                     c.get("warning", 0)))
    return errors


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog=tool_args.epilog("0 written or up to date, 1 an error (named) or out of "
                                                         "date, 2 usage"))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--report", action="store_true")
    for name, what in (("--source", "OUT.cpp"), ("--names", "OUT.cpp"), ("--texts", "FILE"), ("--po-dir", "DIR"),
                       ("--root", "DIR")):
        ap.add_argument(name, metavar=what)
    a = ap.parse_args(argv)
    if a.names and not a.source:
        ap.error("--names needs --source")
    opts = {"--" + k.replace("_", "-"): v for k, v in vars(a).items() if isinstance(v, str)}
    flags = {"--" + k for k in ("check", "report") if getattr(a, k)}
    root = opts.get("--root", os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    texts = opts.get("--texts", os.path.join(root, "src/core/lang/texts.tsv"))
    po_dir = opts.get("--po-dir", os.path.dirname(texts))

    def work():
        try:
            charset = load_charset(root)
            rows = read_table(texts)
            committed = ((os.path.join(root, HEADER), header_text(rows)),
                         (os.path.join(root, TEMPLATE), template_text(rows)))
            if "--source" not in opts and "--report" not in flags:
                stale = [p for p, t in committed
                         if (open(p, encoding="utf-8").read() if os.path.exists(p) else None) != t]
                if "--check" in flags:
                    if stale:
                        sys.exit("gen_lang_texts: out of date, run tools/gen_lang_texts.py: %s" % " ".join(stale))
                    return
                for p, t in committed:
                    write_if_changed(p, t)
                return
            findings = merge(rows, po_dir, charset)
            if "--report" in flags:
                if report(findings, sys.stdout):
                    sys.exit(1)
                return
            errors = [f for f in findings if f[0] == "error"]
            if errors:
                report(errors, sys.stderr)
                sys.exit("gen_lang_texts: %d errors in the PO files" % len(errors))
            if "--texts" not in opts:
                stale = [p for p, t in committed
                         if (open(p, encoding="utf-8").read() if os.path.exists(p) else None) != t]
                if stale:
                    sys.exit("gen_lang_texts: texts.tsv changed: run tools/gen_lang_texts.py to rewrite %s"
                             % " and ".join(os.path.relpath(p, root) for p in stale))
            write_if_changed(opts["--source"], source_text(rows, charset))
            if "--names" in opts:
                write_if_changed(opts["--names"], names_text(rows))
        except Fault as e:
            sys.exit("gen_lang_texts: %s" % e)
    return tool_args.run(ap, work, os.path.join(root, HEADER), os.path.join(root, TEMPLATE), opts.get("--source"),
                         opts.get("--names"))


if __name__ == "__main__":
    sys.exit(main())
