"""End-to-end tests of nullscore with expectations worked out by hand.

Usage: python3 cli_test.py BINARY

Every case compares standard output, standard error and the exit status
exactly.
"""

import os
import subprocess
import sys
import tempfile
import unittest

BINARY = None

HEADER = b"    C   (Hex )   Score      Assessment\n"
RULE = b"    -   ------   --------   -------------------\n"
TOP = HEADER + RULE

PN = b"Probably null"
MN = b"Maybe null"
QN = b"Questionable null"
PNN = b"Probably not null"
DNN = b"definitely not null"


def row(symbol: int, score: bytes, label: bytes) -> bytes:
    return b"    " + bytes([symbol]) + b"   (0x" + b"%02x" % symbol + b")   " + score + b"   " + label + b"\n"


def opening(path: str) -> bytes:
    return b"** Error opening file " + os.fsencode(path) + b"\n"


def reading(path: str) -> bytes:
    return b"** Error reading file " + os.fsencode(path) + b"\n"


def echo(path: str) -> bytes:
    return os.fsencode(path) + b"\n"


WRITE_ERROR = b"** Error writing standard output\n"

a, b, c, d, z = b"abcdz"

# (name, file content, report rows after the two header lines)
REPORTS = [
    ("empty", b"", []),
    ("single_a", b"a", [row(a, b"0.000000", DNN)]),
    ("run_2", b"aa", [row(a, b"1.000000", PNN)]),
    ("run_3", b"aaa", [row(a, b"1.333333", QN)]),
    ("run_4_on_threshold", b"aaaa", [row(a, b"1.500000", MN)]),
    ("run_10", b"a" * 10, [row(a, b"1.800000", MN)]),
    ("run_20_on_threshold", b"a" * 20, [row(a, b"1.900000", PN)]),
    ("b_then_a_run", b"baaaa", [row(a, b"1.700000", MN), row(b, b"0.800000", PNN)]),
    ("band_before_symbol", b"azzzz", [row(z, b"1.700000", MN), row(a, b"0.800000", PNN)]),
    ("ab", b"ab", [row(a, b"0.500000", DNN), row(b, b"0.500000", DNN)]),
    ("abc_thrice", b"abcabcabc", [row(a, b"0.666667", DNN), row(b, b"0.666667", DNN), row(c, b"0.666667", DNN)]),
    # The newline is the first byte and so counted; a only starts a run.
    ("leading_newline", b"\nab", [row(0x0A, b"0.000000", DNN), row(b, b"0.000000", DNN)]),
    # Half-way at the seventh decimal: 253/128 and 1/128 round up.
    ("ab_126c", b"ab" + b"c" * 126,
     [row(c, b"1.976563", PN), row(b, b"0.992188", PNN), row(a, b"0.007813", DNN)]),
    # b's double lies just below 1.2703125 and still prints ...313.
    ("a_80b_47c", b"a" + b"b" * 80 + b"c" * 47,
     [row(b, b"1.270313", PNN), row(a, b"0.625000", DNN), row(c, b"0.755652", DNN)]),
    ("ff_ff", b"\xff\xff", [row(0xFF, b"1.000000", PNN)]),
    ("7f_7f", b"\x7f\x7f", [row(0x7F, b"1.000000", PNN)]),
    ("80_80", b"\x80\x80", [row(0x80, b"1.000000", PNN)]),
    ("21_21_ordinary", b"!!", [row(0x21, b"1.000000", PNN)]),
    # A space is a separator: only the first byte is counted.
    ("space_space", b"  ", [row(0x20, b"0.000000", DNN)]),
    ("nul_nul", b"\x00\x00", [row(0x00, b"0.000000", DNN)]),
    ("a_space_b_space_c", b"a b c", [row(a, b"0.000000", DNN)]),
    # a: 3/4 (b's frequency); b: 1/4 (a's frequency).
    ("ab_space_thrice", b"ab ab ab", [row(a, b"0.750000", DNN), row(b, b"0.250000", DNN)]),
    # c only starts a run: no row for it, and d's neighbour c has frequency 0.
    ("ab_newline_cd", b"ab\ncd", [row(a, b"0.333333", DNN), row(b, b"0.333333", DNN), row(d, b"0.000000", DNN)]),
]


class CliTestCase(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name: str, data: bytes) -> str:
        path = os.path.join(self.dir, name)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def run_tool(self, args, stdout=subprocess.PIPE, cwd=None):
        return subprocess.run([BINARY] + list(args), stdout=stdout, stderr=subprocess.PIPE,
                              cwd=cwd or self.dir, timeout=60)

    def check(self, proc, out, err, status):
        if out is not None:
            self.assertEqual(proc.stdout, out)
        self.assertEqual(proc.stderr, err)
        self.assertEqual(proc.returncode, status)


