#!/usr/bin/env python3
"""The README stays true where a machine can tell: every tool, script, path,
option, subcommand, key and variable it names exists and is taken, every tool
in tools/ and every script in scripts/ is named, the exit statuses and the
variables' users and defaults are the code's, and it stays short.

TOOLS_BIN is the build's tools folder, TARROW_BINARY the unit (their --help
is asked for the options, keys and statuses the README gives them); both are
required.
"""
import os
import re
import subprocess
import unittest

import tool_cli_test

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
README = os.path.join(ROOT, "README.md")
TOOLS_BIN = os.environ.get("TOOLS_BIN", "")
TARROW = os.environ.get("TARROW_BINARY", "")

# Variables the README may name that come from outside the tree.
OUTSIDE = {"PATH"}
# Capitalised words of the hand-started unit's section that are not keys.
NOT_KEYS = {"GPS", "PC", "SIGINT", "SIGTERM"}


def readme():
    with open(README, encoding="utf-8") as f:
        return f.read()


def spans(text):
    """Inline code spans (one may run over a line end) and the lines of indented code blocks."""
    found = [s.replace("\n", " ") for s in re.findall(r"`([^`]+)`", text)]
    found += [line.strip() for line in text.splitlines() if line.startswith("    ") and line.strip()]
    return found


def code_lines(text):
    """The indented code blocks' lines and the code spans, each command of them apart (at ";"),
    without their comments."""
    out = []
    for span in spans(text):
        out += [c.strip() for c in span.split("#")[0].split(";") if c.strip()]
    return out


def prose(text):
    """The text without its code spans and code blocks."""
    text = re.sub(r"`[^`]+`", " ", text)
    return "\n".join(line for line in text.splitlines() if not line.startswith("    "))


def section(text, title):
    return text.split("\n## " + title + "\n", 1)[1].split("\n## ", 1)[0]


def tree_files():
    """Path -> text of every source, script and tool of the tree."""
    files = {}
    for top in ("src", "scripts", "tests", "tools", "cmake", "bench", ".ci"):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            if "corpus" in folder or "golden" in folder:
                continue
            for name in names:
                path = os.path.join(folder, name)
                if path == os.path.abspath(__file__):
                    continue
                if name.endswith((".cpp", ".h", ".c", ".py", ".sh", ".txt", ".cmake")) or "." not in name:
                    try:
                        with open(path, encoding="utf-8", errors="replace") as f:
                            files[os.path.relpath(path, ROOT)] = f.read()
                    except OSError:
                        pass
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        files["CMakeLists.txt"] = f.read()
    return files


def tree_text():
    return "\n".join(tree_files().values())


def reads(text, name):
    return re.search(r"(getenv\(\"|environ(\.get\(|\[)['\"]|\$\{?|ENV\{)" + name + r"\b", text)


def shell_parts(text):
    """A sourced file's top level, and its functions' bodies by name."""
    top, functions, current = [], {}, None
    for line in text.splitlines():
        if line.lstrip().startswith("#"):
            continue  # comments name functions too
        if current is not None:
            functions[current].append(line)
            if line == "}":
                current = None
            continue
        m = re.match(r"^([A-Za-z_][A-Za-z_0-9]*)\(\)\s*\{", line)
        if m:
            functions[m.group(1)] = [line]
            if not line.rstrip().endswith("}"):
                current = m.group(1)
        else:
            top.append(line)
    return "\n".join(top), {n: "\n".join(b) for n, b in functions.items()}


def script_texts():
    """scripts/NAME -> its text, with the top level of the files it sources and the
    functions of theirs it calls (and those call)."""
    folder = os.path.join(ROOT, "scripts")
    out = {}
    for name in os.listdir(folder):
        if name.endswith(".sh"):
            continue
        with open(os.path.join(folder, name)) as f:
            text = "\n".join(line for line in f.read().splitlines() if not line.lstrip().startswith("#"))
        functions = {}
        for sourced in re.findall(r"^\s*\. scripts/(\S+\.sh)", text, re.M):
            with open(os.path.join(folder, sourced)) as f:
                top, bodies = shell_parts(f.read())
            text += "\n" + top
            functions.update(bodies)
        called, todo = set(), [text]
        while todo:
            for word in set(re.findall(r"[A-Za-z_][A-Za-z_0-9]*", todo.pop())) & set(functions) - called:
                called.add(word)
                todo.append(functions[word])
        out[name] = "\n".join([text] + [functions[f] for f in sorted(called)])
    return out


