#!/usr/bin/env python3
"""Writes the JSON reader's case table, in the manner of a public JSON parsing
test suite: texts a reader must accept (y), must refuse (n), and those left to
the implementation (i), each with the value Python's json module reads from an
accepted text.

    tools/json_cases.py <dir>

<dir>/cases.tsv lists the cases, one a line: "file  verdict  name". Each
text is <dir>/<file>.json (its exact bytes); each accepted one also has
<dir>/<file>.expect, Python's reading of it written back by json.dumps (ASCII,
so any reader can take it in).
"""
import json
import os
import sys

import tool_args


def refuse_constant(name):
    raise ValueError(f"{name} is not JSON")


CASES = [
    ("y", "empty object", b"{}"),
    ("y", "empty array", b"[]"),
    ("y", "nested empties", b'{"a":{},"b":[],"c":[[],{}]}'),
    ("y", "all scalars", b'{"s":"x","i":-12,"u":18446744073709551615,"r":2.5,"t":true,"f":false,"n":null}'),
    ("y", "number forms", b"[0,-0,1e3,1E+2,1e-2,-1.5e-3,0.5,123456789012,-9223372036854775808]"),
    ("y", "escapes", b'["\\"\\\\\\/\\b\\f\\n\\r\\t","\\u0041\\u00e9\\u20ac","\\ud83d\\ude00"]'),
    ("y", "raw utf-8", "[\"\u00e9\u20ac\U0001F600\"]".encode()),
    ("y", "whitespace", b' \t\r\n{ "a" : [ 1 , 2 ] }\n '),
    ("y", "deep arrays", b"[" * 150 + b"]" * 150),
    ("y", "object in array", b'[{"a":1},{"b":[2,{"c":3}]}]'),
    ("y", "DEL in string", b'["\x7f"]'),
    ("y", "empty key", b'{"":1}'),
    ("y", "protocol response", b'{"apiver":1,"id":1001,"type":"spiraMsgRsp","method":"getSpiraDepth",'
                               b'"result":"spiraResultSuccess","output":{"leftDepth":-35,"rightDepth":120}}'),
    ("y", "key of 63", b'{"' + b"k" * 63 + b'":1}'),
    ("y", "string of 1023", b'["' + b"s" * 1023 + b'"]'),
    ("y", "200 members", b"{" + b",".join(b'"m%d":%d' % (i, i) for i in range(200)) + b"}"),
    ("y", "brace in string", b'{"a":"}{","b":"\\"}"}'),
    ("y", "largest unsigned", b"[18446744073709551615]"),
    ("y", "small real", b"[-0.0001]"),
    ("n", "empty text", b""),
    ("n", "unclosed object", b'{"a":1'),
    ("n", "unclosed array", b"[1,2"),
    ("n", "unclosed inner", b'{"a":{"b":1}'),
    ("n", "trailing comma object", b'{"a":1,}'),
    ("n", "trailing comma array", b"[1,]"),
    ("n", "leading comma", b"[,1]"),
    ("n", "double comma", b"[1,,2]"),
    ("n", "single quotes", b"['a']"),
    ("n", "unquoted key", b"{a:1}"),
    ("n", "missing colon", b'{"a" 1}'),
    ("n", "missing value", b'{"a":}'),
    ("n", "two roots", b"{}{}"),
    ("n", "trailing garbage", b"[1]x"),
    ("n", "tru", b"[tru]"),
    ("n", "tru brace", b'{"a":tru}'),
    ("n", "True", b"[True]"),
    ("n", "nul", b"[nul]"),
    ("n", "NaN", b"[NaN]"),
    ("n", "Infinity", b"[Infinity]"),
    ("n", "leading zero", b"[01]"),
    ("n", "plus sign", b"[+1]"),
    ("n", "bare point", b"[.5]"),
    ("n", "trailing point", b"[1.]"),
    ("n", "bare exponent", b"[1e]"),
    ("n", "hex", b"[0x1]"),
    ("n", "raw tab in string", b'["a\tb"]'),
    ("n", "raw newline in string", b'["a\nb"]'),
    ("n", "raw return in string", b'["a\rb"]'),
    ("n", "control in string", b'["a\x01b"]'),
    ("n", "bad escape", b'["\\x"]'),
    ("n", "short unicode escape", b'["\\u12"]'),
    ("n", "unclosed string", b'["abc]'),
    ("n", "comment", b"[1]//c"),
    ("i", "too deep", b"[" * 300 + b"]" * 300),
    ("i", "bare scalar", b"1"),
    ("i", "huge integer", b"[18446744073709551616]"),
    ("i", "huge exponent", b"[1e400]"),
    ("i", "lone high surrogate", b'["\\ud800"]'),
    ("i", "lone low surrogate", b'["\\udc00x"]'),
    ("i", "duplicate keys", b'{"a":1,"a":2}'),
    ("i", "invalid utf-8", b'["\xff\xfe"]'),
    ("i", "long key", b'{"' + b"k" * 100 + b'":1}'),
    ("i", "long string", b'["' + b"s" * 1024 + b'"]'),
    ("i", "201 members", b"[" + b",".join(b"%d" % i for i in range(201)) + b"]"),
]


def python_value(text):
    """Python's reading of a text; raises when it refuses it."""
    return json.loads(text.decode("utf-8"), parse_constant=refuse_constant)


def write(folder):
    os.makedirs(folder, exist_ok=True)
    rows = []
    for i, (verdict, name, text) in enumerate(CASES):
        stem = f"{verdict}_{i:03d}"
        with tool_args.replacing(os.path.join(folder, stem + ".json"), "wb") as f:
            f.write(text)
        if verdict == "y":
            with tool_args.replacing(os.path.join(folder, stem + ".expect"), encoding="ascii") as f:
                f.write(json.dumps(python_value(text)))
        rows.append(f"{stem}\t{verdict}\t{name}")
    with tool_args.replacing(os.path.join(folder, "cases.tsv"), encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


def main(argv=None):
    argv = sys.argv if argv is None else argv  # with the program's name, as sys.argv
    return tool_args.folder_main(__doc__, write, argv[1:])


if __name__ == "__main__":
    main()
