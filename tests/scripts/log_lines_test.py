"""The unit's log as the scripts read it: every line scripts/run and the
scripts beside it wait for or look for in the unit's log is one the unit's
code can print, and every line of the shop-window demonstration the code
prints is one the run accepts (tests/app/pos_demo_lines.txt) or a fault. A
line the unit no longer prints, prints in other words, or prints anew would
stop the tour at that step or at its end; here it fails at once.

The scripts read the log through the readers of scripts/unit_host.sh
alone (READERS), each testing lines against the regex it is handed; any
other read (a loop over the kept lines, a glob or a comparison on one, a
test of a found line's groups, the log file in a command) fails here. The
waits are found in the scripts: a function that hands a reader, or another
wait, a pattern made with its own arguments (whole or within it, through a
variable, "$@" or a function inside another) is a wait, and each call of
one is checked with the caller's words put in place.

The unit's lines are read from its sources: the format strings of its calls
(a string argument, a `const char*` only ever given strings, one outside
the functions given a string once, an entry of an array of strings, or
__func__ put in place of its conversion, any other argument standing for
whatever it may print there) and every other string in them. A pattern is held by a line
when a line that format prints holds a match of it that begins on three of
the format's own characters (an argument alone holds nothing)."""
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
SPACE = frozenset(' ')  # a space the pattern has is one the format has, or a number's padding

