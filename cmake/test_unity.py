#!/usr/bin/env python3
"""Batches of test sources compiled as one translation unit each.

Most of a test source's compile is spent on the template and inline code its
headers instantiate, the same in every source of a program; a batch compiles
that code once. A batch must not change what any of its sources means, so a
source joins one only when its shape makes the batch equivalent to compiling
it alone:

  - it uses GoogleTest and every preprocessor line is an #include, all of
    them before its first line of code, so no macro of its own reaches a
    batch-mate and no header reads one of its macros;
  - every project header it includes directly has an include guard (or
    #pragma once), so the batch can include them all first, at global scope,
    and the source's own #include lines become no-ops;
  - at file scope it holds only `using namespace` directives, namespace
    aliases and unnamed namespaces. The batch puts each source inside a
    namespace of its own (tarrow_unity_<n>), so no source sees another's
    names or using-directives; and since every declaration of the source
    sits in its unnamed namespace, each name it looks up is found at the same
    step as when compiled alone: first in its own unnamed namespace, then at
    global scope among the headers' names and those its using-directives
    bring in (those land at global scope in both cases);
  - no `extern`, no `__COUNTER__` or `__BASE_FILE__`: nothing that links
    outside the source or reads where in the translation unit it stands.

A batch holds consecutive sources of a program's list, so tests register,
and static objects start, in the order they did; a source that does not fit
is compiled alone and ends the batch before it. __FILE__ keeps its value
since the batch includes each source by the path the compiler is given.

  test_unity.py plan --dir OUT --name TARGET --batch N --include DIR... SRC...
      writes the batches and prints the sources to compile, one a line;
      --include gives the directories searched after the source's own, in
      the compiler's order (a quoted header found in none of them is one
      the build writes).
  test_unity.py check --dir OUT --stamp FILE
      rewrites each batch of OUT from its sources' current text; a source
      that no longer fits fails the build and touches FILE (read by the
      configure step), so the next build plans again.
"""
import argparse
import functools
import json
import os
import re
import sys

GUARD_RE = re.compile(r'^\s*#\s*ifndef\s+(\w+)\s*\n\s*#\s*define\s+(\w+)')


LEXEME_RE = re.compile(r"""
    //[^\n]*
  | /\*.*?(?:\*/|\Z)
  | (?<![\w])R"(?P<delim>[^()\\\s]{0,16})\(.*?(?:\)(?P=delim)"|\Z)
  | "(?:[^"\\\n]|\\.)*"?
  | (?<![\w'])'(?:[^'\\\n]|\\.)*'?
""", re.S | re.X)


def strip(text):
    """The text with comments, string and character literals blanked (newlines kept)."""
    def blank(m):
        s = m.group(0)
        if s[0] in '"\'R':
            q = s.index('"') if s[0] == 'R' else 0
            return s[:q + 1] + re.sub(r'[^\n]', ' ', s[q + 1:-1]) + s[-1:]
        return re.sub(r'[^\n]', ' ', s)
    return LEXEME_RE.sub(blank, text)


@functools.lru_cache(maxsize=None)
def has_guard(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            text = strip(f.read())
    except OSError:
        return False
    lines = [l for l in text.split('\n') if l.strip()]
    if not lines:
        return False
    if re.match(r'^\s*#\s*pragma\s+once\s*$', lines[0]):
        return True
    m = GUARD_RE.match('\n'.join(lines[:2]))
    return bool(m and m.group(1) == m.group(2) and re.match(r'^\s*#\s*endif\b', lines[-1]))


def resolve(name, quoted, src_dir, include_dirs):
    dirs = ([src_dir] if quoted else []) + include_dirs
    for d in dirs:
        p = os.path.join(d, name)
        if os.path.isfile(p):
            return os.path.normpath(p), d == src_dir and quoted
    return None, False


INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]\s*$')


def examine(path, include_dirs):
    """(includes, reason): the prelude lines the source needs, or why it stays alone."""
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            raw = f.read()
    except OSError as e:
        return None, str(e)
    text = strip(raw)
    src_dir = os.path.dirname(path)
    lines = text.split('\n')
    raw_lines = raw.split('\n')
    includes = []
    code_seen = False
    gtest = False
    for no, line in enumerate(lines):
        s = line.strip()
        if not s:
            continue
        if s.startswith('#'):
            # The stripped line blanks the include's name: read it from the source.
            m = INCLUDE_RE.match(raw_lines[no])
            if not m:
                return None, 'line %d: a preprocessor line other than #include' % (no + 1)
            if code_seen:
                return None, 'line %d: an #include after code' % (no + 1)
            quoted, name = m.group(1) == '"', m.group(2)
            if re.match(r'g(test|mock)/', name):
                gtest = True
            hdr, local = resolve(name, quoted, src_dir, include_dirs)
            if hdr is None:
                # A header the build writes may not be there yet; its
                # generators all start it with #pragma once.
                includes.append('#include %s%s%s' % ('"' if quoted else '<', name, '"' if quoted else '>'))
                continue
            if not hdr.endswith(('.h', '.hpp')) or not has_guard(hdr):
                return None, 'line %d: %s has no include guard' % (no + 1, name)
            includes.append('#include "%s"' % hdr if local else '#include %s%s%s' % (
                '"' if quoted else '<', name, '"' if quoted else '>'))
        else:
            code_seen = True
    if not gtest:
        return None, 'does not use GoogleTest'
    for word in ('extern', '__COUNTER__', '__BASE_FILE__', '__INCLUDE_LEVEL__'):
        if re.search(r'\b%s\b' % word, text):
            return None, 'uses %s' % word
    reason = file_scope(text)
    if reason:
        return None, reason
    return includes, None


