#!/usr/bin/env python3
"""sendkey's tap against a stand-in unit: the key goes down, comes up only
once the log names it down (a line written before the tap does not count),
and comes up anyway, with status 3, when the log never does.

The sendkey binary comes from the environment (SENDKEY)."""
import os
import struct
import subprocess
import tempfile
import unittest

SENDKEY = os.environ.get("SENDKEY", "")
EVENT = struct.Struct("llHHi")  # struct input_event on a 64-bit host
EV_KEY = 1


@unittest.skipUnless(SENDKEY and os.path.exists(SENDKEY), "SENDKEY not set")
class Tap(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.tmp.name
        os.makedirs(os.path.join(root, "dev", "input"))
        fifo = os.path.join(root, "dev", "input", "event6")
        os.mkfifo(fifo)
        # The unit's end of the keypad: opened first, so sendkey finds a reader.
        self.keypad = os.open(fifo, os.O_RDWR)
        self.log = os.path.join(root, "unit.log")
        with open(self.log, "w") as f:
            f.write("[360]T_KEYBOARD_vScanKeys: key MENU down, mailbox 15\n")
        self.env = dict(os.environ, TARROW_DEVROOT=root)

    def tearDown(self):
        os.close(self.keypad)
        self.tmp.cleanup()

    def tap(self, key, wait="30"):
        return subprocess.Popen([SENDKEY, "--log", self.log, "--wait", wait, key, "tap"], env=self.env,
                                stderr=subprocess.PIPE, text=True)

    def event(self):
        data = b""
        while len(data) < EVENT.size:
            data += os.read(self.keypad, EVENT.size - len(data))
        _, _, kind, code, value = EVENT.unpack(data)
        self.assertEqual(EV_KEY, kind)
        return code, value

    def logs(self, line):
        with open(self.log, "a") as f:
            f.write(line)

    def finish(self, proc):
        _, err = proc.communicate(timeout=60)
        return proc.returncode, err

    def test_up_follows_the_logged_down(self):
        # The unit's line for each key: the cursor keys are one key there.
        cases = [("MENU", "[360]T_KEYBOARD_vScanKeys: key MENU down, mailbox 15\n"),
                 ("CURSOR_DOWN", "key CURSOR down, mailbox 16\n"), ("INFO", "key INFO down, no owner\r\n"),
                 ("VIEW", "key VIEW down\r\n")]
        for key, line in cases:
            with self.subTest(key=key):
                proc = self.tap(key)
                code, value = self.event()
                self.assertEqual(1, value)
                self.logs(line)
                self.assertEqual((code, 0), self.event())
                self.assertEqual((0, ""), self.finish(proc))

    def test_other_lines_leave_the_key_down_until_the_wait_runs_out(self):
        # Each written once the key is down; the MENU down logged before the
        # tap began (setUp) is no answer either. Let go anyway at the end.
        cases = [("MENU", ""), ("MENU", "key MENU up, mailbox 15\n"), ("MENU", "key EXIT down, mailbox 15\n"),
                 ("ZOOM_IN", "key ZOOM_INX down\n"), ("MENU", "key MENU downs\n"),
                 ("CURSOR_UP", "key CURSOR_UP down\n"), ("MENU", "key MENU down, mailbox 15")]  # unfinished line
        for key, line in cases:
            with self.subTest(key=key, line=line):
                proc = self.tap(key, wait="1")
                code, value = self.event()
                self.assertEqual(1, value)
                self.logs(line)
                self.assertEqual((code, 0), self.event())
                status, err = self.finish(proc)
                self.assertEqual(3, status)
                self.assertIn("never logged key %s down" % ("CURSOR" if key.startswith("CURSOR") else key), err)

    def test_tap_without_a_log_sends_nothing(self):
        proc = subprocess.run([SENDKEY, "MENU", "tap"], env=self.env, capture_output=True, text=True)
        self.assertEqual(1, proc.returncode)
        self.assertIn("tap needs --log FILE", proc.stderr)
        os.set_blocking(self.keypad, False)
        with self.assertRaises(BlockingIOError):
            os.read(self.keypad, EVENT.size)


if __name__ == "__main__":
    unittest.main()