# Patterns that begin with fewer than LEAD fixed characters, which no format
# can be asked for, and why each is looked for.
UNCHECKED = {
    ' .+ ': "a task's name in the line's head (a key answered by the task it went to)",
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


def string_locals(tokens, names):
    """(function, name) -> the strings a `const char*` of the function may
    point to, where every value it is given is a string or a choice of
    strings; None where it may be anything else."""
    found = {}
    for k in range(3, len(tokens) - 1):
        if tokens[k][0] == 'i' and [t[1] for t in tokens[k - 3:k]] == ['const', 'char', '*'] and tokens[k + 1][1] == '=':
            found[(names.get(tokens[k][2]), tokens[k][1])] = []
    for k in range(1, len(tokens) - 2):
        key = (names.get(tokens[k][2]), tokens[k][1])
        if key not in found or found[key] is None or tokens[k + 1][1] != '=' or tokens[k + 2][1] == '=' \
                or tokens[k - 1][1] in '.>=!<':
            continue
        value, j, depth = [], k + 2, 0
        while j < len(tokens) and not (depth == 0 and tokens[j][1] in ';,'):
            depth += (tokens[j][1] in '([{') - (tokens[j][1] in ')]}')
            value.append(tokens[j])
            j += 1
        strings = [t[1] for t in value if t[0] == 's']
        if (len(value) == 1 and strings) or (strings and '?' in (t[1] for t in value)):
            found[key].extend(strings)
        else:
            found[key] = None
    return found


def string_arrays(tokens):
    """name -> the strings of an array of strings alone (NAME[] = {"a", "b"})."""
    found = {}
    for k in range(len(tokens) - 4):
        if tokens[k][0] != 'i' or tokens[k + 1][1] != '[':
            continue
        j = k + 2
        while j < len(tokens) and tokens[j][1] != ']':
            j += 1
        if tokens[j + 1:j + 3] and [t[1] for t in tokens[j + 1:j + 3]] == ['=', '{']:
            items, j = [], j + 3
            while j < len(tokens) and tokens[j][0] == 's':
                items.append(tokens[j][1])
                j += 1
                if tokens[j][1] == ',':
                    j += 1
            if items and tokens[j][1] == '}':
                found[tokens[k][1]] = items
    return found


@functools.lru_cache(maxsize=None)
def global_strings():
    """name -> [its string] of each `const char* NAME = "..."` outside a
    function, given once and nowhere else."""
    found, given = {}, {}
    for path in sorted(glob.glob(os.path.join(ROOT, 'src', '**', '*.cpp'), recursive=True)):
        with open(path, encoding='latin-1') as f:
            text = f.read()
        tokens, names = c_tokens(text), function_names(text)
        for k in range(3, len(tokens) - 2):
            if tokens[k][1] == '=' and tokens[k + 2][1] != '==' and tokens[k - 1][0] == 'i':
                given[tokens[k - 1][1]] = given.get(tokens[k - 1][1], 0) + 1
                if [t[1] for t in tokens[k - 4:k - 1]] == ['const', 'char', '*'] and tokens[k + 1][0] == 's' \
                        and tokens[k + 2][1] == ';' and names.get(tokens[k][2]) is None:
                    found[tokens[k - 1][1]] = [tokens[k + 1][1]]
    return {name: value for name, value in found.items() if given[name] == 1}


@functools.lru_cache(maxsize=None)
def unit_lines():
    """Every line the unit's sources may print: (format, the strings put in
    place of its conversions, None where anything) -> format_tokens. A
    format only ever handed to calls with its arguments is read with them;
    any other with none known."""
    found, bare = {}, set()
    for path in sorted(glob.glob(os.path.join(ROOT, 'src', '**', '*.*'), recursive=True)):
        if not path.endswith(('.cpp', '.h')):
            continue
        with open(path, encoding='latin-1') as f:
            text = f.read()
        tokens = c_tokens(text)
        names = function_names(text)
        pointers = string_locals(tokens, names)
        arrays = string_arrays(tokens)
        globals_ = global_strings()
        for k, (kind, value, line) in enumerate(tokens):
            if kind != 's':
                continue
            fmt = value.rstrip('\r\n')
            # A format handed to a call: the arguments after it, each
            # a string, __func__ or anything.
            if k == 0 or tokens[k - 1][1] not in '(,':
                bare.add(fmt)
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
            # Each argument's strings: itself, one of a choice's, or those
            # of a pointer that only ever points to strings.
            choices = []
            for a in args:
                strings = [t[1] for t in a if t[0] == 's']
                if len(a) == 1 and strings:
                    choices.append(strings)
                elif len(a) == 1 and a[0][1] == '__func__' and names.get(line):
                    choices.append([names[line]])
                elif strings and '?' in (t[1] for t in a):
                    choices.append(strings)
                elif len(a) >= 3 and a[0][1] in arrays and a[1][1] == '[' and a[-1][1] == ']':
                    choices.append(arrays[a[0][1]])
                elif len(a) == 1 and a[0][0] == 'i' and a[0][1] in globals_:
                    choices.append(globals_[a[0][1]])
                elif len(a) == 1 and a[0][0] == 'i' and pointers.get((names.get(line), a[0][1])):
                    choices.append(pointers[(names.get(line), a[0][1])])
                else:
                    choices.append([None])
            if not args or all(c == [None] for c in choices) or math.prod(len(c) for c in choices) > 512:
                bare.add(fmt)
                continue
            for values in itertools.product(*choices):
                if (fmt, values) not in found:
                    found[(fmt, values)] = format_tokens(fmt, values)
    for fmt in bare:
        found[(fmt, ())] = format_tokens(fmt)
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

# The scripts read a unit's log through these alone (scripts/unit_host.sh):
# each tests lines against the regex handed to it as this argument.
READERS = {'seen_after': 2, 'first_after': 2, 'last_after': 2, 'count_after': 2, 'found_is': 1}
# What keeps the log's lines for the readers, reading none of them.
KEEPERS = ('log_open', 'drain', 'log_end')
# The names the log's lines are kept in.
LOG_WORDS = re.compile(r'\b(log_lines|found_line|log_partial|logfd)\b')
# Words that hand a found line on, not read here: the demonstration's line
# to the check against tests/app/pos_demo_lines.txt (DemoLines below), into
# a failure's message, and its head's fields (the unit's clock) to variables.
HANDED_ON = re.compile(r'demo_line_ok "\$found_line"|fail "[^"]*"|read -r [\w ]+ <<< "\$found_line"')
# The unit's log file read by a command, or through a loop, but not shown
# (tail to stderr) or written.
FILE_READ = re.compile(r'(?<![\w-])(grep|egrep|fgrep|awk|sed|cat|head|tail|cut|sort|uniq|wc|tr|read|mapfile|readarray|'
                       r'python3|perl|diff|cmp)\b[^|;&]*(\$LOG\b|\$\{LOG\}|tarrow\.log)|<\s*"?(\$LOG\b|\$\{LOG\})')
SHOWN = re.compile(r'tail -n [0-9]+ "\$LOG" >&2')
# A test of what a reader left: the groups of the line it found.
GROUP_TEST = re.compile(r'\[\[[^]]*BASH_REMATCH|case\s+"?\$\{?BASH_REMATCH')

VAR = re.compile(r'\$(\{[^}]*\}|[A-Za-z_]\w*|[0-9@*#?])')
# A word that is all of one of the function's arguments: $1, ${2}, ${3:-30}.
POSITIONAL = re.compile(r'\$(?:([1-9])|\{([1-9][0-9]*)(?:(:?-)([^}]*))?\})')
ALL_ARGUMENTS = ('$@', '$*', '${@}', '${*}')
ENDS = (';', '&&', '||', '|', '&', ';;', ')', '(')
SHIFT = re.compile(r'(?<![\w$-])shift(?:\s+([0-9]+))?\s*(?=;|&&|\|\||$)')
# A function's first line: its indent, its name, the rest after its brace
# (a body closes on a line of its own at that indent, or on the first line).
DEFINITION = re.compile(r'(\s*)([A-Za-z_]\w*)\s*\(\)\s*\{(.*)$')


def bash_quotes(text):
    """The text with what bash takes out of double quotes and shlex does
    not taken out: a backslash before $ or `."""
    out, i, quote = [], 0, None
    while i < len(text):
        c = text[i]
        if quote != "'" and c == '\\' and i + 1 < len(text):
            if not (quote == '"' and text[i + 1] in '$`'):
                out.append(c)
            out.append(text[i + 1])
            i += 2
            continue
        if c in '\'"' and quote in (None, c):
            quote = None if quote else c
        out.append(c)
        i += 1
    return ''.join(out)


def command_words(text):
    """The words of the command the text begins with, unquoted."""
    lexer = shlex.shlex(bash_quotes(text.rstrip('\\ ')), posix=True, punctuation_chars=';&|()')
    lexer.whitespace_split = True
    words = []
    for word in lexer:
        if word in ENDS:
            break
        words.append(word)
    return words


class Script:
    """A script's lines, each with the function whose body holds it (the
    innermost), and what each function does with its arguments."""

    def __init__(self, name, text):
        self.name, self.lines = name, text.split('\n')
        self.owner = [None] * len(self.lines)
        for i, line in enumerate(self.lines):
            m = DEFINITION.match(line)
            if not m:
                continue
            end = i
            if not re.sub(r'(^|\s)#.*$', '', m.group(3)).rstrip().endswith('}'):
                end = self.lines.index(m.group(1) + '}', i + 1)
            for j in range(i, end + 1):
                self.owner[j] = (m.group(2), i)
        # The bodies of here-documents: text, not code.
        self.text_lines, end = set(), None
        for i, line in enumerate(self.lines):
            if end is not None:
                self.text_lines.add(i)
                if line.strip() == end:
                    end = None
                continue
            m = re.search(r"<<-?\s*(['\"]?)(\w+)\1", line)
            if m and open_quote(line[:m.start()]) is None:
                end = m.group(2)
        self.assigned = {}  # variable -> the literal it is given
        self.aliases = {}  # (function, variable) -> the argument it is given
        for i, line in enumerate(self.lines):
            m = re.match(r"\s*(?:local\s+)?([A-Za-z_]\w*)='([^']*)'\s*$", line)
            if m:
                self.assigned[m.group(1)] = m.group(2)
            for m in re.finditer(r'(?<![\w$])([A-Za-z_]\w*)=("?)(\$[1-9]|\$\{[1-9][0-9]*\})\2(?=[\s;]|$)', line):
                if self.owner[i]:
                    self.aliases[(self.owner[i], m.group(1))] = argument_number(m.group(3))

    def code(self):
        """(where, line index, text) of each line that is not a comment."""
        for i, line in enumerate(self.lines):
            if not line.strip().startswith('#') and i not in self.text_lines:
                yield 'scripts/%s:%d' % (self.name, i + 1), i, line.strip()

    def commands(self):
        """(where, line index, text) of each line that is not a comment,
        those a quote or a backslash carries on joined to it."""
        text, first = None, None
        for where, i, code in self.code():
            if text is None:
                text, first = code, (where, i)
            else:
                text += '\n' + self.lines[i]
            if not text.endswith('\\') and open_quote(text) is None:
                yield first[0], first[1], text
                text = None
        if text is not None:
            yield first[0], first[1], text

    def function(self, i):
        return self.owner[i][0] if self.owner[i] else None

    def shifted(self, i, at):
        """How far the function holding line I has shifted its arguments
        by column AT of that line."""
        func, n = self.owner[i], 0
        for j in range(func[1], i + 1):
            if self.owner[j] == func:
                code = self.lines[j][:at] if j == i else self.lines[j]
                n += sum(int(m.group(1) or 1) for m in SHIFT.finditer(code))
        return n

    def pieces(self, i, word):
        """The word handed on at line I as a pattern's pieces: ('re', text)
        written out, ('arg', n, default) an argument of the function holding
        the line (default None: none), ('any',) a variable not read here."""
        out, at = [], 0
        for m in VAR.finditer(word):
            if m.start() > at:
                out.append(('re', word[at:m.start()]))
            at = m.end()
            ref = POSITIONAL.fullmatch(m.group(0))
            name = m.group(1).strip('{}')
            if ref and self.owner[i]:
                out.append(('arg', int(ref.group(1) or ref.group(2)), ref.group(4) if ref.group(3) else None))
            elif (self.owner[i], name) in self.aliases:
                out.append(('arg', self.aliases[(self.owner[i], name)], None))
            elif name in self.assigned:
                out.append(('re', self.assigned[name]))
            else:
                out.append(('any',))
        if at < len(word):
            out.append(('re', word[at:]))
        return out


def words_only(text):
    """The text with what quotes hold as text taken out: a single-quoted
    string (an awk program, a regex), a double-quoted one with a space in
    it (a message); a name or a path stays."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '\\':
            out.append(text[i:i + 2])
            i += 2
        elif c == "'":
            end = text.find("'", i + 1)
            end = len(text) if end < 0 else end
            out.append("''")
            i = end + 1
        elif c == '"':
            j = i + 1
            while j < len(text) and text[j] != '"':
                j += 2 if text[j] == '\\' else 1
            held = text[i:j + 1]
            out.append('""' if re.search(r'\s', held) else held)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def open_quote(text):
    """The quote left open at the text's end, or None."""
    quote, i = None, 0
    while i < len(text):
        c = text[i]
        if c == '\\' and quote != "'":
            i += 2
            continue
        if c == '#' and quote is None and (i == 0 or text[i - 1] in ' \t;'):
            i = text.find('\n', i)
            if i < 0:
                break
            continue
        if c in '\'"' and quote in (None, c):
            quote = None if quote else c
        i += 1
    return quote


def argument_number(word):
    m = POSITIONAL.fullmatch(word)
    return int(m.group(1) or m.group(2)) if m else None


def script_texts():
    """name -> text of each script that reads a unit's log."""
    texts = {}
    for name in SCRIPTS:
        with open(os.path.join(ROOT, 'scripts', name)) as f:
            texts[name] = f.read()
    return texts


def read_scripts(texts=None):
    return [Script(name, text) for name, text in (texts or script_texts()).items()]


def stray_reads(scripts):
    """'where: line' of each read of a unit's log not through the readers:
    its kept lines (a loop over them, a glob or a comparison on one, a
    quoted left side), the groups of a found line put to a test, the log
    file in a command or a loop."""
    stray = []
    for script in scripts:
        for where, i, code in script.commands():
            func = script.function(i)
            if func in READERS or func in KEEPERS:
                continue
            rest = HANDED_ON.sub('', code)
            if LOG_WORDS.search(rest) or GROUP_TEST.search(rest) or FILE_READ.search(SHOWN.sub('', words_only(rest))):
                stray.append('%s: %s' % (where, code))
    return stray


def calls(scripts, names):
    """(script, where, line index, its column, words) of each call of a function named."""
    if not names:
        return
    call = re.compile(r'(?<![\w$-])(%s)(?=\s|$)(?=\s*(.*))' % '|'.join(sorted(names, key=len, reverse=True)))
    for script in scripts:
        for where, i, _ in script.code():
            for m in call.finditer(script.lines[i]):
                yield script, where, i, m.start(), m.group(1), command_words(m.group(2))


def handed(script, i, at, words, n):
    """The word the call hands as its argument N, as pieces of the caller's;
    None when it hands none."""
    for j, word in enumerate(words):
        if word in ALL_ARGUMENTS:
            if not script.owner[i]:
                return None
            return [('arg', script.shifted(i, at) + n - j, None)] if n > j else script.pieces(i, words[n - 1])
        if j == n - 1:
            return script.pieces(i, word)
    return None


def fill(template, script, i, at, words):
    """The called function's template with the caller's words in place of its arguments."""
    out = []
    for piece in template:
        if piece[0] != 'arg':
            out.append(piece)
            continue
        given = handed(script, i, at, words, piece[1])
        default = [('re', piece[2])] if piece[2] is not None else []
        if given is None or given == []:
            out.extend(default)
        elif len(given) == 1 and given[0][0] == 'arg' and piece[2] is not None and given[0][2] in (None, ''):
            out.append(('arg', given[0][1], piece[2]))  # "${1:-}" handed on: the default stays the callee's
        else:
            out.extend(given)
    return tuple(out)


def script_looks(scripts):
    """The functions that look in a unit's log for what they are handed:
    name -> the templates of what they look for, tuples of pieces (see
    Script.pieces). A reader looks for its argument; a function that calls
    a look with its own arguments in the pattern looks for the pattern so
    made, however deep; and where each pattern is whole: [(where, template)]."""
    looks = {name: {(('arg', n, None),)} for name, n in READERS.items()}
    found = []
    while True:
        grew = False
        found = []
        for script, where, i, at, name, words in calls(scripts, list(looks)):
            func = script.function(i)
            for template in list(looks[name]):
                made = fill(template, script, i, at, words)
                if any(p[0] == 'arg' for p in made):
                    if func and made not in looks.setdefault(func, set()):
                        looks[func].add(made)
                        grew = True
                else:
                    found.append((where, made))
        if not grew:
            return looks, found


def script_patterns(texts=None):
    """(where, pattern) of every line the scripts look for in a unit's log,
    and (where, word) of each pattern handed whole in a variable not read here."""
    scripts = read_scripts(texts)
    _, made = script_looks(scripts)
    found, unread = [], []
    for where, template in made:
        if template == (('any',),):
            unread.append(where)
        else:
            found.append((where, ''.join('.+' if p[0] == 'any' else p[1] for p in template)))
    return sorted(set(found)), sorted(set(unread))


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
        """A line the format prints holds a match that begins on LEAD of the
        format's own characters; a space of the pattern's falls in an
        argument only after a character of the pattern's own there (a name
        of two words), not where a wildcard or the format left off."""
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

        # (state, token, a character of the pattern's own was the last taken in this argument)
        pending = [(s, i, False) for i in starts for s in self.closure({self.start})]
        seen = set(pending)
        while pending:
            s, i, named = pending.pop()
            if s in self.ends:
                return True
            for chars, t in self.moves.get(s, ()):
                for j in skips(i):
                    here = named and j == i
                    if chars == 'end':
                        if j != n:
                            continue
                        k, after = n, False
                    elif j < n and chars & tokens[j][0]:
                        in_argument = tokens[j][0] is ANY and not tokens[j][2]
                        if chars == SPACE and in_argument and not here:
                            continue
                        k = j if tokens[j][1] else j + 1
                        after = in_argument and len(chars) == 1 and k == j
                    else:
                        continue
                    for u in self.closure({t}):
                        if (u, k, after) not in seen:
                            seen.add((u, k, after))
                            pending.append((u, k, after))
        return False


class LogLines(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.formats = unit_lines()
        cls.lines = list(cls.formats.values())
        cls.patterns, cls.unread = script_patterns()

    def test_the_readers_on_a_line_of_each_kind(self):
        # The scripts': a wait's word, a test of a found line, a pattern
        # made of a caller's word.
        found = {p for _, p in self.patterns}
        for pattern in ('quick setup open', 'keys 0x[0-9A-F]+ taken by mailbox 20', 'key .+ down',
                        r'main pane (drawn whole|without a chart) at scale [0-9]+ \(lake chart, '):
            self.assertIn(pattern, found)
        # The readers test a kept line against the argument they are handed.
        scripts = read_scripts()
        for script in scripts:
            for where, i, code in script.code():
                if script.function(i) in READERS:
                    if re.search(r'\[\[ (\$\{log_lines\[i\]\}|\$found_line) =~', code):
                        self.assertIn('=~ $%d ]]' % READERS[script.function(i)], code, where)
        # Their waits, found in them: the waypoint manager's wrapper too.
        looks, _ = script_looks(scripts)
        for name, place in (('wait_log', 1), ('wait_log_after', 2), ('seen_after', 2), ('last_seen', 1),
                            ('step_after', 1), ('wpm_wait', 1), ('pane_is', 2)):
            self.assertEqual(looks.get(name), {(('arg', place, None),)}, name)
        # The unit's: a format with __func__, one with the name written out;
        # a pattern held, not held, one whose match begins in an argument,
        # and one a pointer to two strings cannot print.
        cases = [
            ('quick setup open', True),
            (r'T_HTML_bLoadPage: file:.*/[0-9]+\.pbp at ', True),
            ('menu: SPCO set to 2$', True),
            ('waypoint manager: share of 2 selected items', True),
            ('quick setup opened', False),
            ('update CVEW to [a-z]', False),
            ('SPCO set to 2$', False),
            ('waypoint manager: new group C1 of 2 selected items', False),
            # A name of two words in an argument; words of the pattern's
            # own where a wildcard or the format leaves off are not taken
            # for the rest of an argument.
            ('Lake Scenic Lake was loaded', True),
            ('key thread: cannot open .+ down, mailbox', False),
            ('key .+ down, mailbox', True),
        ]
        for pattern, held in cases:
            with self.subTest(pattern=pattern):
                self.assertEqual(self.held(pattern), held)

    def held(self, pattern):
        p = Pattern(pattern)
        return any(p.held_by(line) for line in self.lines)

    def not_printed(self, patterns):
        """'where: pattern' of each pattern no line of the unit holds, and
        the patterns too short to ask for."""
        unchecked, missing = set(), []
        for where, pattern in patterns:
            p = Pattern(pattern)
            if len(p.lead) < LEAD:
                unchecked.add(pattern)
            elif not any(p.held_by(line) for line in self.lines):
                missing.append('%s: %s' % (where, pattern))
        return missing, unchecked

    def test_every_line_the_scripts_look_for_is_one_the_unit_prints(self):
        self.maxDiff = None
        missing, unchecked = self.not_printed(self.patterns)
        self.assertEqual(missing, [], 'lines the scripts wait for that the unit does not print')
        self.assertEqual(unchecked, set(UNCHECKED))
        self.assertEqual(self.unread, [], 'patterns handed to a wait in a variable not read here')

    def test_the_log_is_read_through_the_readers_alone(self):
        self.assertEqual(stray_reads(read_scripts()), [], 'reads of the log not through the readers')
        # Each way a script could read the log beside them, in a function
        # of its own; and what may stand beside them.
        cases = [
            ('for (( i = 0; i < ${#log_lines[@]}; i++ )); do :; done', True),  # a loop over its lines
            ('[[ ${log_lines[i]} == *", palette $2)" ]]', True),  # a glob
            ('[[ "${log_lines[i]}" =~ $2 ]]', True),  # a quoted left side
            ('[[ $found_line == "main pane drawn whole"* ]]', True),  # a prefix glob
            ('case $found_line in *"drawn whole"*) ;; esac', True),
            ('view=${found_line##* }', True),
            ('[[ ${BASH_REMATCH[3]} == "$2" ]]', True),  # a field compared with a caller's word
            ('grep -q "drawn whole" "$LOG"', True),
            ("awk '/system state/ { print $2 }' \"$LOG\"", True),
            ('while IFS= read -r line; do :; done < "$LOG"', True),
            ('n=$(grep -c "key click" "$ROOT/tarrow.log")', True),
            ('tail -n 15 "$LOG" >&2', False),  # shown to whoever reads the failure
            ('"$BIN/tarrow" >> "$LOG" 2>&1 &', False),
            ('demo_line_ok "$found_line" || fail "the demonstration said: $found_line"', False),
            ('view=${BASH_REMATCH[1]}', False),
        ]
        for line, stray in cases:
            with self.subTest(line=line):
                made_up = 'looks() {\n    %s\n}\n' % line
                said = stray_reads(read_scripts({'made_up': made_up}))
                self.assertEqual(said, ['scripts/made_up:2: ' + line] if stray else [])

    def test_a_wait_behind_a_new_wrapper_is_checked_too(self):
        # Wrappers the scripts do not have, beside them: each is called
        # with a line the unit prints and with one it does not.
        made_up = '\n'.join([
            'menu_wait() { # pattern reason',
            '    local re=$1',
            '    wait_log "$re" "$2" 10',
            '}',
            'after_mark() { shift; menu_wait "$@"; }',
            'outer() {',
            '    inner() { wait_for 10 "$1 not seen" seen_after 0 "$2"; }',
            '    inner "$@"',
            '}',
            'source_drawn() { # source [scale]',
            '    last_after 0 "main pane " && found_is "main pane drawn whole at scale ${2:-[0-9]+} \\\\($1, "',
            '}',
            'key_gone() { first_after 0 "key $1 down" && seen_after "$found_at" "key $1 up"; }',
            "menu_wait 'quick setup open' 'no quick setup'",  # 14
            "menu_wait 'quick setup opened' 'no quick setup'",
            "after_mark 0 'orderly shutdown' 'no shutdown'",
            "after_mark 0 'orderly shut down' 'no shutdown'",
            "outer 'a state' 'system state [0-9]'",
            "outer 'a state' 'system status [0-9]'",  # 19
            "source_drawn 'lake chart' 15",
            "source_drawn 'lake card'",
            'key_gone MENU',
            'key_gone "$k"',
            'pattern=$(cat made_up.txt)',
            'after_mark 0 "$pattern" "an unknown line"',
        ])
        patterns, unread = script_patterns(dict(script_texts(), made_up=made_up))
        mine = [(where, p) for where, p in patterns if where.startswith('scripts/made_up:')]
        self.assertEqual(len(mine), 13, mine)
        missing, _ = self.not_printed(mine)
        self.assertEqual(missing, [
            'scripts/made_up:15: quick setup opened',
            'scripts/made_up:17: orderly shut down',
            'scripts/made_up:19: system status [0-9]',
            r'scripts/made_up:21: main pane drawn whole at scale [0-9]+ \(lake card, ',
        ])
        self.assertIn(('scripts/made_up:20', r'main pane drawn whole at scale 15 \(lake chart, '), mine)
        self.assertIn(('scripts/made_up:23', 'key .+ up'), mine)
        self.assertEqual(unread, ['scripts/made_up:25'])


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
