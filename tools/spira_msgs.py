#!/usr/bin/env python3
"""Writes anchor-protocol messages from the vocabulary tables of
src/bluetooth/u_bluetooth_spira.h: one good message for every method and every
message type the method allows, and bad ones for each way the parser refuses a
text (header, values, parameter sets, lengths), with oversize variants.

    tools/spira_msgs.py <dir>

Each message is <dir>/<name>.json; <dir>/cases.tsv lists them, one a line:
    name  verdict(good|bad)  method  type  parameter-mask
Good messages are written as the unit composes them (three-space indent,
" : ", members in the composer's order, a line feed at the end), so a good
message parsed and composed again gives its own bytes.
"""
import json
import os
import re
import sys

import tool_args

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "bluetooth", "u_bluetooth_spira.h")

# The composer's member order of the parameters (its fixed order, not the bits').
PARAM_ORDER = ["enable", "leftDepth", "rightDepth", "accessoryPower", "leftAccessoryPower", "rightAccessoryPower",
               "mode", "target", "designation", "leftState", "rightState", "ledType", "ledIntensity",
               "panelIntensity", "macAddress", "peerType", "deviceName", "version", "numBytes", "encryptionKey",
               "data", "connected", "battery", "serialNumber", "pairingEvent", "port"]

# The value table each named parameter reads (macro names of the header).
NAMED = {"accessoryPower": "POWER", "leftAccessoryPower": "POWER", "rightAccessoryPower": "POWER",
         "mode": "MODE", "target": "TARGET", "designation": "DESIGNATION", "leftState": "STATE",
         "rightState": "STATE", "ledType": "LED", "ledIntensity": "INTENSITY", "panelIntensity": "INTENSITY",
         "peerType": "PEER", "pairingEvent": "PAIRING"}
INTS = {"leftDepth", "rightDepth", "version", "numBytes", "battery", "port", "encryptionKey"}
BOOLS = {"enable", "connected"}
TEXTS = {"deviceName": 32, "serialNumber": 16}

TYPES = ["spiraMsgCmd", "spiraMsgRsp", "spiraMsgNotify", "spiraMsgNak"]
PARAM_MEMBER = {"spiraMsgCmd": "input", "spiraMsgRsp": "output", "spiraMsgNotify": "notify"}


def macro(text, name):
    """The body of a #define, continuation lines joined."""
    m = re.search(r"#define " + name + r"\(X\)((?:.*\\\n)*.*)", text)
    if not m:
        raise SystemExit(f"{HEADER}: no {name}")
    return m.group(1).replace("\\\n", " ")


def tables(header=HEADER):
    with open(header, encoding="utf-8") as f:
        text = f.read()
    methods = [(wire, int(cmd), int(rsp), int(notify)) for _, wire, cmd, rsp, notify in
               re.findall(r'X\((\w+), "(\w+)", (-?\d+), (-?\d+), (-?\d+)\)', macro(text, "SPIRA_METHODS"))]
    params = [(name, int(bit, 16)) for _, name, bit in
              re.findall(r'X\((\w+), "(\w+)", (0x[0-9a-fA-F]+)\)', macro(text, "SPIRA_PARAMS"))]
    values = {}
    for key in set(NAMED.values()) | {"MSG", "RESULT"}:
        rows = re.findall(r"X\((\w+), (-?\d+)\)", macro(text, f"SPIRA_{key}_VALUES"))
        values[key] = [(name, int(v)) for name, v in rows]
    return methods, params, values


def known(values, key, index=0):
    """A name of the table other than its Unknown row."""
    names = [n for n, v in values[key] if v != -1]
    return names[index % len(names)]


def param_value(name, values, seed):
    if name in BOOLS:
        return seed % 2 == 0
    if name in INTS:
        return [-1200, 0, 7, 2147483647, -2147483648][seed % 5] if name in ("leftDepth", "version") else 10 + seed
    if name in NAMED:
        return known(values, NAMED[name], seed)
    if name in TEXTS:
        return ("Bow unit " if name == "deviceName" else "SN")[:TEXTS[name]] + str(seed)
    if name == "macAddress":
        return "%02X:%02X:%02X:%02X:%02X:%02X" % tuple((seed * 37 + i * 11) & 0xFF for i in range(6))
    if name == "data":
        return 18446744073709551615 - seed
    raise SystemExit(f"no value for {name}")


