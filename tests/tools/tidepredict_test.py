#!/usr/bin/env python3
"""tidepredict reads the sample card's stations that chartcard.py writes: the
harmonic tide station "Alpha Tide" and the rotary stream "Alpha Current" give
the day's events and a series, ending with the success status; a port that
is no tide station ends with another status and exit status 1.

The tidepredict binary comes from the environment (TIDEPREDICT)."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chartcard  # noqa: E402

TIDEPREDICT = os.environ.get("TIDEPREDICT", "")


def run(*args):
    p = subprocess.run([TIDEPREDICT] + list(args), capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout.splitlines()


@unittest.skipUnless(TIDEPREDICT, "TIDEPREDICT not set")
class SampleCard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        os.makedirs(os.path.join(cls.tmp.name, "RUDIRARA", "CHARTS"))
        chartcard.write_port_files(cls.tmp.name)
        cls.card = os.path.join(cls.tmp.name, "RUDIRARA", "CHARTS", "TESTCARD.BP2")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_tide_day_and_series(self):
        rc, lines = run(self.card, "--name", "Alpha Tide", "--date", "141226", "--zone", "+010000", "--tide",
                        "--daily")
        self.assertEqual(0, rc)
        self.assertEqual("status 0x80000000", lines[-1])
        kinds = [int(l.split()[1]) for l in lines[:-1]]
        self.assertGreaterEqual(len(kinds), 3)
        self.assertTrue(all(a != b for a, b in zip(kinds, kinds[1:])))  # high and low waters alternate
        rc, lines = run(self.card, "--code", "4", "--date", "141226", "--tide", "--series", "25", "5")
        self.assertEqual(0, rc)
        self.assertEqual(101, len(lines))
        self.assertEqual("244500", lines[99].split()[2])
        heights = [float(l.split()[3]) for l in lines[:-1]]
        self.assertTrue(0 < min(heights) < max(heights) < 4)

    def test_rotary_stream(self):
        rc, lines = run(self.card, "--code", "5", "--date", "141226", "--current", "--daily", "--magvar", "2")
        self.assertEqual(0, rc)
        events = [l.split() for l in lines[:-1]]
        self.assertGreaterEqual(len(events), 6)
        for e in events:
            self.assertIn(e[1], ("0", "1", "2", "3"))
            self.assertTrue(0 <= float(e[3]) <= 360 and float(e[4]) >= 0)

    def test_no_station_data(self):
        rc, lines = run(self.card, "--code", "1", "--date", "141226", "--tide", "--daily")
        self.assertEqual(1, rc)
        self.assertTrue(lines[-1].startswith("status 0x"))
        self.assertNotEqual("status 0x80000000", lines[-1])


if __name__ == "__main__":
    unittest.main()
