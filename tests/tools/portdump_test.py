#!/usr/bin/env python3
"""portdump reads the port-services sections that chartcard.py writes, in each
of the three formats, and finds the sites the writer says it wrote; on every
malformed variant it ends, alive, with a status line.

The portdump binary comes from the environment (PORTDUMP)."""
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

PORTDUMP = os.environ.get("PORTDUMP", "")
TABLES = chartcard.Tables(os.path.join(ROOT, "tools"))

# Variants the readers meet as errors; the others are taken for absent or cut
# to what fits, and dump like a sound card.
ERRORS = {"bp-block-length": 0x10009, "bp-block-outside": 0x10009, "bp-code-out-of-range": 0x10009,
          "bp-items-overrun": 0x1000C, "bp-kind-unlisted": 0x1000A, "bp-name-unterminated": 0x1000C,
          "bp-position-off-record": 0x10009, "bp-table-past-file": 0x10008, "bp-token-out-of-range": 0x1001000C}


def dump(path, *args):
    p = subprocess.run([PORTDUMP, path] + list(args), capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout.splitlines(), p.stderr


def write(folder, **port):
    _, facts = chartcard.write_folder(folder, TABLES, presentation=True, port_services=port)
    return facts


def site_line(s):
    main = str(s["main"]) if s["main"] else "-"
    return ('site %d kind=%s name="%s" x=%d y=%d icon=%d,%d main=%s items=%d'
            % (s["code"], s["kind"], s["name"], s["x"], s["y"], s["icon"][0], s["icon"][1], main, s["items"]))


@unittest.skipUnless(PORTDUMP and os.path.exists(PORTDUMP), "PORTDUMP not set")
class DumpOfTheWrittenSections(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.facts = write(cls.tmp.name, format1=True)
        cls.charts = os.path.join(cls.tmp.name, "RUDIRARA", "CHARTS")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check(self, lines, facts):
        for s in facts["sites"]:
            self.assertIn(site_line(s), lines)
        self.assertIn('language 1 "English"', lines)
        self.assertIn('language 7 "Italiano"', lines)
        self.assertEqual(lines[-1], "status 0x80000000")

    def test_every_format(self):
        nv2 = self.facts["port_section"]
        cases = [("chart file", os.path.join(self.charts, "TESTCARD.NV2"), ["--address", str(nv2["address"])], nv2,
                  "format 2 base=%d" % nv2["address"]),
                 ("port-services file after a chart header", os.path.join(self.charts, "TESTCARD.BP2"), [],
                  self.facts["port_files"]["bp2"], "format 3 base=0"),
                 ("format 1", os.path.join(self.tmp.name, "PORTS1.BIN"), [], self.facts["port_files"]["format1"],
                  "format 1 base=64")]
        for what, path, args, facts, first in cases:
            with self.subTest(what):
                rc, lines, err = dump(path, *args)
                self.assertEqual(rc, 0, err)
                self.assertEqual(lines[0], first)
                self.check(lines, facts)

    def test_tables_services_and_description_data(self):
        rc, lines, _ = dump(os.path.join(self.charts, "TESTCARD.BP2"), "--language", "7")
        self.assertEqual(rc, 0)
        bp2 = self.facts["port_files"]["bp2"]
        for t in ("2", "8", "9", "10", "17"):
            self.assertTrue(any(l.startswith("table %s begin=%d " % (t, bp2["tables"][t])) for l in lines), t)
        alpha = lines.index(site_line(bp2["sites"][0]))
        block = lines[alpha + 1:lines.index(site_line(bp2["sites"][1]))]
        self.assertIn('  service 0 1 "Servizi"', block)
        self.assertIn('    service 1 3 "Acqua"', block)
        self.assertEqual([l for l in block if l.startswith("  file")], ['  file "index.pbp"', '  file "alpha.jpg"'])
        self.assertEqual(len([l for l in block if l.startswith("  xf2 215 ")]), 12)
        self.assertIn('field "Profondita" 0 -5', lines)
        self.assertIn('field "Scala" 1 2', lines)
        self.assertIn('field "Codice" 3 n/a', lines)

    def test_queries(self):
        rc, lines, _ = dump(os.path.join(self.charts, "TESTCARD.BP2"), "--nearest", "1052853", "6064515", "2",
                            "--byname", "HARBOUR A", "--area", "20000000", "0", "-20000000", "200000",
                            "--nearest", "-20038000", "100000", "2")
        self.assertEqual(rc, 0)
        self.assertIn("nearest 1052853 6064515 2: 1 4 (0x80000000)", lines)  # then the tide station
        self.assertIn('byname "HARBOUR A": 1 2 (0x80000000)', lines)
        self.assertIn("area 20000000 0 -20000000 200000: 13 14 (0x80000000)", lines)
        self.assertIn("nearest -20038000 100000 2: 14 13 (0x80000000)", lines)  # the second across 180 degrees

    def test_malformed_variants_end_with_a_status(self):
        for name in sorted(chartcard.PORT_DEFECTS):
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                facts = write(tmp, defects=[name])
                self.assertEqual([d["name"] for d in facts["port_files"]["bp2"]["defects"]], [name])
                rc, lines, err = dump(os.path.join(tmp, "RUDIRARA", "CHARTS", "TESTCARD.BP2"), "--nearest", "1050000",
                                      "6050000", "3", "--byname", "harbour", "--area", "0", "0", "2000000", "7000000")
                self.assertIn(rc, (0, 1), err)
                self.assertNotIn("ERROR: AddressSanitizer", err)
                want = "status 0x%08X" % ERRORS.get(name, 0x80000000)
                self.assertEqual(lines[-1], want)
                self.assertEqual(rc, 1 if name in ERRORS else 0)

    def test_dense_section(self):
        with tempfile.TemporaryDirectory() as tmp:
            facts = write(tmp, sites=5000, plain=True)
            rc, lines, _ = dump(os.path.join(tmp, "RUDIRARA", "CHARTS", "TESTCARD.BP2"), "--nearest", "1052853",
                                "6064515", "5")
            self.assertEqual(rc, 0)
            self.assertEqual(len([l for l in lines if l.startswith("site ")]), len(facts["port_files"]["bp2"]["sites"]))
            self.assertGreater(len(facts["port_files"]["bp2"]["sites"]), 5000)
            self.assertTrue(any(l.startswith("nearest 1052853 6064515 5: 1 ") for l in lines))


if __name__ == "__main__":
    unittest.main()
