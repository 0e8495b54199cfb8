"""The unit's log as the scripts read it: every line scripts/run and the
scripts beside it wait for or look for in the unit's log is one the unit's
code can print, and every line of the shop-window demonstration the code
prints is one the run accepts (tests/app/pos_demo_lines.txt) or a fault. A
line the unit no longer prints, prints in other words, or prints anew would
stop the tour at that step or at its end; here it fails at once.

The unit's lines are read from its sources: the format strings of its calls
(a string argument or __func__ put in place of its conversion, any other
argument standing for whatever it may print there) and every other string
in them. A pattern is held by a line when a line that format prints holds
a match of it that begins on three of the format's own characters (an
argument alone holds nothing)."""
import functools
import glob
import itertools
import math
import os
import re
import shlex
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
# The scripts that read a unit's log.
SCRIPTS = ('run', 'unit_host.sh', 'unit', 'card', 'wakeups')

ANY = frozenset(chr(c) for c in range(32, 127))
DIGITS = frozenset('-+ 0123456789')
HEX = frozenset(' 0123456789abcdefABCDEFx')
REAL = frozenset('-+ 0123456789.eEinfaINFA')
LEAD = 3  # characters a match must begin with that the format itself has

# Patterns that begin with fewer than LEAD fixed characters, which no format
# can be asked for, and why each is looked for.
UNCHECKED = {
    ' .+ ': "a task's name in the line's head (a key answered by the task it went to)",
    r'\(.+,': 'the source in a chart-pane line already matched in whole',
}


# ---- the unit's lines ---------------------------------------------------------

def c_tokens(text):
    """The C++ text as tokens (kind, text, line): 's' strings (adjacent ones
    joined, escapes read), 'i' identifiers, 'p' anything else; comments and
    character literals left out."""
    tokens = []
    i, line, n = 0, 1, len(text)
    escapes = {'n': '\n', 't': '\t', 'r': '\r', '0': '\0', 'a': '\a'}
    while i < n:
        c = text[i]
        if c == '\n':
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif text.startswith('//', i):
            i = text.find('\n', i)
            i = n if i < 0 else i
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            line += text.count('\n', i, end)
            i = end
        elif c == 'R' and text.startswith('R"', i):
            open_at = text.index('(', i)
            close = ')' + text[i + 2:open_at] + '"'
            end = text.index(close, open_at)
            value = text[open_at + 1:end]
            tokens.append(('s', value, line))
            line += value.count('\n')
            i = end + len(close)
        elif c == '"':
            j, value = i + 1, []
            while text[j] != '"':
                if text[j] == '\\':
                    value.append(escapes.get(text[j + 1], text[j + 1]))
                    j += 2
                else:
                    value.append(text[j])
                    j += 1
            if tokens and tokens[-1][0] == 's':
                tokens[-1] = ('s', tokens[-1][1] + ''.join(value), tokens[-1][2])
            else:
                tokens.append(('s', ''.join(value), line))
            i = j + 1
        elif c == "'":
            j = i + 1
            while text[j] != "'":
                j += 2 if text[j] == '\\' else 1
            i = j + 1
        elif c.isalnum() or c == '_':
            j = i
            while j < n and (text[j].isalnum() or text[j] == '_'):
                j += 1
            tokens.append(('i', text[i:j], line))
            i = j
        else:
            tokens.append(('p', c, line))
            i += 1
    return tokens


def function_names(text):
    """line -> the name of the function whose body holds it: a body's brace
    opens a line of its own at the start, after its head (the lines above
    it back to a blank line, a comment or the end of something else)."""
    names, name, lines = {}, None, text.split('\n')
    for number, line in enumerate(lines, 1):
        if line == '{':
            head = []
            for above in reversed(lines[:number - 1]):
                if not above.strip() or above.lstrip().startswith(('//', '/*', '*')) or above.rstrip()[-1] in ';}':
                    break
                head.insert(0, above)
            found = re.findall(r'([A-Za-z_]\w*)\s*\(', ' '.join(head))
            name = found[0] if found else None
        names[number] = name
    return names


CONVERSION = re.compile(r'%([-+ #0]*)(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|z|j|t|L)?([diouxXeEfFgGaAcspn%])')


def format_tokens(fmt, args=()):
    """The lines a format prints as a list of (characters, repeated, own):
    one character of its own, or whatever a conversion prints (an argument
    that is a string put in its place, as characters of the format's own);
    and its own characters as a string, a conversion's place a NUL."""
    out, i, args = [], 0, list(args)
    while i < len(fmt):
        m = CONVERSION.match(fmt, i) if fmt[i] == '%' else None
        if not m:
            out.append((frozenset(fmt[i]), False, True))
            i += 1
            continue
        i = m.end()
        kind = m.group(6)
        if kind == '%':
            out.append((frozenset('%'), False, True))
            continue
        for width in (m.group(2), m.group(4)):
            if width == '*' and args:
                args.pop(0)
        arg = args.pop(0) if args else None
        if kind == 's' and arg is not None:
            out.extend((frozenset(ch), False, True) for ch in arg)
        elif kind in 'sc':
            out.append((ANY, kind == 's', False))
        else:
            out.append((HEX if kind in 'xXp' else REAL if kind in 'eEfFgGaA' else DIGITS, True, False))
    return out, ''.join(next(iter(c)) if own else '\0' for c, _, own in out)