TOKEN_RE = re.compile(r'\s*(#[^\n]*|[A-Za-z_]\w*|::|\d[\w.\']*|.)', re.S)


def name_end(toks, j):
    """Where the qualified name from toks[j] ends at its ';', or None for anything else in it."""
    while j < len(toks) and toks[j] != ';':
        if not (re.match(r'[A-Za-z_]\w*$', toks[j]) or toks[j] == '::'):
            return None
        j += 1
    return j


def file_scope(text):
    """Why the file scope holds more than using-directives, aliases and unnamed namespaces."""
    toks = [t for t in TOKEN_RE.findall(text) if t.strip() and not t.startswith('#')]
    i, n = 0, len(toks)
    while i < n:
        t = toks[i]
        if t == ';':
            i += 1
        elif t == 'using' and i + 1 < n and toks[i + 1] == 'namespace':
            j = name_end(toks, i + 2)
            if j is None:
                return 'a using-directive it cannot read'
            i = j + 1
        elif t == 'namespace' and i + 1 < n and toks[i + 1] == '{':
            depth, j = 0, i + 1
            while j < n:
                if toks[j] == '{':
                    depth += 1
                elif toks[j] == '}':
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            if depth:
                return 'an unnamed namespace left open'
            i = j + 1
        elif t == 'namespace' and i + 2 < n and re.match(r'[A-Za-z_]\w*$', toks[i + 1]) and toks[i + 2] == '=':
            j = name_end(toks, i + 3)
            if j is None:
                return 'a namespace alias it cannot read'
            i = j + 1
        else:
            return 'a declaration at file scope ("%s"), outside an unnamed namespace' % t
    return None


def batch_text(index, members, include_dirs):
    """The batch's source, or (None, source, reason) for a member that no longer fits."""
    prelude, seen, bodies = [], set(), []
    for k, src in enumerate(members):
        includes, reason = examine(src, include_dirs)
        if reason:
            return None, src, reason
        for line in includes:
            if line not in seen:
                seen.add(line)
                prelude.append(line)
        bodies.append('namespace tarrow_unity_%d_%d {\n#include "%s"\n}\n' % (index, k, src))
    head = ('// Generated by cmake/test_unity.py from the sources below; '
            'each one sits in a namespace of its own.\n')
    return head + '\n'.join(prelude) + '\n\n' + ''.join(bodies), None, None


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def plan(args):
    os.makedirs(args.dir, exist_ok=True)
    out, batches, run = [], [], []
    notes = []

    def close():
        if len(run) >= 2:
            batches.append(list(run))
            out.append(('batch', len(batches) - 1))
        else:
            out.extend(('src', s) for s in run)
        run.clear()

    for src in args.sources:
        if not src.endswith('.cpp'):
            close()
            out.append(('src', src))
            continue
        _, reason = examine(src, args.include)
        if reason:
            close()
            out.append(('src', src))
            notes.append('%s: %s' % (os.path.relpath(src), reason))
            continue
        run.append(src)
        if len(run) == args.batch:
            close()
    close()
    manifest = {}
    for i, members in enumerate(batches):
        path = os.path.join(args.dir, '%s_%d.cpp' % (args.name, i))
        text, bad, reason = batch_text(i, members, args.include)
        if text is None:
            sys.exit('%s: %s' % (bad, reason))
        write_if_changed(path, text)
        manifest[path] = members
    write_if_changed(os.path.join(args.dir, args.name + '.json'),
                     json.dumps({'include': args.include, 'batches': manifest}, indent=1) + '\n')
    write_if_changed(os.path.join(args.dir, args.name + '.alone.txt'), ''.join(n + '\n' for n in notes))
    for kind, v in out:
        print(os.path.join(args.dir, '%s_%d.cpp' % (args.name, v)) if kind == 'batch' else v)


def check(args):
    failed = []
    for name in sorted(os.listdir(args.dir)):
        if not name.endswith('.json'):
            continue
        with open(os.path.join(args.dir, name), encoding='utf-8') as f:
            m = json.load(f)
        for path, members in m['batches'].items():
            index = int(re.search(r'_(\d+)\.cpp$', path).group(1))
            text, bad, reason = batch_text(index, members, m['include'])
            if text is None:
                failed.append('%s: %s' % (bad, reason))
                continue
            write_if_changed(path, text)
    if failed:
        with open(args.stamp, 'a', encoding='utf-8'):
            os.utime(args.stamp)
        sys.exit('These test sources no longer fit the batch they were planned in; '
                 'build again and they compile alone:\n  ' + '\n  '.join(failed))


def main():
    p = argparse.ArgumentParser()
    p.add_argument('mode', choices=['plan', 'check'])
    p.add_argument('--dir', required=True)
    p.add_argument('--name')
    p.add_argument('--batch', type=int, default=8)
    p.add_argument('--include', action='append', default=[])
    p.add_argument('--stamp')
    p.add_argument('sources', nargs='*')
    args = p.parse_intermixed_args()
    args.include = [os.path.normpath(d) for d in args.include]
    (plan if args.mode == 'plan' else check)(args)


if __name__ == '__main__':
    main()
