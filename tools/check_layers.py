#!/usr/bin/env python3
"""Checks that every library of src/ includes only its own headers and those
of the libraries it names in src/LAYERS, and that each names only libraries
below itself; and that data-dictionary keys are written only in their one
registry (src/core/h_items.h), never as FOURCC("....") literals elsewhere.

  check_layers.py [--root DIR]   exit 0 when the tree keeps the layers,
                                 1 on a broken rule, 2 when it can't read
                                 the tree or the map (never passes then)
  check_layers.py --deps LIB     prints the libraries LIB may use (for CMake)
  check_layers.py --used         prints, per library, what it really includes
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*(.*)$')
QUOTED = re.compile(r'^"([^"]+)"')
ANGLED = re.compile(r'^<[^>]+>')
NAME = re.compile(r'^[a-z][a-z0-9_]*$')
# Includes through a macro are taken only from libraries that name their
# headers so (FreeType's FT_*_H); any other macro include is an error.
MACRO = re.compile(r'^FT_[A-Z0-9_]+_H$')
SOURCE_EXT = ('.h', '.hpp', '.c', '.cc', '.cpp')
# Files straight under src/ (the program's main) belong to the top library.
TOP = 'app'
# The one file that may spell a key as a literal; every other file names it
# by its constant.
REGISTRY = os.path.join('core', 'h_items.h')
KEY_LITERAL = re.compile(r'\bFOURCC\s*\(\s*"([^"]*)"')


class MapError(Exception):
    pass


def read_map(path):
    """Returns the libraries in order, bottom first, and what each may use."""
    order, uses = [], {}
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise MapError(f'{path}: cannot read the map of the layers: {e.strerror}')
    for n, raw in enumerate(lines, 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        if ':' not in line:
            raise MapError(f'{path}:{n}: expected "library: used libraries", got "{raw.strip()}"')
        lib, _, rest = line.partition(':')
        lib = lib.strip()
        if not NAME.match(lib):
            raise MapError(f'{path}:{n}: "{lib}" is not a library name')
        if lib in uses:
            raise MapError(f'{path}:{n}: library {lib} is listed twice')
        deps = rest.split()
        for d in deps:
            if d == lib:
                raise MapError(f'{path}:{n}: library {lib} names itself')
            if d not in uses:
                what = 'above it' if d in _later_names(lines, n) else 'not listed'
                raise MapError(f'{path}:{n}: library {lib} may not use {d}: {d} is {what} '
                               f'(a library uses only libraries below it)')
        if len(set(deps)) != len(deps):
            raise MapError(f'{path}:{n}: library {lib} names a library twice')
        order.append(lib)
        uses[lib] = deps
    if not order:
        raise MapError(f'{path}: no library listed')
    if TOP not in uses:
        raise MapError(f'{path}: the top library "{TOP}" is not listed')
    return order, uses


def _later_names(lines, n):
    later = set()
    for raw in lines[n:]:
        line = raw.split('#', 1)[0].strip()
        if ':' in line:
            later.add(line.partition(':')[0].strip())
    return later


def library_of(rel):
    parts = rel.split(os.sep)
    return TOP if len(parts) == 1 else parts[0]


def scan(src, order, uses):
    """Yields (file, line, message) for every broken rule."""
    known = set(order)
    seen_libs = set()
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for fn in sorted(filenames):
            if not fn.endswith(SOURCE_EXT):
                continue
            path = os.path.join(dirpath, fn)
            rel = os.path.relpath(path, src)
            lib = library_of(rel)
            seen_libs.add(lib)
            shown = os.path.join('src', rel)
            if lib not in known:
                yield shown, 0, f'library {lib} is not listed in src/LAYERS'
                continue
            allowed = set(uses[lib]) | {lib}
            try:
                with open(path, encoding='utf-8') as f:
                    text = f.read().splitlines()
            except (OSError, UnicodeDecodeError) as e:
                raise MapError(f'{shown}: cannot read: {e}')
            for n, line in enumerate(text, 1):
                if rel != REGISTRY:
                    for k in KEY_LITERAL.finditer(line.split('//', 1)[0]):
                        yield shown, n, (f'key literal FOURCC("{k.group(1)}"): name the key by its constant '
                                         f'from src/{REGISTRY}')
                m = INCLUDE.match(line)
                if not m:
                    continue
                arg = m.group(1).strip()
                if ANGLED.match(arg) or MACRO.match(arg.split('//', 1)[0].strip()):
                    continue
                q = QUOTED.match(arg)
                if not q:
                    yield shown, n, f'cannot read the include "{line.strip()}"'
                    continue
                target = q.group(1)
                if '/' not in target:
                    yield shown, n, f'include "{target}" must name its library ("<library>/{target}")'
                    continue
                to = target.split('/', 1)[0]
                if to not in known:
                    yield shown, n, f'include "{target}": {to} is not a library listed in src/LAYERS'
                elif to not in allowed:
                    if order.index(to) > order.index(lib):
                        yield shown, n, f'include "{target}": {lib} may not include {to}, which is above it'
                    else:
                        yield shown, n, (f'include "{target}": {lib} does not name {to} among the '
                                         f'libraries it uses (src/LAYERS)')


def used(src, order):
    real = {}
    for dirpath, _, filenames in os.walk(src):
        for fn in filenames:
            if not fn.endswith(SOURCE_EXT):
                continue
            path = os.path.join(dirpath, fn)
            lib = library_of(os.path.relpath(path, src))
            with open(path, encoding='utf-8') as f:
                for line in f:
                    m = INCLUDE.match(line)
                    q = m and QUOTED.match(m.group(1).strip())
                    if q and '/' in q.group(1):
                        to = q.group(1).split('/', 1)[0]
                        if to != lib:
                            real.setdefault(lib, set()).add(to)
    rank = {l: i for i, l in enumerate(order)}
    for lib in sorted(real, key=lambda l: rank.get(l, 99)):
        print(f'{lib}: ' + ' '.join(sorted(real[lib], key=lambda l: rank.get(l, 99))))


def main():
    ap = argparse.ArgumentParser(description='Checks the include layers of src/ against src/LAYERS.',
                                 epilog='exit status: 0 every include keeps the layers, 1 broken rules (each '
                                        'named), 2 usage or a src/LAYERS that cannot be read')
    ap.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'),
                    help='the source tree (default the one this file is in)')
    ap.add_argument('--deps', metavar='LIB', help='print the libraries LIB may use, ";" between them')
    ap.add_argument('--used', action='store_true', help='print the libraries each library really includes')
    a = ap.parse_args()
    src = os.path.join(a.root, 'src')
    try:
        order, uses = read_map(os.path.join(src, 'LAYERS'))
        if a.deps:
            if a.deps not in uses:
                raise MapError(f'src/LAYERS: library {a.deps} is not listed')
            print(';'.join(uses[a.deps]))
            return 0
        if a.used:
            used(src, order)
            return 0
        if not os.path.isdir(src):
            raise MapError(f'{src}: no source folder')
        problems = list(scan(src, order, uses))
    except MapError as e:
        print(f'layers: {e}', file=sys.stderr)
        return 2
    for path, line, msg in problems:
        print(f'{path}:{line}: {msg}' if line else f'{path}: {msg}', file=sys.stderr)
    if problems:
        print(f'layers: {len(problems)} broken rule(s)', file=sys.stderr)
        return 1
    print(f'layers: {len(order)} libraries, every include keeps the layers, no key literal outside the registry')
    return 0


if __name__ == '__main__':
    sys.exit(main())
