#!/usr/bin/env python3
"""The base-map data writer lays out the dictionary, features and
presentation it names in its catalog, and each broken flag spoils exactly
what it says. The file set is read back here with a small reader of its own."""
import os
import struct
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import zuzwriter  # noqa: E402
import zuzwriter_data  # noqa: E402


def build(*flags):
    parser = zuzwriter.build_parser([zuzwriter_data])
    tmp = tempfile.TemporaryDirectory()
    opts = parser.parse_args([tmp.name] + list(flags))
    writer = zuzwriter.ZuzWriter(segment_size=opts.segment_size)
    catalog = zuzwriter_data.add_data(writer, opts)
    writer.write(tmp.name)
    with open(os.path.join(tmp.name, "zadadar.zuz"), "rb") as f:
        data = f.read()
    tmp.cleanup()
    return FileSet(data), catalog


class FileSet:
    """Blocks by chain, their data inflated."""

    def __init__(self, data):
        self.data = data
        heads = struct.unpack_from("<qqqq", data, 88)  # tile, presentation, feature, dictionary
        self.chains = {name: self._walk(h) for name, h in zip(("tile", "presentation", "feature", "dictionary"),
                                                               heads)}

    def _walk(self, offset):
        blocks = []
        while offset > 0:
            kind, flags, size, nxt = struct.unpack_from("<HHiq", self.data, offset)
            body = self.data[offset + 16:offset + 16 + size]
            if flags & 1:
                body = zlib.decompress(body[4:])
            blocks.append((kind, body))
            offset = nxt
        return blocks

    def blocks(self, chain, kind):
        return [b for k, b in self.chains[chain] if k == kind]

    def strings(self):
        d = self.blocks("dictionary", 3)[0]
        count, = struct.unpack_from("<i", d, 16)
        offs = struct.unpack_from("<%di" % (count + 1), d, 32)
        base = 32 + 4 * (count + 1)
        return [d[base + offs[i]:base + offs[i + 1]].decode("latin-1") for i in range(count)]

    def definitions(self):
        d, at, out = self.blocks("feature", 515)[0], 0, []
        while at + 32 <= len(d):
            head = struct.unpack_from("<HHIIfiiii", d, at)
            attrs = [struct.unpack_from("<IHBB", d, at + 32 + 8 * i) for i in range(head[1] // 8)
                     if at + 40 + 8 * i <= len(d)]
            out.append((head, attrs))
            at += 32 + head[1]
        return out

    def features(self):
        t = self.blocks("feature", 513)[0]
        return [struct.unpack_from("<II", t, 8 * i) for i in range(len(t) // 8)]


def png_info(png):
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks = 8, []
    while at < len(png):
        length, = struct.unpack_from(">I", png, at)
        kind = png[at + 4:at + 8]
        body = png[at + 8:at + 8 + length]
        crc, = struct.unpack_from(">I", png, at + 8 + length)
        chunks.append((kind, body, crc == zlib.crc32(kind + body) & 0xFFFFFFFF))
        at += 12 + length
    return chunks


def texture(block):
    theme, count = struct.unpack_from("<Ii", block, 0)
    table = [struct.unpack_from("<iiiiff", block, 8 + 24 * i) for i in range(min(count, len(zuzwriter_data.ICONS)))]
    return theme, count, table, block[8 + 24 * len(table):]


class DataWriterTest(unittest.TestCase):
    def test_catalog_names_the_features_and_definitions_written(self):
        fs, cat = build()
        strings = fs.strings()
        features, definitions = fs.features(), fs.definitions()
        self.assertEqual(len(features), cat["feature_count"])
        self.assertEqual(len(definitions), cat["definition_count"])
        for key in ("land", "water", "contour", "road", "buoy", "sounding", "highobject", "override"):
            entry = cat[key]
            head, attrs = definitions[features[entry["feature"]][0]]
            self.assertEqual(features[entry["feature"]][0], entry["definition"], key)
            self.assertEqual(strings[head[2]], entry["name"], key)
            self.assertEqual(head[5], entry["feature_type"], key)
        self.assertEqual(definitions[cat["contour"]["definition"]][0][5], 3)
        self.assertEqual(definitions[cat["sounding"]["definition"]][0][5], 1)
        buoy_types = {f & 0xF for _, f, _, _ in definitions[cat["buoy"]["definition"]][1]}
        self.assertTrue({1, 2, 3, 4, 5} <= buoy_types)
        for name in zuzwriter_data.THEME_NAMES + ["BUILD-123", "PART-NAME"]:
            self.assertIn(name, strings)
        self.assertEqual(len(zuzwriter_data.THEME_NAMES), 8)

    def test_two_themes_by_default_and_eight_on_request(self):
        fs, cat = build()
        strings = fs.strings()
        tables = fs.blocks("presentation", 768)
        self.assertEqual(sorted(strings[struct.unpack_from("<I", t)[0]] for t in tables),
                         sorted(zuzwriter_data.DEFAULT_THEMES))
        day, night = tables
        self.assertNotEqual(day[4:], night[4:])
        self.assertGreaterEqual(len(day) // 4 - 1, 38)  # entries 33 and 37 exist
        for kind in (769, 776):
            self.assertEqual(len(fs.blocks("presentation", kind)), 2)
        for kind in (771, 772, 773, 774):
            self.assertEqual(len(fs.blocks("presentation", kind)), 1)
        fs8, _ = build("--all-themes")
        for kind in (768, 769, 776):
            self.assertEqual(len(fs8.blocks("presentation", kind)), 8)

    def test_texture_map_is_an_rgba_png_holding_every_icon(self):
        fs, _ = build()
        _, count, table, png = texture(fs.blocks("presentation", 769)[0])
        chunks = png_info(png)
        self.assertTrue(all(ok for _, _, ok in chunks))
        width, height, depth, color_type = struct.unpack_from(">IIBB", chunks[0][1])
        self.assertEqual((depth, color_type), (8, 6))
        self.assertEqual(count, len(zuzwriter_data.ICONS))
        for x, y, w, h, _, _ in table:
            self.assertTrue(0 <= x and x + w <= width and 0 <= y and y + h <= height)

    def test_old_forms(self):
        fs, _ = build("--old-text-definitions", "--old-vector-options", "--line-definition-size", "28")
        self.assertEqual(len(fs.blocks("presentation", 770)), 2)
        self.assertEqual(len(fs.blocks("presentation", 776)), 0)
        options = fs.blocks("presentation", 774)[0]
        self.assertEqual(struct.unpack_from("<ii", options), (8, 8))
        lines = fs.blocks("presentation", 772)[0]
        self.assertEqual(struct.unpack_from("<ii", lines), (8, 28))
        self.assertEqual((len(lines) - 8) // 28, len(zuzwriter_data.LINES))

    def test_each_broken_flag_spoils_its_part(self):
        good, cat = build()
        buoy = cat["buoy"]

        def text_head(fs):
            return struct.unpack_from("<iIi", fs.blocks("presentation", 776)[0])

        def buoy_attrs(fs):
            return fs.definitions()[buoy["definition"]][1]

        checks = {
            ("--dictionary-count-huge",): lambda fs: struct.unpack_from("<i", fs.blocks("dictionary", 3)[0], 16)[0]
            > len(good.strings()),
            ("--short-feature-table",): lambda fs: len(fs.features()) == cat["feature_count"] - 1,
            ("--vector-source-past-definitions",): lambda fs: fs.features()[buoy["feature"]][0] == cat[
                "definition_count"],
            ("--value-size-zero",): lambda fs: [a[2] for a in buoy_attrs(fs) if a[1] == 2] == [0],
            ("--value-size-large",): lambda fs: [a[2] for a in buoy_attrs(fs) if a[1] == 5] == [16],
            ("--value-record-past-block",): lambda fs: fs.features()[buoy["feature"]][1] > len(
                fs.blocks("feature", 514)[0]),
            ("--no-feature-values",): lambda fs: not fs.blocks("feature", 514),
            ("--no-feature-definitions",): lambda fs: not fs.blocks("feature", 515),
            ("--attributes-size-odd",): lambda fs: fs.definitions()[buoy["definition"]][0][1] % 8 == 4,
            ("--definitions-past-block",): lambda fs: 32 * len(fs.definitions()) + sum(
                d[0][1] for d in fs.definitions()) > len(fs.blocks("feature", 515)[0]),
            ("--text-definition-size", "0"): lambda fs: text_head(fs)[2] == 0,
            ("--text-header-size", "4000"): lambda fs: text_head(fs)[0] == 4000,
            ("--font-index", "30"): lambda fs: struct.unpack_from("<i", fs.blocks("presentation", 776)[0], 12)[
                0] == 30,
            ("--icon-count-huge",): lambda fs: texture(fs.blocks("presentation", 769)[0])[1] > 1000,
            ("--icon-rect-huge",): lambda fs: texture(fs.blocks("presentation", 769)[0])[2][-1][2] == 0x40000000,
            ("--png-rgb",): lambda fs: png_info(texture(fs.blocks("presentation", 769)[0])[3])[0][1][9] == 2,
            ("--png-16bit",): lambda fs: png_info(texture(fs.blocks("presentation", 769)[0])[3])[0][1][8] == 16,
            ("--png-truncated",): lambda fs: len(texture(fs.blocks("presentation", 769)[0])[3]) < len(
                texture(good.blocks("presentation", 769)[0])[3]),
            ("--no-text-definitions",): lambda fs: not fs.blocks("presentation", 776),
            ("--no-texture-maps",): lambda fs: not fs.blocks("presentation", 769),
            ("--vector-options-header-size", "4000"): lambda fs: struct.unpack_from(
                "<i", fs.blocks("presentation", 774)[0])[0] == 4000,
            ("--line-header-size", "4000"): lambda fs: struct.unpack_from(
                "<i", fs.blocks("presentation", 772)[0])[0] == 4000,
        }
        for flags, check in checks.items():
            fs, _ = build(*flags)
            self.assertTrue(check(fs), flags)
            self.assertFalse(check(good), flags)

    def test_broken_theme_night_spoils_only_night(self):
        fs, cat = build("--png-rgb", "--broken-theme", "night")
        strings = fs.strings()
        for block in fs.blocks("presentation", 769):
            name = strings[struct.unpack_from("<I", block)[0]]
            color_type = png_info(texture(block)[3])[0][1][9]
            self.assertEqual(color_type, 2 if name.endswith("_Night") else 6, name)


if __name__ == "__main__":
    unittest.main()
