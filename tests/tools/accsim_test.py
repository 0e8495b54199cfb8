import os
import subprocess
import sys
import tempfile
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import acc_images  # noqa: E402

ACCSIM = os.environ.get("ACCSIM", "accsim")


def lrc(frame):
    return -sum(frame) & 0xFF


def line(frame):
    return (":" + bytes(frame).hex().upper() + "%02X" % lrc(frame) + "\r\n").encode()


def write_frame(start, words):
    """Function 16 to register `start` with 16-bit words."""
    data = b"".join(w.to_bytes(2, "big") for w in words)
    return [1, 16, start >> 8, start & 0xFF, 0, len(words), len(data)] + list(data)


def blocks(image, header):
    """The download's block frames: block 0 with the header word and 60 bytes, then 64-byte blocks."""
    frames = [write_frame(16, [0, header >> 16, header & 0xFFFF] + words(image[:60]))]
    rest, seq = image[60:], 1
    while True:
        chunk, rest = rest[:64], rest[64:]
        last = not rest
        frames.append(write_frame(16, [seq | (0x8000 if last else 0)] + words(chunk)))
        if last:
            return frames
        seq += 1


def words(data):
    return [data[i] << 8 | data[i + 1] for i in range(0, len(data), 2)]


class AccsimTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.tmp.name, "received.bin")

    def tearDown(self):
        self.tmp.cleanup()

    def start(self, *args):
        proc = subprocess.Popen([ACCSIM, self.out, *args], stdout=subprocess.PIPE, text=True)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.kill)
        path = proc.stdout.readline().strip()
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, fd)
        tty.setraw(fd)
        return proc, os.fdopen(os.dup(fd), "rb", buffering=0), fd

    def ask(self, reader, fd, frame):
        os.write(fd, line(frame))
        reply = b""
        while not reply.endswith(b"\r\n"):
            reply += reader.read(1)
        body = bytes.fromhex(reply[1:-2].decode())
        self.assertEqual(lrc(body[:-1]), body[-1])
        return list(body[:-1])

    def test_download_ends_with_the_image(self):
        image = acc_images.image(188)
        proc, reader, fd = self.start()
        with reader:
            self.assertEqual([1, 16, 0, 5, 0, 1], self.ask(reader, fd, write_frame(5, [2])))
            for f in blocks(image, 0x11223344):
                self.assertEqual(f[:6], self.ask(reader, fd, f))
        summary = proc.stdout.read()
        self.assertEqual(0, proc.wait(10))
        self.assertIn("image 188 bytes, header word 11223344, mode 2", summary)
        with open(self.out, "rb") as f:
            self.assertEqual(image, f.read())

    def test_refusal_then_acceptance_and_bad_lrc_ignored(self):
        image = acc_images.image(124)
        proc, reader, fd = self.start("--refuse", "1:2")
        with reader:
            b0, b1 = blocks(image, 7)
            os.write(fd, b":0110000500010200" + b"00\r\n")  # wrong LRC: no answer
            self.assertEqual(b0[:6], self.ask(reader, fd, b0))
            self.assertEqual([1, 0x90, 4], self.ask(reader, fd, b1))
            self.assertEqual([1, 0x90, 4], self.ask(reader, fd, b1))
            self.assertEqual(b1[:6], self.ask(reader, fd, b1))
        self.assertEqual(0, proc.wait(10))
        with open(self.out, "rb") as f:
            self.assertEqual(image, f.read())

    def test_bad_arguments(self):
        r = subprocess.run([ACCSIM, self.out, "--refuse", "x"], capture_output=True, text=True)
        self.assertEqual(2, r.returncode)
        self.assertIn("bad argument", r.stderr)


class AccImagesTest(unittest.TestCase):
    def test_sizes_and_pattern(self):
        with tempfile.TemporaryDirectory() as d:
            acc_images.write(d)
            names = sorted(os.listdir(d))
            self.assertEqual(11, len(names))
            with open(os.path.join(d, "image_1000.bin"), "rb") as f:
                data = f.read()
        self.assertEqual(1000, len(data))
        self.assertEqual([1, 8, 15], list(data[:3]))
        self.assertEqual((7 * 999 + 1) & 0xFF, data[999])


if __name__ == "__main__":
    unittest.main()