@functools.lru_cache(maxsize=None)
def unit_lines():
    """Every line the unit's sources may print: (format, the strings put in
    place of its conversions, None where anything) -> format_tokens."""
    found = {}
    for path in sorted(glob.glob(os.path.join(ROOT, 'src', '**', '*.*'), recursive=True)):
        if not path.endswith(('.cpp', '.h')):
            continue
        with open(path, encoding='latin-1') as f:
            text = f.read()
        tokens = c_tokens(text)
        names = function_names(text)
        for k, (kind, value, line) in enumerate(tokens):
            if kind != 's':
                continue
            fmt = value.rstrip('\r\n')
            found.setdefault((fmt, ()), format_tokens(fmt))
            # A format handed to a call: the arguments after it, each
            # a string, __func__ or anything.
            if k == 0 or tokens[k - 1][1] not in '(,':
                continue
            args, depth, j, arg = [], 0, k + 1, []
            while j < len(tokens) and depth >= 0:
                t = tokens[j]
                if t[1] in '([{':
                    depth += 1
                elif t[1] in ')]}':
                    depth -= 1
                if depth < 0 or (depth == 0 and t[1] == ','):
                    if arg:
                        args.append(arg)
                    arg = []
                else:
                    arg.append(t)
                j += 1
            if not args:
                continue
            # Each argument's strings: itself, or one of a choice's.
            choices = []
            for a in args:
                strings = [t[1] for t in a if t[0] == 's']
                if len(a) == 1 and strings:
                    choices.append(strings)
                elif len(a) == 1 and a[0][1] == '__func__' and names.get(line):
                    choices.append([names[line]])
                elif strings and '?' in (t[1] for t in a):
                    choices.append(strings)
                else:
                    choices.append([None])
            if all(c == [None] for c in choices) or math.prod(len(c) for c in choices) > 16:
                continue
            for values in itertools.product(*choices):
                if (fmt, values) not in found:
                    found[(fmt, values)] = format_tokens(fmt, values)
    return found


def sample(fmt, values):
    """A line the format prints: its strings in place, NAME and 1 for the rest."""
    values = iter(values)

    def one(m):
        if m.group(6) == '%':
            return '%'
        for width in (m.group(2), m.group(4)):
            if width == '*':
                next(values, None)
        value = next(values, None)
        return value if value is not None else 'NAME' if m.group(6) == 's' else 'X' if m.group(6) == 'c' else '1'
    return CONVERSION.sub(one, fmt)


# ---- what the scripts look for ----------------------------------------------

VAR = re.compile(r'\$(\{[^}]*\}|[A-Za-z_]\w*|[0-9@*#?])')


def regex_of_words(word):
    """A pattern handed to a wait as a shell word: its variables stand for anything."""
    return VAR.sub('.+', word)


def regex_of_test(raw):
    """The right side of [[ ... =~ ... ]] as written: quoted or escaped
    characters are themselves, variables anything."""
    out, i = [], 0
    while i < len(raw):
        c = raw[i]
        if c == '\\':
            out.append(literal(raw[i + 1]))
            i += 2
        elif c in '\'"':
            end = raw.index(c, i + 1)
            out.append(VAR.sub('.+', literal(raw[i + 1:end])) if c == '"' else literal(raw[i + 1:end]))
            i = end + 1
        elif c == '$' and VAR.match(raw, i):
            m = VAR.match(raw, i)
            out.append('.+')
            i = m.end()
        else:
            out.append(c)
            i += 1
    return ''.join(out)


# The waits and looks of the scripts, each with its pattern's place among
# its words.
LOOKS = {'wait_log': 0, 'wait_log_after': 1, 'step_after': 0, 'seen_after': 1, 'last_seen': 0}