class Reports(CliTestCase):
    def test_each_report(self):
        for name, data, rows in REPORTS:
            with self.subTest(name):
                path = self.write(name, data)
                self.check(self.run_tool([path]), TOP + b"".join(rows), echo(path), 0)

    def test_reports_follow_each_other_with_nothing_between(self):
        paths = [self.write(name, data) for name, data, _ in REPORTS]
        want = b"".join(TOP + b"".join(rows) for _, _, rows in REPORTS)
        self.check(self.run_tool(paths), want, b"".join(echo(p) for p in paths), 0)

    def test_nothing_carries_over_to_the_next_file(self):
        # The single a after a long run must still score 0.
        run = self.write("run", b"a" * 20)
        single = self.write("single", b"a")
        want = TOP + row(a, b"1.900000", PN) + TOP + row(a, b"0.000000", DNN)
        self.check(self.run_tool([run, single]), want, echo(run) + echo(single), 0)

    def test_same_path_twice(self):
        path = self.write("twice", b"baaaa")
        once = TOP + row(a, b"1.700000", MN) + row(b, b"0.800000", PNN)
        self.check(self.run_tool([path, path]), once + once, echo(path) * 2, 0)


class Arguments(CliTestCase):
    def test_no_arguments(self):
        self.check(self.run_tool([]), b"", b"", 0)

    def test_two_of_three_fail(self):
        good = self.write("good", b"ab")
        missing1 = os.path.join(self.dir, "missing1")
        missing2 = os.path.join(self.dir, "missing2")
        proc = self.run_tool([missing1, good, missing2])
        want_err = echo(missing1) + opening(missing1) + echo(good) + echo(missing2) + opening(missing2)
        self.check(proc, TOP + row(a, b"0.500000", DNN) + row(b, b"0.500000", DNN), want_err, 2)

    def test_option_like_argument_is_a_path(self):
        self.check(self.run_tool(["--help"]), b"", echo("--help") + opening("--help"), 1)
        self.write("--help", b"aa")
        self.check(self.run_tool(["--help"]), TOP + row(a, b"1.000000", PNN), echo("--help"), 0)

    def test_wildcards_are_not_expanded(self):
        odd = self.write("a b*?[x", b"aa")
        self.write("xy", b"ab")
        self.check(self.run_tool([odd]), TOP + row(a, b"1.000000", PNN), echo(odd), 0)
        # "x*" would match xy if anything expanded it.
        self.check(self.run_tool(["x*", "x?"]), b"", echo("x*") + opening("x*") + echo("x?") + opening("x?"), 2)

    def test_directory_is_an_open_failure(self):
        sub = os.path.join(self.dir, "sub")
        os.mkdir(sub)
        good = self.write("good", b"a")
        proc = self.run_tool([sub, good])
        self.check(proc, TOP + row(a, b"0.000000", DNN), echo(sub) + opening(sub) + echo(good), 1)

    def test_read_error_after_open(self):
        mem = "/proc/self/mem"
        if not os.path.exists(mem):
            self.skipTest("no /proc/self/mem")
        good = self.write("good", b"aa")
        proc = self.run_tool([mem, good])
        self.check(proc, TOP + row(a, b"1.000000", PNN), echo(mem) + reading(mem) + echo(good), 1)

    def test_exit_status_caps_at_255(self):
        for count in (1, 2, 255, 256, 257, 300):
            with self.subTest(count=count):
                paths = ["missing%03d" % i for i in range(count)]
                proc = self.run_tool(paths)
                want_err = b"".join(echo(p) + opening(p) for p in paths)
                self.check(proc, b"", want_err, min(count, 255))
                self.assertEqual(proc.stderr.count(b"\n"), 2 * count)


class StandardOutputFailure(CliTestCase):
    def run_to_full(self, args):
        with open("/dev/full", "wb") as full:
            return self.run_tool(args, stdout=full)

    def check_write_failure(self, proc, err, status):
        """The write error may be reported at any point up to the end, but exactly once."""
        self.assertEqual(proc.stderr.count(WRITE_ERROR), 1, proc.stderr)
        self.assertEqual(proc.stderr.replace(WRITE_ERROR, b""), err)
        self.assertEqual(proc.returncode, status)

    def setUp(self):
        super().setUp()
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")

    def test_write_failure_counts_once_more(self):
        good = self.write("good", b"ab")
        empty = self.write("empty", b"")
        cases = [
            # (arguments, expected stderr apart from the write error, exit status)
            ([good], echo(good), 1),
            ([empty], echo(empty), 1),  # the header lines are output too
            ([good, good, good], echo(good) * 3, 1),
            (["missing", good, "missing2"],
             echo("missing") + opening("missing") + echo(good) + echo("missing2") + opening("missing2"), 3),
            (["/proc/self/mem", good], echo("/proc/self/mem") + reading("/proc/self/mem") + echo(good), 2),
        ]
        for args, err, status in cases:
            with self.subTest(args=args):
                self.check_write_failure(self.run_to_full(args), err, status)

    def test_write_failure_still_caps_at_255(self):
        good = self.write("good", b"ab")
        paths = ["missing%03d" % i for i in range(255)]
        proc = self.run_to_full(paths + [good])
        want_err = b"".join(echo(p) + opening(p) for p in paths) + echo(good)
        self.check_write_failure(proc, want_err, 255)

    def test_nothing_to_write_is_no_failure(self):
        self.check(self.run_to_full([]), None, b"", 0)
        self.check(self.run_to_full(["missing"]), None, echo("missing") + opening("missing"), 1)

    def test_closed_standard_output(self):
        good = self.write("good", b"ab")
        proc = subprocess.run(["sh", "-c", 'exec "$0" "$@" >&-', BINARY, good],
                              stderr=subprocess.PIPE, cwd=self.dir, timeout=60)
        self.check_write_failure(proc, echo(good), 1)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: cli_test.py BINARY")
    BINARY = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
