import io
import os
import sys
import threading
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import dongle  # noqa: E402


class DongleTest(unittest.TestCase):
    def setUp(self):
        self.unit, self.line = os.openpty()
        tty.setraw(self.unit)
        tty.setraw(self.line)
        self.out = io.StringIO()
        self.d = dongle.Dongle(self.line, out=self.out)

    def tearDown(self):
        os.close(self.unit)
        os.close(self.line)

    def unit_reads(self):
        data = b""
        while not data.endswith(b"\r\n"):
            data += os.read(self.unit, 256)
        return data.decode()

    def test_sentences_of_the_dongle(self):
        cases = [
            ("hello", "$PQRV102*"),
            ("mode 05", "$PQRV101,01,05*"),
            ("battery 100", "$PQRV103,64*"),
            ("press MARK", "$PQRV100,3A,01*"),
            ("release VIEW2", "$PQRV100,40,00*"),
            ("press 2", "$PQRV100,3C,01*"),
        ]
        for step, start in cases:
            self.d.run(step)
            text = self.unit_reads()
            self.assertTrue(text.startswith(start), (step, text))
            body = text[1:text.index("*")]
            self.assertEqual(dongle.checksum(body), text[text.index("*") + 1:-2], step)
        with self.assertRaises(ValueError):
            self.d.run("press SHIFT")

    def test_expect_and_ack_the_units_request(self):
        request = dongle.sentence("PQRV127,01")
        os.write(self.unit, request.encode())
        self.d.run("expect 127,01 1000; ack")
        self.assertEqual(dongle.sentence("PQRV125," + request[-4:-2]), self.unit_reads())
        self.assertIn("unit: " + request.strip(), self.out.getvalue())

    def test_count_takes_what_came(self):
        for body in ("PQRV127,01", "PQRV126,04", "PQRV127,01"):
            os.write(self.unit, dongle.sentence(body).encode())
        self.d.run("count 127 200")
        self.assertIn("count 127 2", self.out.getvalue())
        self.d.run("count 127 100")  # the ones counted are gone
        self.assertIn("count 127 0", self.out.getvalue())

    def test_other_traffic_is_skipped(self):
        os.write(self.unit, b"\xb5\x62\x06\x00\r\n" + b"\x01\x02" + dongle.sentence("PQRV127,01").encode())
        self.d.run("expect 127,01 500")

    def test_bad_checksum_and_silence(self):
        os.write(self.unit, b"$PQRV127,01*00\r\n")
        with self.assertRaises(dongle.BadChecksum):
            self.d.run("wait 200")
        with self.assertRaises(RuntimeError):
            self.d.run("expect 126,04 200")  # nothing came
        with self.assertRaises(RuntimeError):
            dongle.Dongle(self.line, out=self.out).run("ack")  # no request to acknowledge

    def test_command_line_over_a_pseudo_terminal(self):
        path = os.ttyname(self.line)
        done = threading.Event()

        def unit():
            got = self.unit_reads()
            os.write(self.unit, dongle.sentence("PQRV127,01").encode())
            self.assertTrue(got.startswith("$PQRV102*"))
            done.set()

        t = threading.Thread(target=unit)
        t.start()
        rc = dongle.main(["dongle.py", path, "--steps", "hello; expect 127,01 2000"])
        t.join()
        self.assertTrue(done.is_set())
        self.assertEqual(0, rc)


if __name__ == "__main__":
    unittest.main()
