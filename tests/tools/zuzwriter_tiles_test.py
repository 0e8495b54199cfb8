"""The base-map tile writer: clipping, the tile and node layouts, and its broken variants."""
import argparse
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import zuzwriter  # noqa: E402
import zuzwriter_tiles as zt  # noqa: E402


def options(*flags):
    parser = argparse.ArgumentParser()
    zt.add_arguments(parser)
    return parser.parse_args(list(flags))


def header(tile):
    return struct.unpack_from("<BBBBiiiiii", tile)


def written(*flags):
    writer = zuzwriter.ZuzWriter()
    info = zt.add_tiles(writer, {}, options(*flags))
    return writer, info


class ClipTest(unittest.TestCase):
    def test_polygon_cut_to_the_rectangle(self):
        square = [(-1.0, -1.0), (2.0, -1.0), (2.0, 2.0), (-1.0, 2.0)]
        self.assertEqual(sorted(zt.clip_polygon(square, (0.0, 0.0, 1.0, 1.0))),
                         [(0.0, 0.0), (0.0, 1.0), (1.0, 0.0), (1.0, 1.0)])
        self.assertEqual(zt.clip_polygon([(2.0, 2.0), (3.0, 2.0), (3.0, 3.0)], (0.0, 0.0, 1.0, 1.0)), [])

    def test_polyline_runs(self):
        line = [(-1.0, 0.5), (0.5, 0.5), (0.5, 2.0), (0.7, 2.0), (0.7, 0.5), (2.0, 0.5)]
        runs = zt.clip_polyline(line, (0.0, 0.0, 1.0, 1.0))
        self.assertEqual(runs, [[(0.0, 0.5), (0.5, 0.5), (0.5, 1.0)], [(0.7, 1.0), (0.7, 0.5), (1.0, 0.5)]])

    def test_densify_reaches_the_count(self):
        self.assertEqual(len(zt.densify([(0.0, 0.0), (1.0, 0.0)], 16)), 16)
        self.assertEqual(zt.densify([(0.0, 0.0), (1.0, 1.0)], 2), [(0.0, 0.0), (1.0, 1.0)])


class LayoutTest(unittest.TestCase):
    def test_tables_follow_the_header_in_order(self):
        world = zt.World(False)
        cat = lambda key: 3
        for level in (2, 12, 13, 14):
            tile = zt.build_tile(zt.boat_tile(level), world, cat, None)
            size, enc, bits, _, obj, ring, chain, vertex, hint, end = header(tile)
            self.assertEqual((size, obj), (28, 28))
            self.assertTrue(obj <= ring <= chain <= vertex <= hint <= end == len(tile))
            self.assertEqual((enc, bits), zt.ENCODINGS[level % 3])

    def test_every_node_on_a_path_holds_layer_zero(self):
        writer, info = written()
        nodes = info["node_offsets"]
        for tile in info["tiles"]:
            payload = writer.block_at(nodes[tile]).payload
            layers = [struct.unpack_from("<i", payload, at)[0] for at in range(32, len(payload), 16)]
            self.assertIn(0, layers, tile)
        odd = writer.block_at(nodes[(1, 1, 1)]).payload
        self.assertEqual([struct.unpack_from("<i", odd, at)[0] for at in (32, 48)], [1, 2])
        self.assertEqual(writer.chains["tile"][0].offset, nodes[(0, 0, 0)])

    def test_dense_set_is_deeper_and_wider(self):
        plain, _ = zt.tiles_to_write(options())
        dense, level = zt.tiles_to_write(options("--dense"))
        self.assertEqual(level, 16)
        self.assertGreater(len(dense), 2 * len(plain))

    def test_each_broken_flag_changes_the_set(self):
        plain, _ = written()
        base = b"".join(b.encode() for b in plain.blocks)
        for flag in zt.BROKEN_TILES:
            writer, _ = written("--" + flag)
            self.assertNotEqual(b"".join(b.encode() for b in writer.blocks), base, flag)


if __name__ == "__main__":
    unittest.main()