def params_of(mask, params, values, seed):
    names = [n for n, bit in params if mask & bit]
    return {n: param_value(n, values, seed + i) for i, n in enumerate(sorted(names, key=PARAM_ORDER.index))}


def message(wire, mtype, mask, params, values, seed):
    m = {"apiver": 1, "id": 1001 + seed, "type": mtype, "method": wire}
    if mtype == "spiraMsgRsp":
        m["result"] = known(values, "RESULT", seed)
    if mtype in PARAM_MEMBER:
        m[PARAM_MEMBER[mtype]] = params_of(mask, params, values, seed) if mask else None
    return m


def text(obj):
    return json.dumps(obj, indent=3, separators=(",", " : ")) + "\n"


def good_cases(methods, params, values):
    seed = 0
    for wire, *masks in methods:
        for mtype, mask in zip(TYPES, masks + [0]):
            if mask == -1:
                continue
            seed += 1
            yield f"good_{wire}_{mtype[8:].lower()}", message(wire, mtype, mask, params, values, seed), wire, mtype, mask


def bad_cases(methods, params, values):
    """(name, text) for each way a text is refused."""
    by_wire = {wire: (cmd, rsp, notify) for wire, cmd, rsp, notify in methods}
    bit = dict(params)

    def base(wire="setSpiraMode", mtype="spiraMsgCmd"):
        masks = list(by_wire[wire]) + [0]
        return message(wire, mtype, masks[TYPES.index(mtype)], params, values, 3)

    def with_(m, key, value):
        m = dict(m)
        m[key] = value
        return m

    def without(m, key):
        return {k: v for k, v in m.items() if k != key}

    def with_param(wire, mtype, name, value):
        m = base(wire, mtype)
        member = PARAM_MEMBER[mtype]
        m[member] = dict(m[member] or {})
        m[member][name] = value
        return m

    # The text itself.
    yield "bad_text_not_json", "{\"apiver\" : 1, \"id\" : 5,"
    yield "bad_text_array", text([base()])
    yield "bad_text_three_members", text({"apiver": 1, "id": 5, "type": "spiraMsgNak"})
    # Header members.
    yield "bad_header_unknown_member", text(with_(base(), "extra", 1))
    yield "bad_header_apiver_2", text(with_(base(), "apiver", 2))
    yield "bad_header_apiver_wraps_to_1", text(with_(base(), "apiver", 2 ** 32 + 1))
    yield "bad_header_apiver_string", text(with_(base(), "apiver", "1"))
    yield "bad_header_id_negative", text(with_(base(), "id", -1))
    yield "bad_header_id_past_32_bits", text(with_(base(), "id", 2 ** 32 + 1001))
    yield "bad_header_id_real", text(with_(base(), "id", 1001.5))
    yield "bad_header_type_unknown_row", text(with_(base(), "type", "spiraMsgUnknown"))
    yield "bad_header_type_no_row", text(with_(base(), "type", "spiraMsgSomething"))
    yield "bad_header_method_unknown_row", text(with_(base(), "method", "spiraMethodUnknown"))
    yield "bad_header_method_no_row", text(with_(base(), "method", "SetSpiraMode"))
    yield "bad_header_result_unknown_row", text(with_(base("getSpiraMode", "spiraMsgRsp"), "result",
                                                      "spiraResultUnknown"))
    yield "bad_header_cmd_with_result", text(with_(base(), "result", "spiraResultSuccess"))
    yield "bad_header_rsp_without_result", text(without(base("getSpiraMode", "spiraMsgRsp"), "result"))
    yield "bad_header_cmd_without_input", text(without(base(), "input"))
    yield "bad_header_cmd_with_output", text({("output" if k == "input" else k): v for k, v in base().items()})
    yield "bad_header_nak_with_input", text(with_(base("setSpiraMode", "spiraMsgNak"), "input", None))
    yield "bad_header_input_not_object", text(with_(base(), "input", [1]))
    # Parameter sets.
    yield "bad_set_notify_not_allowed", text(message("setSpiraMode", "spiraMsgNotify", bit["mode"], params, values, 1))
    yield "bad_set_missing_member", text(with_(base("getDeviceInfo", "spiraMsgRsp"), "output",
                                               without(base("getDeviceInfo", "spiraMsgRsp")["output"], "battery")))
    yield "bad_set_extra_member", text(with_param("setSpiraMode", "spiraMsgCmd", "target", known(values, "TARGET")))
    yield "bad_set_unknown_member", text(with_param("setSpiraMode", "spiraMsgCmd", "speed", 3))
    # Parameter values.
    yield "bad_value_name_unknown_row", text(with_param("setSpiraMode", "spiraMsgCmd", "mode", "spiraModeUnknown"))
    yield "bad_value_name_no_row", text(with_param("setSpiraMode", "spiraMsgCmd", "mode", "spiraModeFast"))
    yield "bad_value_name_not_string", text(with_param("setSpiraMode", "spiraMsgCmd", "mode", 1))
    yield "bad_value_int_past_32_bits", text(with_param("getSpiraDepth", "spiraMsgRsp", "leftDepth", 2 ** 32 + 5))
    yield "bad_value_int_below_int_min", text(with_param("getSpiraDepth", "spiraMsgRsp", "leftDepth", -2 ** 31 - 1))
    yield "bad_value_int_real", text(with_param("getSpiraDepth", "spiraMsgRsp", "leftDepth", 1.5))
    yield "bad_value_bool_number", text(with_param("notifySpiraMode", "spiraMsgCmd", "enable", 1))
    yield "bad_value_mac_short", text(with_param("forgetDevice", "spiraMsgCmd", "macAddress", "01:02:03"))
    yield "bad_value_mac_not_hex", text(with_param("forgetDevice", "spiraMsgCmd", "macAddress", "zz:02:03:04:05:06"))
    yield "bad_value_data_negative", text(with_param("authChallenge", "spiraMsgCmd", "data", -1))
    # Oversize.
    info = base("getDeviceInfo", "spiraMsgRsp")
    for name, limit in TEXTS.items():
        out = dict(info["output"])
        out[name] = "N" * (limit + 1)
        yield f"bad_oversize_{name}", text(with_(info, "output", out))
    yield "bad_oversize_string_1024", text(with_(base(), "extra", "s" * 1024))
    yield "bad_oversize_key_64", text(with_param("setSpiraMode", "spiraMsgCmd", "k" * 64, 1))
    yield "bad_oversize_members_201", text(with_(base(), "input", {f"m{i}": i for i in range(201)}))
    yield "bad_oversize_nesting_250", text(with_(base(), "input", "")).replace('""', "[" * 250 + "]" * 250)
    yield "bad_oversize_data_past_64_bits", text(with_param("authChallenge", "spiraMsgCmd", "data", 2 ** 64))


def write(folder):
    methods, params, values = tables()
    os.makedirs(folder, exist_ok=True)
    rows = []
    for name, obj, wire, mtype, mask in good_cases(methods, params, values):
        body = text(obj)
        rows.append(f"{name}\tgood\t{wire}\t{mtype}\t{mask}")
        with tool_args.replacing(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
            f.write(body)
    for name, body in bad_cases(methods, params, values):
        rows.append(f"{name}\tbad\t-\t-\t-")
        with tool_args.replacing(os.path.join(folder, name + ".json"), encoding="utf-8") as f:
            f.write(body)
    with tool_args.replacing(os.path.join(folder, "cases.tsv"), encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")
    return rows


def main(argv=None):
    argv = sys.argv if argv is None else argv  # with the program's name, as sys.argv
    return tool_args.folder_main(__doc__, write, argv[1:])


if __name__ == "__main__":
    main()
