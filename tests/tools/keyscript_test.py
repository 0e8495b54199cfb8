import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import keyscript  # noqa: E402


class KeyScriptTest(unittest.TestCase):
    def test_long_goto_holds_past_the_long_press(self):
        s = keyscript.steps("long-goto")
        self.assertEqual(("GOTO", "down"), s[0])
        self.assertEqual(("GOTO", "up"), s[-1])
        self.assertGreater(sum(x for x in s if isinstance(x, int)), 1500)

    def test_play_sends_in_order_and_waits(self):
        calls, waits = [], []
        keyscript.play("long-goto", "/x/sendkey", run=lambda a, check: calls.append(a), sleep=waits.append)
        self.assertEqual([["/x/sendkey", "GOTO", "down"], ["/x/sendkey", "GOTO", "up"]], calls)
        self.assertEqual([2.0], waits)

    def test_unknown_script(self):
        with self.assertRaises(KeyError):
            keyscript.steps("bogus")
        with self.assertRaises(SystemExit) as end:
            keyscript.main(["bogus", "--print"])
        self.assertEqual(2, end.exception.code)


if __name__ == "__main__":
    unittest.main()
