#!/usr/bin/env python3
"""The highway-parameter writer: the view's own examples and the file layout."""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import navviewinfo  # noqa: E402


class Params(unittest.TestCase):
    def test_scale_12_with_and_without_data_boxes(self):
        self.assertEqual((400, 551, 64, 256, 14 << 20), navviewinfo.params(12, 0, 43, 0, 799))
        self.assertEqual((496, 455, 64, 256, 11 << 20), navviewinfo.params(12, 160, 43, 0, 799))

    def test_split_pane_centres_the_boat_right_of_the_box_column(self):
        self.assertEqual(160 + (399 - 160) // 2, navviewinfo.params(17, 160, 46, 0, 399)[0])
        self.assertEqual(199, navviewinfo.params(17, 0, 46, 0, 399)[0])

    def test_scale_8_pixel_scale_still_fits_32_bits(self):
        self.assertLess(navviewinfo.params(8, 0, 43, 0, 799)[4], 2 ** 31)

    def test_file_has_a_line_per_case(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "nvi.txt")
            self.assertEqual(0, navviewinfo.main([out]))
            lines = [l for l in open(out) if not l.startswith("#")]
            self.assertEqual(4 * 4, len(lines))
            self.assertTrue(all(len(l.split()) == 10 for l in lines))

    def test_bad_scale_is_refused(self):
        with tempfile.TemporaryDirectory() as d, self.assertRaises(SystemExit):
            navviewinfo.main([os.path.join(d, "x"), "--scales", "40"])


if __name__ == "__main__":
    unittest.main()
