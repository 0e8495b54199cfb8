import os
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
import spira_keys  # noqa: E402


def factor(n):
    d = 3
    while d * d <= n:
        if n % d == 0:
            return d, n // d
        d += 2
    raise AssertionError(f"{n} is prime")


def read(path):
    with open(path) as f:
        return [tuple(int(x) for x in line.split()) for line in f]


class SpiraKeysTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.tmp.name, "spira_keys.txt")

    def tearDown(self):
        self.tmp.cleanup()

    def test_ten_textbook_pairs_below_two_to_the_32(self):
        spira_keys.main(["spira_keys.py", self.path])
        pairs = read(self.path)
        self.assertEqual(10, len(pairs))
        for e, n, d in pairs:
            self.assertLess(n, 2 ** 32)
            p, q = factor(n)
            self.assertEqual(1, (e * d) % ((p - 1) * (q - 1)), n)
            # The unit answers x^d mod n; the peer checks with e (and the reverse).
            for x in (0, 1, 2, 12345, n // 2, n - 1):
                self.assertEqual(x, pow(pow(x, d, n), e, n))
                self.assertEqual(x, pow(pow(x, e, n), d, n))

    def test_private_to_its_owner_even_over_an_open_file(self):
        with open(self.path, "w") as f:
            f.write("old contents that are longer than nothing\n" * 20)
        os.chmod(self.path, 0o644)
        spira_keys.main(["spira_keys.py", self.path])
        self.assertEqual(0o600, stat.S_IMODE(os.stat(self.path).st_mode))
        self.assertEqual(10, len(read(self.path)))

    def test_a_link_at_the_path_is_refused_and_what_it_names_kept(self):
        target = os.path.join(self.tmp.name, "elsewhere.txt")
        with open(target, "w") as f:
            f.write("not a key file\n")
        os.chmod(target, 0o644)
        for name, points_to in (("to-a-file", target), ("dangling", os.path.join(self.tmp.name, "made.txt"))):
            with self.subTest(link=name):
                link = os.path.join(self.tmp.name, name)
                os.symlink(points_to, link)
                with self.assertRaises(SystemExit) as end:
                    spira_keys.main(["spira_keys.py", link])
                self.assertEqual(1, end.exception.code)
                self.assertTrue(os.path.islink(link))
        with open(target) as f:
            self.assertEqual("not a key file\n", f.read())
        self.assertEqual(0o644, stat.S_IMODE(os.stat(target).st_mode))
        self.assertFalse(os.path.exists(os.path.join(self.tmp.name, "made.txt")))

    def test_other_set_is_valid_and_shares_no_modulus(self):
        spira_keys.main(["spira_keys.py", self.path])
        other = os.path.join(self.tmp.name, "other.txt")
        spira_keys.main(["spira_keys.py", other, "--other"])
        mine, theirs = read(self.path), read(other)
        self.assertEqual(10, len(theirs))
        self.assertFalse({n for _, n, _ in mine} & {n for _, n, _ in theirs})
        for e, n, d in theirs:
            self.assertLess(n, 2 ** 32)
            self.assertEqual(7, pow(pow(7, d, n), e, n))

    def test_same_set_every_run(self):
        spira_keys.main(["spira_keys.py", self.path])
        first = read(self.path)
        spira_keys.main(["spira_keys.py", self.path])
        self.assertEqual(first, read(self.path))


if __name__ == "__main__":
    unittest.main()
