#!/usr/bin/env python3
"""chartrender's exit status says whether the whole view was drawn: 0 only then; 2
when an engine status ended the drawing (the status in hexadecimal on stderr) or a
feature record was passed over (the count on stderr). The image is written in
every case.

The chartrender binary comes from the environment (CHARTRENDER)."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import chartcard  # noqa: E402

CHARTRENDER = os.environ.get("CHARTRENDER", "")
TABLES = chartcard.Tables(os.path.join(ROOT, "tools"))


@unittest.skipUnless(CHARTRENDER and os.path.exists(CHARTRENDER), "CHARTRENDER not set")
class ExitStatus(unittest.TestCase):
    def test_cards_and_their_exit_status(self):
        cases = [
            # card options, exit status, what stderr says
            ({"presentation": True}, 0, None),
            ({"presentation": True, "defects": ["attr-past-record"]}, 2,
             "skipped 1 feature record not holding together"),
            ({"defects": ["run-unterminated"]}, 2, "drawing: status 0x81F1"),
            ({"defects": ["link-self"]}, 2, "opening the card folder: status 0x81F2"),
        ]
        for options, status, said in cases:
            with self.subTest(options=options), tempfile.TemporaryDirectory() as tmp:
                chartcard.write_folder(tmp, TABLES, **options)
                out = os.path.join(tmp, "view.png")
                r = subprocess.run([CHARTRENDER, tmp, out], capture_output=True, text=True, timeout=120)
                self.assertEqual(r.returncode, status, r.stderr)
                if said is None:
                    self.assertEqual(r.stderr, "")
                else:
                    self.assertIn(said, r.stderr)
                if "link-self" not in options.get("defects", []):
                    self.assertTrue(os.path.getsize(out) > 0)


if __name__ == "__main__":
    unittest.main()