def defaults_in(path, text, name):
    """The defaults a file gives the variable where it reads it: ${NAME:-X}, environ.get("NAME", "X")."""
    found = re.findall(r"\$\{" + name + r":-([^}]*)\}", text)
    found += re.findall(r"environ\.get\(\s*['\"]" + name + r"['\"]\s*,\s*['\"]([^'\"]*)['\"]", text)
    return ["the number of cores" if d == "$(nproc)" else d.rstrip("/") for d in found]


def tool_names():
    return set(tool_cli_test.cpp_tools()) | set(tool_cli_test.python_tools())


def help_text(words):
    p = subprocess.run(words + ["--help"], capture_output=True, text=True, timeout=120, cwd=ROOT)
    return p.returncode, p.stdout + p.stderr


def sendkey_words():
    """The key names sendkey takes and its actions, from its --help."""
    st, usage = help_text([os.path.join(TOOLS_BIN, "sendkey")])
    assert st == 0, usage
    keys = set(re.search(r"^keys: (.*)$", usage, re.M).group(1).split())
    actions = set(re.search(r"KEY \[([a-z|]+)\]", usage).group(1).split("|"))
    return keys, actions


def exit_paragraph(usage):
    m = re.search(r"exit status:(.*?)(\n\n|$)", usage, re.S | re.I)
    return m.group(1) if m else ""


def targets_of(folder):
    """Programs folder/CMakeLists.txt builds: add_executable(NAME ...), and PREFIX${name} for each
    source of the folder."""
    path = os.path.join(ROOT, folder, "CMakeLists.txt")
    if not os.path.exists(path):
        return set()
    with open(path) as f:
        text = f.read()
    names = set(re.findall(r"add_executable\(([A-Za-z_0-9]+)\s", text))
    for prefix in re.findall(r"add_executable\(([A-Za-z_0-9]*)\$\{", text):
        names |= {prefix + f[:-4] for f in os.listdir(os.path.join(ROOT, folder)) if f.endswith(".cpp")}
    return names


