#!/usr/bin/env python3
"""tidepredict reads the sample card's stations that chartcard.py writes: the
harmonic tide station "Alpha Tide" and the rotary stream "Alpha Current" give
the day's events and a series, ending with the success status, and so do the
secondary tide station, the Admiralty standard and secondary ports and the
tidal stream; a port that is no tide station ends with another status and
exit status 1.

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

    def test_every_station_kind(self):
        # name, tide (else current), what the day must show
        cases = [("Beta Tide", True, "secondary harmonic tide"), ("Gamma Port", True, "Admiralty standard port"),
                 ("Gamma Haven", True, "Admiralty secondary port"), ("Gamma Stream", False, "tidal stream")]
        days = {}
        for name, tide, what in cases:
            with self.subTest(what):
                rc, lines = run(self.card, "--name", name, "--date", "141226", "--zone", "+010000",
                                "--tide" if tide else "--current", "--daily")
                self.assertEqual(0, rc, lines)
                self.assertEqual("status 0x80000000", lines[-1])
                days[name] = [l.split() for l in lines[:-1]]
                self.assertGreaterEqual(len(days[name]), 3)
                self.assertTrue(all(e[0] == ("tide" if tide else "current") for e in days[name]))
                rc, lines = run(self.card, "--name", name, "--date", "141226", "--tide" if tide else "--current",
                                "--series", "25", "5")
                self.assertEqual((0, 101), (rc, len(lines)), lines[-1])

        def minutes(hhmmss):
            return int(hhmmss[:2]) * 60 + int(hhmmss[2:4])

        # The secondary stations follow their references: high waters 30 to
        # 40 min after "Alpha Tide"'s (the corrections interpolated by height),
        # the secondary port's 10 to 20 min before the standard port's; the
        # stream turns at the port's high water.
        _, alpha = run(self.card, "--name", "Alpha Tide", "--date", "141226", "--zone", "+010000", "--tide", "--daily")
        def highs(events):
            return [minutes(e[2]) for e in events if e[1] == "0"]

        alpha_highs, beta_highs = highs([l.split() for l in alpha[:-1]]), highs(days["Beta Tide"])
        self.assertEqual(len(alpha_highs), len(beta_highs))
        self.assertTrue(all(30 <= b - a <= 41 for a, b in zip(alpha_highs, beta_highs)), (alpha_highs, beta_highs))
        port, haven = highs(days["Gamma Port"]), highs(days["Gamma Haven"])
        self.assertTrue(all(-25 <= h - p <= -5 for p, h in zip(port, haven)), (port, haven))
        slacks = [minutes(e[2]) for e in days["Gamma Stream"] if e[1] in ("2", "3")]
        self.assertTrue(any(abs(s - port[0]) <= 1 for s in slacks), (slacks, port))

    def test_series_past_its_records_refused(self):
        # 436,900 records fit (65535 h at 9 min); a longer or finer series is
        # refused with a message, for tides and currents alike.
        for kind, code in (("--tide", "4"), ("--current", "5")):
            for span, step in (("21846", "1"), ("65535", "2")):
                with self.subTest(kind=kind, span=span, step=step):
                    p = subprocess.run([TIDEPREDICT, self.card, "--code", code, "--date", "010110", "--time", "000000",
                                        kind, "--series", span, step], capture_output=True, text=True, timeout=120)
                    self.assertEqual(2, p.returncode, p.stderr)
                    self.assertIn("at most 436900 fit", p.stderr)
                    self.assertEqual("", p.stdout)
        rc, lines = run(self.card, "--code", "4", "--date", "010110", "--tide", "--series", "65535", "3")
        self.assertEqual((0, 436901, "status 0x80000000"), (rc, len(lines), lines[-1]))

    def test_no_station_data(self):
        rc, lines = run(self.card, "--code", "1", "--date", "141226", "--tide", "--daily")
        self.assertEqual(1, rc)
        self.assertTrue(lines[-1].startswith("status 0x"))
        self.assertNotEqual("status 0x80000000", lines[-1])


if __name__ == "__main__":
    unittest.main()
