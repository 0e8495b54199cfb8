#!/usr/bin/env python3
"""The perspective card writer: the presentation card's map 0 with a round lake (layer 58) inside the
land and land elevation points (layer 60) added, and facts that match what it wrote."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chartcard  # noqa: E402
import perspcard  # noqa: E402

TABLES = chartcard.Tables(os.path.join(ROOT, "tools"))


class PerspCard(unittest.TestCase):
    def test_layers_added_after_the_presentation_content(self):
        w = perspcard.PerspectiveWriter(TABLES, presentation=True)
        _, facts = w.build()
        codes = [layer["code"] for layer in facts["maps"][0]["layers"]]
        self.assertIn(58, codes)
        self.assertIn(60, codes)
        self.assertIn(62, codes)
        self.assertEqual(88, codes[-1])  # the navaids stay last

    def test_lake_ring_is_closed_and_longer_than_one_buffer(self):
        w = perspcard.PerspectiveWriter(TABLES, presentation=True)
        w.build()
        ring = w.run_points["run:persp_lake"]
        self.assertEqual(ring[0], ring[-1])
        # 64 points fill one coordinate buffer of the reader.
        self.assertGreater(len(ring), 2 * 64)
        cx, cy = perspcard.LAKE_CENTRE
        for x, y in ring:
            self.assertLessEqual(abs((x - cx) ** 2 + (y - cy) ** 2 - perspcard.LAKE_RADIUS ** 2),
                                 2 * perspcard.LAKE_RADIUS)
        # Inside the land, which reaches x 1000 west of the coast.
        self.assertLess(cx + perspcard.LAKE_RADIUS, 1000)

    def test_command_prints_the_facts_in_map_metres(self):
        with tempfile.TemporaryDirectory() as out:
            text = subprocess.check_output([sys.executable, os.path.join(ROOT, "tools", "perspcard.py"), out])
            facts = json.loads(text)
            self.assertTrue(os.path.getsize(os.path.join(out, "RUDIRARA", "CHARTS", "TESTCARD.NV2")) > 0)
        left, bottom = chartcard.Writer.MAP_SHAPES[0][:2]
        self.assertEqual([left + 500 * 25, bottom + 2000 * 25], facts["lake_centre"])
        self.assertEqual(5000, facts["lake_radius"])
        self.assertEqual([[left + x * 25, bottom + y * 25] for x, y in perspcard.LAND_POINTS], facts["land_points"])


if __name__ == "__main__":
    unittest.main()