class Readme(unittest.TestCase):
    def setUp(self):
        self.text = readme()
        self.code = spans(self.text)

    def test_the_built_programs_are_given(self):
        """Without them the checks of the C++ tools' and the unit's words would pass unchecked."""
        self.assertTrue(TOOLS_BIN and os.path.isdir(TOOLS_BIN), "TOOLS_BIN=%r is no build's tools folder" % TOOLS_BIN)
        for name in tool_cli_test.cpp_tools():
            self.assertTrue(os.access(os.path.join(TOOLS_BIN, name), os.X_OK), "%s is not built in TOOLS_BIN" % name)
        self.assertTrue(TARROW and os.access(TARROW, os.X_OK), "TARROW_BINARY=%r is no program" % TARROW)

    def test_it_is_short(self):
        self.assertLess(len(self.text.splitlines()), 200)

    def test_every_tool_is_named_and_every_name_is_a_tool(self):
        named = set()
        for span in self.code:
            for word in re.findall(r"(?:tools/)?([a-z_0-9]+)(\.py)?\b", span):
                named.add(word[0])
        table = re.findall(r"^\| (`[^|]+`) \|", section(self.text, "Tools"), re.M)
        in_table = {w.removesuffix(".py") for row in table for w in re.findall(r"`([^`]+)`", row)}
        tools = tool_names()
        self.assertEqual(sorted(tools - named), [], "tools the README does not name")
        rows = in_table - {"tool"}
        self.assertEqual(sorted(rows - tools), [], "tool rows naming no tool")
        for path in re.findall(r"(?<![/\w])tools/([A-Za-z_0-9.]+)", self.text):
            if path.split(".")[0].isupper():
                continue  # tools/NAME.py
            self.assertTrue(os.path.exists(os.path.join(ROOT, "tools", path)), path)

    def test_every_script_and_path_named_exists(self):
        pattern = r"(?<![\w/])((?:scripts|docs|cmake|src|tests|\.ci)/[A-Za-z_0-9./-]*[A-Za-z_0-9])"
        for path in set(re.findall(pattern, self.text)):
            # Placeholders: src/<library>/, tests/fuzz/corpus/NAME.
            if "<" in path or any(part.isupper() for part in path.split("/")):
                continue
            with self.subTest(path=path):
                self.assertTrue(os.path.exists(os.path.join(ROOT, path)), path)

    def test_every_build_path_is_made(self):
        """A path under build/: its folder made by a script or by a command the README gives, and
        below that a program the build makes or a path a script names."""
        scripts = "\n".join(tree_files()[p] for p in tree_files() if p.startswith(("scripts/", ".ci/")))
        made_here = set(re.findall(r"(?:-B\s+|tools/\w+\.py\s+(?:--?[a-z-]+\s+)*)(build/[\w.-]+)",
                                   "\n".join(code_lines(self.text))))
        paths = set(re.findall(r"(?<![\w/])(build/[A-Za-z_0-9.*/<>-]*[A-Za-z_0-9>*/])", self.text))
        self.assertGreater(len(paths), 5)
        for path in paths:
            parts = path.rstrip("/").split("/")
            # Up to a placeholder: build/*/tools/, build/fuzz/corpus/NAME.
            known = []
            for p in parts:
                if "<" in p or p.isupper():
                    break
                known.append(p)
            with self.subTest(path=path):
                top = "/".join(known[:2])
                if known[1:2] != ["*"]:
                    self.assertTrue(re.search(re.escape(top) + r"\b", scripts) or top in made_here,
                                    "no script or command of the README makes " + top)
                rest = known[2:]
                if not rest or len(known) < len(parts):
                    prefix = "/".join(known)
                    if len(known) > 2:
                        self.assertIn(prefix, scripts, "no script names " + prefix)
                    continue
                if os.path.isdir(os.path.join(ROOT, *rest)):
                    continue  # a source folder's build folder: build/release/tools/
                self.assertIn(rest[-1], targets_of("/".join(rest[:-1])),
                              "%s builds no %s" % ("/".join(rest[:-1]) or "the tree", rest[-1]))

    def test_the_layout_names_every_script_and_the_libraries(self):
        layout = section(self.text, "Layout")
        row = re.search(r"^\| `scripts/` \| (.*) \|$", layout, re.M)
        self.assertIsNotNone(row)
        named = set(re.findall(r"`([^`]+)`", row.group(1)))
        self.assertEqual(named, set(os.listdir(os.path.join(ROOT, "scripts"))))
        for folder, what in re.findall(r"^\| `([a-z]+(?:/[a-z]+)*/)` \| (.*) \|$", layout, re.M):
            for name in re.findall(r"`([A-Za-z_0-9-]+\.[a-z]+)`", what):
                with self.subTest(folder=folder, name=name):
                    self.assertTrue(os.path.exists(os.path.join(ROOT, folder, name)), folder + name)
        with open(os.path.join(ROOT, "src", "LAYERS")) as f:
            libraries = [line for line in f if re.match(r"^[a-z0-9]+:", line)]
        said = re.search(r"the (\d+) of `src/LAYERS`", layout)
        self.assertIsNotNone(said)
        self.assertEqual(int(said.group(1)), len(libraries))

    def test_every_option_named_is_taken(self):
        """An option given beside a script or tool is in its --help."""
        checked = 0
        for span in self.code:
            words = [w.strip("[]") for w in span.split()]
            command = None
            for w in words:
                m = re.match(r"^(?:build/\S*/tools/|tools/)?([a-z_0-9]+)(\.py)?$", w)
                path = None
                if w.startswith("scripts/"):
                    path = [os.path.join(ROOT, w)]
                elif w.startswith("cmake/") and w.endswith(".py"):
                    path = ["python3", os.path.join(ROOT, w)]
                elif m and m.group(1) in tool_names():
                    name = m.group(1)
                    if name in tool_cli_test.cpp_tools():
                        path = [os.path.join(TOOLS_BIN, name)]
                        self.assertTrue(os.access(path[0], os.X_OK), "%s is not built in TOOLS_BIN" % name)
                    else:
                        path = ["python3", os.path.join(ROOT, "tools", name + ".py")]
                elif w == "tarrow":
                    path = [TARROW]
                if path is not None and os.path.exists(path[-1]):
                    command = path
                    continue
                if command is not None and re.match(r"^--[a-z][a-z-]*$", w) and w != "--help":
                    with self.subTest(command=command[-1], option=w):
                        st, out = help_text(command)
                        self.assertEqual(st, 0, out)
                        self.assertIn(w, out)
                        checked += 1
        self.assertGreater(checked, 0)

    def test_every_subcommand_named_is_the_scripts(self):
        checked = 0
        for line in code_lines(self.text):
            words = line.split()
            for i, w in enumerate(words[:-1]):
                sub = words[i + 1]
                if not w.startswith("scripts/") or not re.fullmatch(r"[a-z][a-z-]*", sub):
                    continue
                with self.subTest(script=w, word=sub):
                    st, usage = help_text([os.path.join(ROOT, w)])
                    self.assertEqual(st, 0, usage)
                    self.assertRegex(usage, r"\b" + re.escape(w) + " " + sub + r"\b")
                    checked += 1
        self.assertGreater(checked, 2)

    def test_every_key_named_is_sendkeys(self):
        keys, actions = sendkey_words()
        unit = section(self.text, "Starting one unit by hand")
        listed = re.search(r"The keys:\s+([A-Z_ \n]+);", unit)
        self.assertIsNotNone(listed)
        self.assertEqual(set(listed.group(1).split()), keys)
        for word in re.findall(r"\b[A-Z][A-Z_]+\b", prose(unit)):
            if word not in NOT_KEYS:
                self.assertIn(word, keys, "%s is no key sendkey knows" % word)
        said = 0
        for line in code_lines(self.text):
            words = line.split()
            at = next((i for i, w in enumerate(words) if w.endswith("/sendkey") or w == "sendkey"), None)
            if at is None:
                continue
            rest = words[at + 1:]
            while rest and rest[0].startswith("--"):
                rest = rest[2:]
            for w in rest:
                self.assertTrue(w.upper() in keys or w in actions, "sendkey %s: %s is no key" % (line, w))
                said += 1
        for action in re.findall(r"`KEY ([a-z]+)`", unit):
            self.assertIn(action, actions)
            said += 1
        self.assertGreater(said, 2)

    def test_the_units_words_are_its_own(self):
        self.assertTrue(os.path.exists(TARROW), TARROW)
        st, usage = help_text([TARROW])
        self.assertEqual(st, 0, usage)
        said = re.search(r"`tarrow --help` lists the program's words: (.*?)\. Its exit", self.text, re.S)
        self.assertIsNotNone(said)
        words = re.findall(r"`([a-z_]+)(?: [A-Z]+)?`", said.group(1))
        self.assertGreater(len(words), 10)
        for w in words:
            self.assertIn("[" + w, usage, w)
        listed = re.findall(r"\[([a-z_]+)", usage)
        self.assertEqual(sorted(set(listed) - set(words)), [], "words the README leaves out")
        ids = re.search(r"task ids (\d+) to (\d+)", said.group(1))
        self.assertIsNotNone(ids)
        self.assertIn("task ids %s to %s," % ids.groups(), usage)

    def test_the_units_exit_statuses_are_the_codes(self):
        said = re.search(r"Its exit\s+statuses:\s+(.*?)\.\s", self.text, re.S)
        self.assertIsNotNone(said)
        claimed = set(re.findall(r"(?:^|,\s)(\d+\+?)", said.group(1)))
        code = set()
        for path, text in tree_files().items():
            if path.startswith("src/"):
                code |= {n + ("+" if plus else "") for n, plus in
                         re.findall(r"__FILE__, __LINE__, (\d+)( \+ \w+)?\)", text)}
        self.assertEqual(claimed, code)

    def test_the_scripts_exit_statuses_are_in_their_help(self):
        general = re.search(r"Every script and tool exits 0 on success, 1 on failure .*?, 2 for a command line it "
                            r"refuses", self.text, re.S)
        self.assertIsNotNone(general)
        for name in script_texts():
            with self.subTest(script=name):
                st, usage = help_text([os.path.join(ROOT, "scripts", name)])
                self.assertRegex(exit_paragraph(usage), r"(?s)^\s*0 .*\b1 .*\b2 usage")
        # The tools that keep another status for a refused command line list it.
        for name, status in tool_cli_test.USAGE.items():
            with self.subTest(tool=name):
                st, usage = help_text(tool_cli_test.command(name))
                self.assertRegex(exit_paragraph(usage), r"\b%d\b[^;.]*(usage|command line)" % status)
        # A status given beside a script's command: "scripts/unit stop  # ... status 10".
        checked = 0
        for line in (line.strip() for line in self.text.splitlines() if line.startswith("    ")):
            m = re.match(r"(scripts/\S+)(.*?)#.*\bstatus (\d+)", line)
            if m:
                st, usage = help_text([os.path.join(ROOT, m.group(1))])
                self.assertIn("status " + m.group(3), usage, line)
                checked += 1
        self.assertGreater(checked, 0)

    def test_fuzz_alone_lists_the_targets(self):
        self.assertRegex(self.text, r"`scripts/fuzz` alone lists the targets of `tests/fuzz/`")
        p = subprocess.run([os.path.join(ROOT, "scripts", "fuzz")], capture_output=True, text=True, timeout=60,
                           cwd=ROOT)
        self.assertEqual(p.returncode, 0, p.stderr)
        targets = {f[:-4] for f in os.listdir(os.path.join(ROOT, "tests", "fuzz")) if f.endswith(".cpp")}
        self.assertEqual(set(p.stdout.split()), targets - {"replay_main"})

    def test_every_variable_named_is_read(self):
        tree = tree_text()
        names = set(re.findall(r"`([A-Z][A-Z0-9]*_[A-Z0-9_]+|JOBS)`", self.text))
        self.assertIn("TARROW_DEVROOT", names)
        for name in sorted(names - OUTSIDE):
            with self.subTest(variable=name):
                self.assertTrue(reads(tree, name), name + " is read nowhere in the tree")

    def variable_rows(self):
        rows = re.findall(r"^\| `([A-Z_]+)` \| ([^|]+) \| ([^|]+) \| [^|]+ \|$",
                          section(self.text, "Environment variables"), re.M)
        self.assertGreater(len(rows), 10)
        return rows

    def test_the_variables_users_are_the_readers(self):
        files = tree_files()
        scripts = script_texts()
        for name, users, _ in self.variable_rows():
            labels = [u.strip().strip("`") for u in users.split(",")]
            with self.subTest(variable=name):
                for label in labels:
                    if label == "tarrow":
                        where = [t for p, t in files.items() if p.startswith("src/")]
                    elif label in ("tools", "tests"):
                        where = [t for p, t in files.items() if p.startswith(label + "/")]
                    elif label == "key scenario":
                        where = [t for p, t in files.items() if p.startswith("tests/ui/keys/")]
                    elif label.endswith(".py"):
                        where = [files.get("tools/" + label, "")]
                    else:
                        self.assertIn(label, scripts, "no script " + label)
                        where = [scripts[label]]
                    self.assertTrue(any(reads(t, name) for t in where), "%s does not read %s" % (label, name))
                readers = {s for s, t in scripts.items() if reads(t, name)}
                self.assertEqual(sorted(readers - set(labels)), [], "scripts reading %s not named" % name)
                if "tools" not in labels:
                    tools = {p[len("tools/"):] for p, t in files.items()
                             if p.startswith("tools/") and p.endswith(".py") and reads(t, name)}
                    self.assertEqual(sorted(tools - set(labels)), [], "tools reading %s not named" % name)

    def test_the_variables_defaults_are_the_codes(self):
        files = tree_files()
        sourced_by = {}
        for script, text in script_texts().items():
            for sh in re.findall(r"^\s*\. scripts/(\S+\.sh)", text, re.M):
                sourced_by.setdefault("scripts/" + sh, set()).add(script)
        for name, _, default in self.variable_rows():
            default = default.strip()
            m = re.fullmatch(r"(.*?)(?: \((.*)\))?", default)
            main, aside = m.group(1), m.group(2) or ""
            exceptions = dict(re.findall(r"`([a-z-]+)`: (\S+)", aside))
            literal = main.strip("`").rstrip("/") if re.fullmatch(r"`[^`]+`|\d+", main) else None
            with self.subTest(variable=name, default=default):
                found = 0
                for path, text in files.items():
                    if not reads(text, name):
                        continue
                    owners = sourced_by.get(path, {os.path.basename(path)})
                    for value in defaults_in(path, text, name):
                        if main.startswith("unset") or literal is None and main != "the number of cores":
                            self.assertEqual(value, "", "%s gives %s the default %s" % (path, name, value))
                            continue
                        for owner in owners:
                            self.assertEqual(value, exceptions.get(owner, literal or main), "%s (%s)" % (path, owner))
                        found += 1
                    if literal and "/" in literal and path.endswith(".cpp") and '"%s"' % literal in text:
                        found += 1
                if literal is not None or main == "the number of cores":
                    self.assertGreater(found, 0, "no reader of %s gives it a default" % name)
                for owner in exceptions:
                    self.assertIn(owner, script_texts(), "no script " + owner)


if __name__ == "__main__":
    unittest.main()
