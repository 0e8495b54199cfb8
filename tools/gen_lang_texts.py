#!/usr/bin/env python3
"""Generate the language-string objects from src/core/lang/texts.tsv.

Each line: Name <TAB> English text [<TAB> key=text]...
  key: a language code (en da nl fi fr de el hu it no pl pt es sv cs hr ru bg
       et lv lt tr ja ko zhs zht enu) sets that slot; "all" sets every slot,
       "wide" the five Unicode slots; "set=1|2" encodes all 8-bit slots in
       that variant of the device set; "wide8=1" puts wide text in the 8-bit
       slots too; "raw=1" stores the 8-bit slots as plain ASCII bytes
       (engineering names whose characters the device set lacks).
Slots no key sets hold the English text. 8-bit slots are encoded in the
device set of their language (table in src/core/u_unicode.cpp); wide slots
as 16-bit big-endian units ended by a 16-bit zero. Equal texts share one
string. Output: src/core/u_lang_texts.h and src/core/u_lang_texts.cpp.

Usage: gen_lang_texts.py [--check] [repo root]
"""
import os
import re
import sys

CODES = ["en", "da", "nl", "fi", "fr", "de", "el", "hu", "it", "no", "pl", "pt", "es", "sv", "cs",
         "hr", "ru", "bg", "et", "lv", "lt", "tr", "ja", "ko", "zhs", "zht", "enu"]
FONT_SET = [1] * 15 + [2, 2, 2] + [1, 1, 1, 1] + [3, 4, 4, 4, 4]
WIDE_FIRST = 22
# Language-name objects that come last, after the rest in English order.
LAST = ["Greek", "Bulgarian", "Russian", "Chinese", "Korean", "Japanese", "Simplified_Chinese",
        "Traditional_Chinese"]


def load_charset(root):
    src = open(os.path.join(root, "src/core/u_unicode.cpp"), encoding="utf-8").read()
    rows = re.findall(r"\{0x([0-9A-Fa-f]{4}), 0x([0-9A-Fa-f]{2}), 0x([0-9A-Fa-f]{2})\}", src)
    if len(rows) != 321:
        sys.exit("gen_lang_texts: expected 321 rows in Unicode_Table_Hex, found %d" % len(rows))
    maps = {1: {}, 2: {}}
    for cp, a, b in rows:
        cp, a, b = int(cp, 16), int(a, 16), int(b, 16)
        if a and cp not in maps[1]:
            maps[1][cp] = a
        if b and cp not in maps[2]:
            maps[2][cp] = b
    return maps


def encode8(text, fontset, charset, where):
    out = bytearray()
    for ch in text:
        code = charset[fontset].get(ord(ch))
        if code is None:
            sys.exit("gen_lang_texts: %s: %r is not in device set %d" % (where, ch, fontset))
        out.append(code)
    return bytes(out) + b"\0"


def encode_wide(text, where):
    out = bytearray()
    for ch in text:
        if ord(ch) > 0xFFFF or ord(ch) == 0:
            sys.exit("gen_lang_texts: %s: %r cannot be a wide unit" % (where, ch))
        out += ord(ch).to_bytes(2, "big")
    return bytes(out) + b"\0\0"


def parse(root, charset):
    objects = {}
    path = os.path.join(root, "src/core/lang/texts.tsv")
    for lineno, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        name, english = fields[0], fields[1] if len(fields) > 1 else ""
        where = "texts.tsv:%d %s" % (lineno, name)
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name) or name in objects:
            sys.exit("gen_lang_texts: %s: bad or repeated name" % where)
        slots = [english] * 27
        opts = {}
        pairs = []
        for f in fields[2:]:
            if "=" not in f:
                sys.exit("gen_lang_texts: %s: field %r has no '='" % (where, f))
            k, v = f.split("=", 1)
            if k in ("set", "wide8", "raw"):
                opts[k] = v
            elif k in ("all", "wide") or k in CODES:
                pairs.append((k, v))
            else:
                sys.exit("gen_lang_texts: %s: unknown key %r" % (where, k))
        for rank in ("all", "wide", "one"):
            for k, v in pairs:
                if rank == "all" and k == "all":
                    slots = [v] * 27
                elif rank == "wide" and k == "wide":
                    slots[WIDE_FIRST:] = [v] * 5
                elif rank == "one" and k in CODES:
                    slots[CODES.index(k)] = v
        data = []
        for i, text in enumerate(slots):
            w = "%s[%s]" % (where, CODES[i])
            if i >= WIDE_FIRST or opts.get("wide8") == "1":
                data.append(encode_wide(text, w))
            elif opts.get("raw") == "1":
                if any(ord(ch) >= 0x80 for ch in text):
                    sys.exit("gen_lang_texts: %s: raw text must be ASCII" % w)
                data.append(text.encode("ascii") + b"\0")
            else:
                data.append(encode8(text, int(opts.get("set", FONT_SET[i])), charset, w))
        objects[name] = (english, data)
    return objects


def c_literal(b):
    out = []
    for c in b[:-1]:  # the literal's own NUL ends it
        if 0x20 <= c < 0x7F and chr(c) not in '"\\?':
            out.append(chr(c))
        else:
            out.append("\\%03o" % c)
    return '"' + "".join(out) + '"'


def generate(root):
    charset = load_charset(root)
    objects = parse(root, charset)
    last = [n for n in LAST if n in objects]
    order = sorted((n for n in objects if n not in last), key=lambda n: (objects[n][0].encode("utf-8"), n)) + last
    pool = {}
    for n in order:
        for b in objects[n][1]:
            pool.setdefault(b, "s_t%d" % len(pool))
    head = "// Generated by tools/gen_lang_texts.py from src/core/lang/texts.tsv; do not edit.\n"
    h = [head, "#pragma once\n", '#include "core/u_language.h"\n\n']
    h += ["extern const ARRAY_OF_STRING_PTRS %s;\n" % n for n in order]
    h.append("\n// Every object above, for checks over the whole table.\n")
    h.append("extern const ARRAY_OF_STRING_PTRS* const g_apLanguageObjects[];\n")
    h.append("extern const U32 g_u32LanguageObjectCount;\n")
    c = [head, '#include "core/u_lang_texts.h"\n\n', "namespace {\n\n"]
    for b, sym in pool.items():
        c.append("const char %s[] = %s;\n" % (sym, c_literal(b)))
    c.append("\n} // namespace\n\n")
    for n in order:
        c.append("const ARRAY_OF_STRING_PTRS %s = {%s};\n" % (n, ", ".join(pool[b] for b in objects[n][1])))
    c.append("\nconst ARRAY_OF_STRING_PTRS* const g_apLanguageObjects[] = {\n")
    c += ["    &%s,\n" % n for n in order]
    c.append("};\n\nconst U32 g_u32LanguageObjectCount = %d;\n" % len(order))
    return "".join(h), "".join(c)


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    h, c = generate(root)
    stale = False
    for rel, text in (("src/core/u_lang_texts.h", h), ("src/core/u_lang_texts.cpp", c)):
        path = os.path.join(root, rel)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old != text:
            stale = True
            if not check:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
    if check and stale:
        sys.exit("gen_lang_texts: generated files are out of date")


if __name__ == "__main__":
    main()