def script_patterns():
    """(where, pattern) of every line the scripts look for in a unit's log."""
    found = []
    for name in SCRIPTS:
        with open(os.path.join(ROOT, 'scripts', name)) as f:
            lines = f.read().split('\n')
        assigned = {}
        for line in lines:
            m = re.match(r"\s*(?:local\s+)?([A-Za-z_]\w*)='([^']*)'\s*$", line)
            if m:
                assigned[m.group(1)] = m.group(2)
        for number, line in enumerate(lines, 1):
            code = line.strip()
            if code.startswith('#'):
                continue
            where = 'scripts/%s:%d' % (name, number)
            for m in re.finditer(r'\b(%s)\s+(.*)' % '|'.join(sorted(LOOKS, key=len, reverse=True)), code):
                lexer = shlex.shlex(m.group(2).rstrip('\\ '), posix=True, punctuation_chars=';&|')
                lexer.whitespace_split = True
                words = []
                for word in lexer:
                    if word in (';', '&&', '||', '|', '&', ';;'):
                        break
                    words.append(word)
                at = LOOKS[m.group(1)]
                if len(words) <= at:
                    continue
                word = words[at]
                ref = re.fullmatch(r'\$\{?([A-Za-z_]\w*)\}?', word)
                if ref and ref.group(1) in assigned:
                    word = assigned[ref.group(1)]
                elif VAR.fullmatch(word):
                    continue  # a helper passing its caller's pattern on
                found.append((where, regex_of_words(word)))
            for m in re.finditer(r'(?:log_lines\[i\]\}|\$line|\$last_line)\s+=~\s+(.*?)\s+(?:\]\]|&&|\|\|)', code):
                raw = m.group(1)
                if VAR.fullmatch(raw):
                    if raw.strip('${}') in assigned:
                        found.append((where, assigned[raw.strip('${}')]))
                    continue
                found.append((where, regex_of_test(raw)))
            for m in re.finditer(r'\*"([^"]+)"\*', code):
                found.append((where, VAR.sub('.+', ''.join('\\' + c if c in META - {'$'} else c for c in m.group(1)))))
    return found


# ---- a pattern against a format ---------------------------------------------

META = set('\\.[](){}|*+?^$')


def literal(text):
    """The text as a pattern that matches it alone."""
    return ''.join('\\' + c if c in META else c for c in text)


class Pattern:
    """An extended regular expression as the scripts' [[ =~ ]] takes it, as
    a graph of states: moves on a set of characters or on the line's end."""

    def __init__(self, text):
        self.text, self.at, self.free, self.moves, self.count = text, 0, {}, {}, 0
        self.start, end = self.alternatives()
        if self.at != len(text):
            raise ValueError('cannot read %r at %d' % (text, self.at))
        self.ends = {end}
        self.lead = self.fixed_start()

    def fixed_start(self):
        """The characters every match begins with."""
        out, i, text = [], 0, self.text
        while i < len(text):
            if text[i] == '\\':
                c, j = text[i + 1], i + 2
            elif text[i] in META:
                break
            else:
                c, j = text[i], i + 1
            if j < len(text) and text[j] in '*?{':
                break
            out.append(c)
            if j < len(text) and text[j] == '+':
                break
            i = j
        return ''.join(out)

    def state(self):
        self.count += 1
        return self.count - 1

    def alternatives(self):
        branches = [self.sequence()]
        while self.at < len(self.text) and self.text[self.at] == '|':
            self.at += 1
            branches.append(self.sequence())
        if len(branches) == 1:
            return branches[0]
        a, b = self.state(), self.state()
        for s, t in branches:
            self.free.setdefault(a, []).append(s)
            self.free.setdefault(t, []).append(b)
        return a, b

    def sequence(self):
        first = last = self.state()
        while self.at < len(self.text) and self.text[self.at] not in '|)':
            s, t = self.atom()
            if self.at < len(self.text) and self.text[self.at] in '*+?':
                q = self.text[self.at]
                self.at += 1
                a, b = self.state(), self.state()
                self.free.setdefault(a, []).append(s)
                self.free.setdefault(t, []).append(b)
                if q in '*?':
                    self.free[a].append(b)
                if q in '*+':
                    self.free[t].append(s)
                s, t = a, b
            self.free.setdefault(last, []).append(s)
            last = t
        return first, last

    def atom(self):
        c = self.text[self.at]
        if c == '(':
            self.at += 1
            s, t = self.alternatives()
            self.at += 1  # ')'
            return s, t
        a, b = self.state(), self.state()
        if c == '[':
            chars = self.bracket()
        else:
            self.at += 1
            if c == '.':
                chars = ANY
            elif c == '$':
                chars = 'end'
            elif c == '\\':
                chars = frozenset(self.text[self.at])
                self.at += 1
            elif c in '{^':
                raise ValueError('%r: %s is not read here' % (self.text, c))
            else:
                chars = frozenset(c)
        self.moves.setdefault(a, []).append((chars, b))
        return a, b

    def bracket(self):
        text, i = self.text, self.at + 1
        negated = text[i] == '^'
        i += negated
        chars, first = set(), True
        while first or text[i] != ']':
            first = False
            if text[i + 1:i + 2] == '-' and text[i + 2] != ']':
                chars |= {chr(x) for x in range(ord(text[i]), ord(text[i + 2]) + 1)}
                i += 3
            else:
                chars.add(text[i])
                i += 1
        self.at = i + 1
        return frozenset(ANY - chars) if negated else frozenset(chars)

    def closure(self, states):
        pending, seen = list(states), set(states)
        while pending:
            for t in self.free.get(pending.pop(), ()):
                if t not in seen:
                    seen.add(t)
                    pending.append(t)
        return seen

    def held_by(self, line):
        """A line the format prints holds a match that begins on LEAD of the format's own characters."""
        tokens, own = line
        n = len(tokens)
        lead = self.lead[:LEAD]
        starts = [i for i in range(n) if own.startswith(lead, i)]
        if not starts:
            return False

        def skips(i):  # where the format may be after nothing more of it
            out = [i]
            while i < n and tokens[i][1]:
                i += 1
                out.append(i)
            return out

        pending = [(s, i) for i in starts for s in self.closure({self.start})]
        seen = set(pending)
        while pending:
            s, i = pending.pop()
            if s in self.ends:
                return True
            for chars, t in self.moves.get(s, ()):
                for j in skips(i):
                    if chars == 'end':
                        if j != n:
                            continue
                        k = n
                    elif j < n and chars & tokens[j][0]:
                        k = j if tokens[j][1] else j + 1
                    else:
                        continue
                    for u in self.closure({t}):
                        if (u, k) not in seen:
                            seen.add((u, k))
                            pending.append((u, k))
        return False


