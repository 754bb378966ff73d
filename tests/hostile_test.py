"""Hostile paths and inputs, end to end.

Usage: python3 hostile_test.py BINARY

Paths that cannot be opened even by root, paths with bytes a shell or a terminal would trip
over, inputs that are not regular files, and files that change while the tool reads them. Each
case checks standard output, standard error and the exit status exactly; where timing decides
which bytes are read, the report must be one that a single reading of the file can give.
"""

import os
import random
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_nullscore as ref  # noqa: E402

BINARY = None


def echo(path) -> bytes:
    return os.fsencode(path) + b"\n"


def opening(path) -> bytes:
    return b"** Error opening file " + os.fsencode(path) + b"\n"


def text(seed: int, size: int) -> bytes:
    rng = random.Random(seed)
    words = [b"the", b"cipher", b"of", b"nulls", b"qu", b"zz", b"\xff\xfe", b"and", b"\x7f", b"x"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + rng.choice([b" ", b" ", b"\n", b"\t", b"", b"\r\n"])
    return bytes(out[:size])


class HostileCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(os.fsencode(self.dir), os.fsencode(name))

    def write(self, name, data: bytes):
        path = self.path(name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def run_tool(self, args, **kwargs):
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
        return subprocess.run([BINARY] + list(args), timeout=120, **kwargs)

    def check(self, proc, out, err, status):
        self.assertEqual(proc.stdout, out)
        self.assertEqual(proc.stderr, err)
        self.assertEqual(proc.returncode, status)


class UnopenablePaths(HostileCase):
    def unopenable(self):
        plain = self.write("plain", b"ab")
        os.symlink(self.path("nowhere"), self.path("dangling"))
        os.symlink(self.path("loop"), self.path("loop"))
        os.mkdir(self.path("folder"))
        return [
            ("missing file", self.path("missing")),
            ("empty string", b""),
            ("through a regular file", plain + b"/x"),
            ("name longer than allowed", self.path("n" * 300)),
            ("path longer than allowed", b"/" + b"d/" * 3000 + b"x"),
            ("dangling symbolic link", self.path("dangling")),
            ("symbolic link to itself", self.path("loop")),
            ("directory", self.path("folder")),
            ("directory with a slash", self.path("folder") + b"/"),
        ]

    def test_each_fails_alone(self):
        for name, path in self.unopenable():
            with self.subTest(name):
                self.check(self.run_tool([path]), b"", echo(path) + opening(path), 1)

    def test_all_fail_together_and_a_good_file_still_counts(self):
        cases = [path for _, path in self.unopenable()]
        good = self.write("good", b"aa")
        proc = self.run_tool(cases + [good])
        want_err = b"".join(echo(p) + opening(p) for p in cases) + echo(good)
        self.check(proc, ref.report(b"aa"), want_err, len(cases))


class OddPaths(HostileCase):
    NAMES = [
        b"with spaces in it",
        b" leading and trailing ",
        b"new\nline",
        b"\xff\xfe not UTF-8 \x80",
        b"*",
        b"?[a-z]*{x,y}",
        b"-",
        b"--",
        b"$HOME `id` $(id)",
        b"tab\there",
        b"\x1b[31mred",
    ]

    def test_echoed_and_opened_unchanged(self):
        for i, name in enumerate(self.NAMES):
            with self.subTest(name=name):
                data = text(i, 50 + i)
                path = self.write(name, data)
                self.check(self.run_tool([path]), ref.report(data), echo(path), 0)

    def test_missing_odd_names_are_reported_unchanged(self):
        paths = [self.path(b"absent " + name) for name in self.NAMES]
        proc = self.run_tool(paths)
        self.check(proc, b"", b"".join(echo(p) + opening(p) for p in paths), len(paths))

    def test_relative_odd_names(self):
        # Handed over exactly as given, with no directory in front.
        self.write(b"*", b"ab")
        self.write(b"x", b"aa")
        proc = self.run_tool([b"*", b"./*"], cwd=self.dir)
        self.check(proc, ref.report(b"ab") * 2, echo(b"*") + echo(b"./*"), 0)


class NonRegularInputs(HostileCase):
    # Larger than a read block, so a stream is read in many pieces.
    DATA = text(99, (1 << 20) + 12345)

    def test_dev_null(self):
        self.check(self.run_tool(["/dev/null"]), ref.report(b""), echo("/dev/null"), 0)

    def test_fifo_fed_by_another_process(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        source = self.write("source", self.DATA)
        writer = subprocess.Popen(["dd", b"if=" + source, b"of=" + fifo, "bs=4096"],
                                  stderr=subprocess.DEVNULL)
        proc = self.run_tool([fifo])
        writer.wait(timeout=60)
        self.check(proc, ref.report(self.DATA), echo(fifo), 0)
        self.assertEqual(proc.stdout, self.run_tool([source]).stdout)

    def test_dev_stdin_from_a_pipe(self):
        proc = self.run_tool(["/dev/stdin"], input=self.DATA)
        self.check(proc, ref.report(self.DATA), echo("/dev/stdin"), 0)

    def test_process_substitution(self):
        source = self.write("source", self.DATA)
        proc = subprocess.run(["bash", "-c", 'exec "$0" <(cat "$1")', BINARY, source],
                              capture_output=True, timeout=120)
        self.assertEqual(proc.stdout, ref.report(self.DATA))
        self.assertRegex(proc.stderr, rb"\A/dev/fd/\d+\n\Z")
        self.assertEqual(proc.returncode, 0)

    def test_stdin_closed_and_a_terminal_less_run(self):
        # /dev/stdin with standard input closed cannot be opened.
        proc = subprocess.run(["sh", "-c", 'exec "$0" /dev/stdin <&-', BINARY],
                              capture_output=True, timeout=60)
        self.check(proc, b"", echo("/dev/stdin") + opening("/dev/stdin"), 1)


def repeated_tables(block: bytes, copies: int):
    """Tables of `copies` copies of `block`, worked out from two copies."""
    one = ref.count_contacts(block)
    two = ref.count_contacts(block * 2)
    symbols = [a + (copies - 1) * (b - a) for a, b in zip(one[0], two[0])]
    pairs = [[a + (copies - 1) * (b - a) for a, b in zip(ra, rb)] for ra, rb in zip(one[1], two[1])]
    return symbols, pairs, one[2] + (copies - 1) * (two[2] - one[2])


class ChangingFiles(HostileCase):
    """A file cut short or appended to while the tool reads it, at many moments. With more than one
    processor a large file is read on several threads, and the report must be that of one whole
    reading: the file before or after the change, never a mix, never a byte counted twice. On one
    processor the tool streams the file, and any prefix the stream reached may be reported; the
    report must still be well formed."""

    BLOCK = text(7, 1 << 20)
    COPIES = 96
    DELAYS = [0.0, 0.001, 0.002, 0.004, 0.006, 0.008, 0.010, 0.012, 0.014, 0.016, 0.020, 0.030]

    @classmethod
    def setUpClass(cls):
        cls.full = ref.report_of_tables(*repeated_tables(cls.BLOCK, cls.COPIES))
        cls.half = ref.report_of_tables(*repeated_tables(cls.BLOCK, cls.COPIES // 2))
        cls.threaded = len(os.sched_getaffinity(0)) > 1

    def make_file(self):
        path = self.path("changing")
        with open(path, "wb") as out:
            for _ in range(self.COPIES):
                out.write(self.BLOCK)
        return path

    def run_while(self, path, change, delay):
        proc = subprocess.Popen([BINARY, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(delay)
        change()
        out, err = proc.communicate(timeout=120)
        return out, err, proc.returncode

    def check_well_formed(self, report: bytes):
        self.assertTrue(report.startswith(ref.HEADER + ref.RULE))
        rest = report[len(ref.HEADER + ref.RULE):]
        labels = [label for _, label in ref.BANDS]
        seen = set()
        while rest:
            symbol, score = rest[4], float(rest[17:25])
            self.assertEqual(rest[:4], b"    ")
            self.assertEqual(rest[5:17], b"   (0x" + b"%02x" % symbol + b")   ")
            self.assertNotIn(symbol, seen)
            seen.add(symbol)
            label = labels[ref.band_of(score)]
            self.assertEqual(rest[25:28 + len(label) + 1], b"   " + label + b"\n")
            rest = rest[28 + len(label) + 1:]

    def test_cut_short_while_read(self):
        for delay in self.DELAYS:
            with self.subTest(delay=delay):
                path = self.make_file()
                half = self.COPIES // 2 * len(self.BLOCK)
                out, err, status = self.run_while(path, lambda: os.truncate(path, half), delay)
                self.assertEqual((err, status), (echo(path), 0))
                self.check_well_formed(out)
                if self.threaded:
                    self.assertIn(out, (self.full, self.half))

    def test_appended_to_while_read(self):
        # Separators, then a last pair of a symbol the file lacks: however much of the tail the
        # tool reads, the counts are those of the original file, or of all of it once the last
        # byte is read.
        tail = b" \n" * 50000 + b"ZZ"
        full_tail = ref.report_of_tables(*self.with_tail(tail))
        self.assertNotEqual(full_tail, self.full)
        for delay in self.DELAYS:
            with self.subTest(delay=delay):
                path = self.make_file()

                def append():
                    with open(path, "ab", buffering=0) as out:
                        for at in range(0, len(tail), 4096):
                            out.write(tail[at:at + 4096])

                out, err, status = self.run_while(path, append, delay)
                self.assertEqual((err, status), (echo(path), 0))
                self.check_well_formed(out)
                self.assertIn(out, (self.full, full_tail))

    def with_tail(self, tail: bytes):
        symbols, pairs, total = repeated_tables(self.BLOCK, self.COPIES)
        # The tail begins with a separator: only its own contacts count.
        extra = ref.count_contacts(tail)
        symbols = [a + b for a, b in zip(symbols, extra[0])]
        symbols[tail[0]] -= 1
        pairs = [[a + b for a, b in zip(ra, rb)] for ra, rb in zip(pairs, extra[1])]
        return symbols, pairs, total + extra[2] - 1


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: hostile_test.py BINARY")
    BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
