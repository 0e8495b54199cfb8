#!/usr/bin/env python3
"""Writes the kernel object ids and tables from src/app/kernel_objects.txt.

The build runs this whenever the data file or this script changes and writes
into the build tree; nothing it writes is committed, so what is compiled is
always current with the data file. Outputs:
  --ids      platform/p_ids.h      task, semaphore, mailbox, resource and
                                   queue numbers, and the counts
  --cmds     platform/p_cmd_ids.h  the CMD_ID enumeration
  --header   app/a_kernel_objects.h    the app's view of its tables
  --source   app/a_kernel_objects.cpp  the tables the kernel is given at start
A file is rewritten only when its text changes, so a new command recompiles
only the users of CMD_ID values. A malformed data file (bad row, duplicate
number or name, a gap in the numbers, an unknown name in a binding) stops
the build with the file, the line and the fault.
"""

import argparse
import os
import re
import sys

import tool_args

NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")

# kind: (title, fields after number and name, first number)
KINDS = {
    "task": ("task", ["stack", "priority", "entry"], 1),
    "sema": ("semaphore", [], 1),
    "mbox": ("mailbox", [], 1),
    "res": ("resource", [], 1),
    "queue": ("queue", ["width", "depth"], 1),
    "cmd": ("command", [], 0),
}


class DataError(Exception):
    pass


def parse(path):
    objs = {k: [] for k in KINDS}
    main = None
    pools = {}
    binds = []
    names = {}  # name -> line, over every kind: they share one C++ scope

    def fail(line, text):
        raise DataError(f"{path}:{line}: {text}")

    def number(line, word, what):
        if not re.fullmatch(r"[0-9]+", word):
            fail(line, f"{what} '{word}' is not a number")
        return int(word)

    def claim(line, name):
        if not NAME.match(name):
            fail(line, f"'{name}' is not a valid name")
        if name in names:
            fail(line, f"duplicate name {name} (first on line {names[name]})")
        names[name] = line

    line = 0
    with tool_args.reading(path, "rb") as f:
        for line, raw in enumerate(f, 1):
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError:
                fail(line, "not UTF-8")
            words = text.split("#", 1)[0].split()
            if not words:
                continue
            kind = words[0]
            if kind in KINDS:
                title, fields, first = KINDS[kind]
                if len(words) != 3 + len(fields):
                    fail(line, f"a {title} row has {3 + len(fields)} fields "
                         f"({kind} number name{''.join(' ' + x for x in fields)}), found {len(words)}")
                n = number(line, words[1], f"{title} number")
                rows = objs[kind]
                expected = rows[-1]["n"] + 1 if rows else first
                for r in rows:
                    if r["n"] == n:
                        fail(line, f"duplicate {title} number {n} (first on line {r['line']})")
                if n != expected:
                    fail(line, f"{title} number {n} leaves a gap: expected {expected}")
                claim(line, words[2])
                row = {"n": n, "name": words[2], "line": line}
                if kind == "task":
                    row["stack"] = number(line, words[3], "stack size")
                    row["priority"] = number(line, words[4], "priority")
                    if row["stack"] > 0xFFFF or row["priority"] > 0xFFFF:
                        fail(line, "stack size and priority must fit 16 bits")
                    if not NAME.match(words[5]):
                        fail(line, f"'{words[5]}' is not a valid entry name")
                    row["entry"] = words[5]
                elif kind == "queue":
                    row["width"] = number(line, words[3], "width")
                    row["depth"] = number(line, words[4], "depth")
                    if row["width"] == 0 or row["depth"] == 0:
                        fail(line, "a queue needs a width and a depth above 0")
                rows.append(row)
            elif kind == "main":
                if len(words) != 3:
                    fail(line, "the main row has 3 fields (main number name)")
                if main is not None:
                    fail(line, f"a second main row (first on line {main['line']})")
                n = number(line, words[1], "main thread number")
                claim(line, words[2])
                main = {"n": n, "name": words[2], "line": line}
            elif kind in ("timers", "maps"):
                want = 2 if kind == "timers" else 3
                if len(words) != want:
                    fail(line, f"the {kind} row has {want} fields")
                if kind in pools:
                    fail(line, f"a second {kind} row")
                pools[kind] = [number(line, w, f"{kind} count") for w in words[1:]]
            elif kind == "bind":
                if len(words) != 3:
                    fail(line, "a bind row has 3 fields (bind mailbox semaphore)")
                binds.append({"mbox": words[1], "sema": words[2], "line": line})
            else:
                fail(line, f"unknown row kind '{kind}'")

    end = f"{path}:{line}"
    for kind, (title, _, _) in KINDS.items():
        if not objs[kind]:
            raise DataError(f"{end}: no {title} rows")
    if main is None:
        raise DataError(f"{end}: no main row")
    if main["n"] != len(objs["task"]) + 1:
        raise DataError(f"{path}:{main['line']}: the main thread must be number "
                        f"{len(objs['task']) + 1}, after the last task")
    for kind in ("timers", "maps"):
        if kind not in pools:
            raise DataError(f"{end}: no {kind} row")
    mboxes = {r["name"] for r in objs["mbox"]}
    semas = {r["name"] for r in objs["sema"]}
    bound = {}
    for b in binds:
        if b["mbox"] not in mboxes:
            raise DataError(f"{path}:{b['line']}: {b['mbox']} is no mailbox")
        if b["sema"] not in semas:
            raise DataError(f"{path}:{b['line']}: {b['sema']} is no semaphore")
        if b["mbox"] in bound:
            raise DataError(f"{path}:{b['line']}: {b['mbox']} is bound twice "
                            f"(first on line {bound[b['mbox']]})")
        bound[b["mbox"]] = b["line"]
    return objs, main, pools, binds