class LogLines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.formats = unit_lines()
        cls.lines = list(cls.formats.values())
        cls.patterns = script_patterns()

    def test_the_readers_on_a_line_of_each_kind(self):
        # The scripts': a wait's word, a test, a glob.
        found = {p for _, p in self.patterns}
        for pattern in ('quick setup open', 'dd_sd:[0-9]+ type = SD', 'key .+ down'):
            self.assertIn(pattern, found)
        # The unit's: a format with __func__, one with the name written out;
        # a pattern held, not held, and one whose match begins in an argument.
        cases = [
            ('quick setup open', True),
            (r'T_HTML_bLoadPage: file:.*/[0-9]+\.pbp at ', True),
            ('menu: SPCO set to 2$', True),
            ('quick setup opened', False),
            ('update CVEW to [a-z]', False),
            ('SPCO set to 2$', False),
        ]
        for pattern, held in cases:
            with self.subTest(pattern=pattern):
                self.assertEqual(self.held(pattern), held)

    def held(self, pattern):
        p = Pattern(pattern)
        return any(p.held_by(line) for line in self.lines)

    def test_every_line_the_scripts_look_for_is_one_the_unit_prints(self):
        self.maxDiff = None
        unchecked = set()
        missing = []
        for where, pattern in self.patterns:
            p = Pattern(pattern)
            if len(p.lead) < LEAD:
                unchecked.add(pattern)
            elif not any(p.held_by(line) for line in self.lines):
                missing.append('%s: %s' % (where, pattern))
        self.assertEqual(missing, [], 'lines the scripts wait for that the unit does not print')
        self.assertEqual(unchecked, set(UNCHECKED))


# The demonstration's lines that tell of a fault: the run and its scenario
# test fail on them.
DEMO = 'demo script: '
DEMO_FAULTS = {
    'demo script: %s: "%s"',  # a line of the script refused
    'demo script: %s in balloon "%s"',  # a balloon's text that does not fit
    'demo script: line skipped: "%s"',
    'demo script: write refused: "%s"',
    'demo script: photo %s not loaded in time',
}


class DemoLines(unittest.TestCase):
    def test_each_line_of_the_demonstration_is_accepted_or_a_fault(self):
        with open(os.path.join(ROOT, 'tests', 'app', 'pos_demo_lines.txt')) as f:
            accepted = [line for line in f.read().split('\n') if line and not line.startswith('#')]
        used, faults = set(), set()
        formats = unit_lines()
        for fmt, values in formats:
            # The call's own arguments where it has any.
            if DEMO not in fmt or (not values and any(f == fmt and v for f, v in formats)):
                continue
            said = sample(fmt, values)
            said = said[said.index(DEMO) + len(DEMO):]
            taken = [a for a in accepted if re.fullmatch(a, said)]
            used.update(taken)
            with self.subTest(line=fmt, values=values):
                if fmt in DEMO_FAULTS:
                    faults.add(fmt)
                    self.assertEqual(taken, [], 'a fault the run takes for a line of the show')
                else:
                    self.assertNotEqual(taken, [], 'a line of the show the run does not accept: "%s"' % said)
        self.assertEqual(faults, DEMO_FAULTS)
        self.assertEqual(set(accepted) - used, set(), 'lines the run accepts that the unit never prints')


if __name__ == '__main__':
    unittest.main()
