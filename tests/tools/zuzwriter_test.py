#!/usr/bin/env python3
"""The base-map writer lays out the header, segments, chains and blocks, and
each broken-variant flag spoils exactly what it names. The file set is read
back with a small reader of its own, not with the writer's code."""
import contextlib
import io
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

HEADER = struct.Struct("<8sqqqq16sqqqqqqqqqiiiiIIIIII")


class FileSet:
    """Reads a written set: header fields by name, blocks at logical offsets."""

    def __init__(self, outdir, name="zadadar.zuz"):
        self.base = os.path.join(outdir, name)
        with open(self.base, "rb") as f:
            self.raw = f.read()
        self.h = {}
        if len(self.raw) >= HEADER.size:
            names = [n for n, _ in zuzwriter.HEADER_FIELDS]
            self.h = dict(zip(names, HEADER.unpack_from(self.raw)))

    def segment(self, i):
        if i == 0:
            return self.raw
        with open(zuzwriter.segment_file_name(self.base, i), "rb") as f:
            return f.read()

    def block(self, offset):
        size = self.h["FileSegmentSize"]
        data = self.segment(offset // size)
        at = offset % size
        bid, flags, dsize, nxt = struct.unpack_from("<HHiq", data, at)
        return {"id": bid, "flags": flags, "size": dsize, "next": nxt,
                "data": data[at + 16:at + 16 + max(dsize, 0)]}

    def chain(self, head_field):
        out, off = [], self.h[head_field]
        while off > 0 and len(out) < 100:
            b = self.block(off)
            b["offset"] = off
            out.append(b)
            off = b["next"]
        return out

    def first(self, block_id):
        for field in ("FeatureOffset", "PresentationOffset", "DictionaryOffset", "TileOffset"):
            for b in self.chain(field):
                if b["id"] == block_id:
                    return b
        return None


def run(*flags):
    tmp = tempfile.TemporaryDirectory()
    with contextlib.redirect_stdout(io.StringIO()):
        assert zuzwriter.main([tmp.name] + list(flags)) == 0
    return tmp, FileSet(tmp.name)


class LayoutTest(unittest.TestCase):
    def test_default_set_has_header_and_linked_chains(self):
        tmp, fs = run()
        with tmp:
            self.assertEqual(b"oletnaV\0", fs.h["FormatId"])
            self.assertEqual(168, fs.h["HeaderSize"])
            self.assertEqual(16, fs.h["BlockHeaderSize"])
            self.assertEqual(0x40000000, fs.h["FileSegmentSize"])
            self.assertEqual(1, fs.h["FileSegmentCount"])
            self.assertEqual((4, 4, 256), (fs.h["Version"], fs.h["MinimumVersion"], fs.h["TileSize"]))
            dictionary = fs.chain("DictionaryOffset")
            self.assertEqual([3], [b["id"] for b in dictionary[:1]])
            features = fs.chain("FeatureOffset")
            self.assertIn(515, [b["id"] for b in features])
            self.assertLessEqual(features[-1]["next"], 0)

    def test_compressed_block_is_length_then_zlib(self):
        w = zuzwriter.ZuzWriter()
        payload = bytes(range(256)) * 40
        off = w.add_chain_block("presentation", 768, payload, compressed=True)
        w.add_chain_block("presentation", 771, b"\1" * 20)
        with tempfile.TemporaryDirectory() as d:
            w.write(d)
            fs = FileSet(d)
            b = fs.block(off)
            self.assertEqual(1, b["flags"])
            self.assertEqual(len(payload), struct.unpack_from("<I", b["data"])[0])
            self.assertEqual(payload, zlib.decompress(b["data"][4:]))
            self.assertEqual(off, fs.h["PresentationOffset"])
            self.assertEqual([768, 771], [x["id"] for x in fs.chain("PresentationOffset")])

    def test_blocks_stay_within_a_segment_and_new_segment_starts_k01(self):
        w = zuzwriter.ZuzWriter(segment_size=4096)
        offs = [w.add_chain_block("feature", 515, bytes(1500)) for _ in range(3)]
        w.new_segment()
        w.new_segment()
        loose = w.add_loose_block(516, b"tile")
        with tempfile.TemporaryDirectory() as d:
            paths = w.write(d)
            fs = FileSet(d)
            self.assertEqual(4, fs.h["FileSegmentCount"])
            for off in offs:
                self.assertEqual(off // 4096, (off + 16 + 1500 - 1) // 4096)
            self.assertEqual(4096, offs[2])  # the third did not fit in segment 0
            self.assertEqual(3 * 4096, loose)
            self.assertTrue(paths[3].endswith("zadadar.k03"))
            self.assertEqual(516, fs.block(loose)["id"])
            self.assertEqual(b"tile", fs.block(loose)["data"])
            self.assertNotIn(loose, [b["offset"] for b in fs.chain("FeatureOffset")])

    def test_segment_names(self):
        cases = [("d/zadadar.zuz", 0, "d/zadadar.zuz"), ("d/zadadar.zuz", 1, "d/zadadar.k01"),
                 ("d/zadadar.zuz", 26, "d/zadadar.k1a"), ("d/zadadar.zuz", 256, "d/zadadar.kx0"),
                 ("d/zadadar", 2, "d/zadadar.k02")]
        for base, i, name in cases:
            self.assertEqual(name, zuzwriter.segment_file_name(base, i))

    def test_shorter_header_keeps_only_its_bytes(self):
        w = zuzwriter.ZuzWriter(header_size=56)
        with tempfile.TemporaryDirectory() as d:
            w.write(d)
            fs = FileSet(d)
            self.assertEqual(56, fs.h["HeaderSize"])
            self.assertEqual(0, fs.h["Version"])
            self.assertEqual(0, fs.h["TileSize"])

    def test_dictionary_payload(self):
        data = zuzwriter.dictionary_payload(["ab", "", "cde"], language=2)
        count, flags, lang = struct.unpack_from("<iHH", data, 16)
        self.assertEqual((3, 0, 2), (count, flags, lang))
        self.assertEqual((0, 2, 2, 5), struct.unpack_from("<4i", data, 32))
        self.assertEqual(b"abcde", data[48:])


class BrokenVariantTest(unittest.TestCase):
    def test_header_variants(self):
        cases = [
            (["--magic-reading-order"], "FormatId", b"Vantelo\0"),
            (["--version", "3"], "Version", 3),
            (["--minimum-version", "5"], "MinimumVersion", 5),
            (["--bad-segment-size", "0"], "FileSegmentSize", 0),
            (["--bad-segment-count", "257"], "FileSegmentCount", 257),
            (["--tile-size", "0"], "TileSize", 0),
            (["--negative-chain-head"], "DictionaryOffset", -16),
        ]
        for flags, field, value in cases:
            tmp, fs = run(*flags)
            with tmp:
                self.assertEqual(value, fs.h[field], flags)

    def test_header_size_cuts_the_stored_header(self):
        tmp, fs = run("--header-size", "128")
        with tmp:
            self.assertEqual(128, fs.h["HeaderSize"])
            self.assertEqual(bytes(40), fs.raw[128:168])

    def test_short_file(self):
        tmp, fs = run("--short-file")
        with tmp:
            self.assertEqual(10, len(fs.raw))

    def test_missing_segment(self):
        tmp, fs = run("--segment-size", "65536", "--missing-segment")
        with tmp:
            n = fs.h["FileSegmentCount"]
            self.assertFalse(os.path.exists(zuzwriter.segment_file_name(fs.base, n - 1)))

    def test_update_card_variants(self):
        tmp, fs = run("--segment-size", "4096", "--part-minor", "8", "--build-number", "124000")
        with tmp:
            self.assertEqual((8, 124000, 2021), (fs.h["PartNumberMinor"], fs.h["BuildNumber"], fs.h["PartNumberMajor"]))
        tmp, whole = run("--segment-size", "4096")
        with tmp:
            sizes = [len(whole.segment(i)) for i in range(4)]
        tmp, fs = run("--segment-size", "4096", "--drop-segment", "3", "--truncated-segment", "2")
        with tmp:
            self.assertFalse(os.path.exists(zuzwriter.segment_file_name(fs.base, 3)))
            self.assertTrue(os.path.exists(zuzwriter.segment_file_name(fs.base, 4)))
            self.assertEqual(sizes[2] // 2, len(fs.segment(2)))
            self.assertEqual(sizes[1], len(fs.segment(1)))

    def test_chain_head_and_links_out_of_the_set(self):
        tmp, fs = run("--chain-head-missing-segment")
        with tmp:
            self.assertGreaterEqual(fs.h["DictionaryOffset"] // fs.h["FileSegmentSize"], fs.h["FileSegmentCount"])
        tmp, fs = run("--next-missing-segment")
        with tmp:
            first = fs.block(fs.h["PresentationOffset"] or fs.h["FeatureOffset"])
            self.assertGreaterEqual(first["next"] // fs.h["FileSegmentSize"], fs.h["FileSegmentCount"])

    def test_looping_chain(self):
        tmp, fs = run("--looping-chain")
        with tmp:
            field = "PresentationOffset" if fs.h["PresentationOffset"] else "FeatureOffset"
            blocks = fs.chain(field)
            self.assertEqual(100, len(blocks))  # the reader's bound, not an end

    def test_block_variants_spoil_the_definitions(self):
        def target(*flags):
            tmp, fs = run(*flags)
            with tmp:
                return fs.first(515)

        self.assertEqual(-100, target("--negative-datasize")["size"])
        b = target("--oversized-datasize")
        self.assertGreater(b["size"], len(b["data"]))
        b = target("--short-compressed")
        self.assertEqual((1, 2), (b["flags"] & 1, b["size"]))
        b = target("--empty-compressed")
        self.assertEqual((1, 4), (b["flags"] & 1, b["size"]))
        b = target("--truncated-zlib")
        d = zlib.decompressobj()
        d.decompress(b["data"][4:])
        self.assertFalse(d.eof)
        b = target("--corrupt-zlib")
        with self.assertRaises(zlib.error):
            zlib.decompress(b["data"][4:])
        b = target("--huge-inflation", "3")
        self.assertEqual(3 << 20, len(zlib.decompress(b["data"][4:])))


if __name__ == "__main__":
    unittest.main()