HEAD = "// Written by tools/gen_kernel_objects.py from src/app/kernel_objects.txt; edit that file.\n"


def enum(rows, extra=None):
    out = ["enum : S32 {"]
    for r in rows:
        out.append(f"    {r['name']} = {r['n']},")
    if extra:
        out.append(f"    {extra['name']} = {extra['n']},")
    out.append("};")
    return out


def ids_header(objs, main, pools):
    o = [HEAD.rstrip(), "// Numbers of the kernel objects of the program.", "#pragma once",
         '#include "kernel/l_types.h"', ""]
    o += enum(objs["task"], main) + [""]
    for kind in ("sema", "mbox", "res", "queue"):
        o += enum(objs[kind]) + [""]
    counts = [("ntasks", len(objs["task"])), ("nsemas", len(objs["sema"])), ("nmboxes", len(objs["mbox"])),
              ("nres", len(objs["res"])), ("nqueues", len(objs["queue"])), ("ntmrs", pools["timers"][0]),
              ("nmaps", pools["maps"][0]), ("dnmaps", pools["maps"][1])]
    o += [f"constexpr U32 {n} = {v};" for n, v in counts]
    return "\n".join(o) + "\n"


def cmd_header(objs):
    o = [HEAD.rstrip(), "// Commands carried by messages; kernel/l_mbox.h declares the type.", "#pragma once",
         '#include "kernel/l_types.h"', "", "typedef enum tag_CMD_ID : U32 {"]
    o += [f"    {r['name']} = {r['n']}," for r in objs["cmd"]]
    o += ["} CMD_ID;"]
    return "\n".join(o) + "\n"


def app_header(binds):
    o = [HEAD.rstrip(), "// The program's kernel tables.", "#pragma once", '#include "kernel/l_kernel.h"', "",
         "typedef struct tag_MBOX_BINDING {", "    MBOX mbox;", "    SEMA sema;", "} MBOX_BINDING;", "",
         "// Mailbox-to-semaphore bindings made by Main, in order.",
         f"extern const MBOX_BINDING MboxBindings[{len(binds)}];", "",
         "// The tables to install before the first kernel call.",
         "const L_KERNEL_CONFIG* APP_pKernelConfig(void);"]
    return "\n".join(o) + "\n"


def names(var, rows, extra=None):
    o = [f"const char* const {var}[] = {{", '    "",']
    o += [f'    "{r["name"]}",' for r in rows]
    if extra:
        o.append(f'    "{extra["name"]}",')
    return o + ["};", ""]


def app_source(objs, main, pools, binds):
    o = [HEAD.rstrip(), '#include "app/a_kernel_objects.h"', "", '#include "kernel/l_task.h"',
         '#include "platform/p_ids.h"', "", "namespace {", "",
         "// Every entry starts as the stub; Main binds the tasks this program contains.",
         "const TASK_PARAM TaskParams[ntasks] = {"]
    o += [f"    {{{r['stack']}, {r['priority']}, L_TASK_StubEntry}}, // {r['n']} {r['name']} {r['entry']}"
          for r in objs["task"]]
    o += ["};", "", "const QUEUE_PARAM QueueParams[nqueues] = {"]
    o += [f"    {{{r['width']}, {r['depth']}}}, // {r['name']}" for r in objs["queue"]]
    o += ["};", ""]
    o += names("str_tasks", objs["task"], main)
    o += names("str_semaphores", objs["sema"])
    o += names("str_mailboxes", objs["mbox"])
    o += names("str_mutexes", objs["res"])
    o += names("str_queues", objs["queue"])
    o += ["const L_KERNEL_CONFIG s_config = {",
          "    ntasks, TaskParams, nsemas, nmboxes, nres, nqueues, QueueParams, ntmrs, nmaps, dnmaps,",
          "    str_tasks, str_semaphores, str_mailboxes, str_mutexes, str_queues,", "};", "",
          "} // namespace", "", f"const MBOX_BINDING MboxBindings[{len(binds)}] = {{"]
    o += [f"    {{{b['mbox']}, {b['sema']}}}," for b in binds]
    o += ["};", "", "const L_KERNEL_CONFIG* APP_pKernelConfig(void) { return &s_config; }"]
    return "\n".join(o) + "\n"


def write(path, text):
    # An unchanged file keeps its time, so what includes it is not built again.
    try:
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    return
    except (OSError, UnicodeDecodeError):
        pass
    with tool_args.replacing(path, folders=True, encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                 epilog=tool_args.epilog("0 written, 1 DATA unreadable or refused, or an output "
                                                         "not written (named), 2 usage"))
    ap.add_argument("data", metavar="DATA", help="the kernel object data file")
    ap.add_argument("--ids", metavar="OUT.h", help="the id header")
    ap.add_argument("--cmds", metavar="OUT.h", help="the command header")
    ap.add_argument("--header", metavar="OUT.h", help="the application's header")
    ap.add_argument("--source", metavar="OUT.cpp", help="the application's source")
    a = ap.parse_args()
    try:
        objs, main_row, pools, binds = parse(a.data)
    except DataError as e:
        print(f"gen_kernel_objects: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"gen_kernel_objects: {a.data}: {e.strerror}", file=sys.stderr)
        return 1

    def write_all():
        if a.ids:
            write(a.ids, ids_header(objs, main_row, pools))
        if a.cmds:
            write(a.cmds, cmd_header(objs))
        if a.header:
            write(a.header, app_header(binds))
        if a.source:
            write(a.source, app_source(objs, main_row, pools, binds))
    return tool_args.run(ap, write_all, a.ids, a.cmds, a.header, a.source)


if __name__ == "__main__":
    sys.exit(main())
