#!/usr/bin/env python3
"""The README stays true where a machine can tell: every tool, script, option
and variable it names exists, every tool in tools/ is named, and it stays short.

TOOLS_BIN is the build's tools folder, TARROW_BINARY the unit (their --help
is asked for the options the README gives them).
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


def readme():
    with open(README, encoding="utf-8") as f:
        return f.read()


def spans(text):
    """Inline code spans and the lines of indented code blocks."""
    found = re.findall(r"`([^`\n]+)`", text)
    found += [line.strip() for line in text.splitlines() if line.startswith("    ") and line.strip()]
    return found


def tree_text():
    """Every source, script and tool of the tree, for variable names."""
    parts = []
    for top in ("src", "scripts", "tests", "tools", "cmake", ".ci"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            if "corpus" in folder or "golden" in folder:
                continue
            for name in files:
                if name.endswith((".cpp", ".h", ".py", ".sh", ".txt", ".cmake")) or "." not in name:
                    try:
                        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                            parts.append(f.read())
                    except OSError:
                        pass
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        parts.append(f.read())
    return "\n".join(parts)


def tool_names():
    return set(tool_cli_test.cpp_tools()) | set(tool_cli_test.python_tools())


def help_text(words):
    p = subprocess.run(words + ["--help"], capture_output=True, text=True, timeout=120, cwd=ROOT)
    return p.returncode, p.stdout + p.stderr


class Readme(unittest.TestCase):
    def setUp(self):
        self.text = readme()
        self.code = spans(self.text)

    def test_it_is_short(self):
        self.assertLess(len(self.text.splitlines()), 200)

    def test_every_tool_is_named_and_every_name_is_a_tool(self):
        named = set()
        for span in self.code:
            for word in re.findall(r"(?:tools/)?([a-z_0-9]+)(\.py)?\b", span):
                named.add(word[0])
        table = re.findall(r"^\| (`[^|]+`) \|", self.text.split("\n## Tools\n", 1)[1], re.M)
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
        for path in set(re.findall(r"\b((?:scripts|docs|cmake|src|tests)/[A-Za-z_0-9./-]*[A-Za-z_0-9])", self.text)):
            # Placeholders: src/<library>/, tests/fuzz/corpus/NAME.
            if "<" in path or any(part.isupper() for part in path.split("/")):
                continue
            with self.subTest(path=path):
                self.assertTrue(os.path.exists(os.path.join(ROOT, path)), path)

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

    def test_every_variable_named_is_read(self):
        tree = tree_text()
        names = set(re.findall(r"`([A-Z][A-Z0-9]*_[A-Z0-9_]+|JOBS)`", self.text))
        self.assertIn("TARROW_DEVROOT", names)
        for name in sorted(names - OUTSIDE):
            with self.subTest(variable=name):
                read = re.search(r"(getenv\(\"|environ(\.get\(|\[)['\"]|\$\{?|ENV\{)" + name + r"\b", tree)
                self.assertTrue(read, name + " is read nowhere in the tree")


if __name__ == "__main__":
    unittest.main()
