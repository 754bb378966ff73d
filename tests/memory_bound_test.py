"""The tool's peak resident memory stays under a fixed bound on multi-gigabyte inputs.

Usage: python3 memory_bound_test.py BINARY

Two inputs of 4 GiB: a stream of text through a pipe, written on the fly and never stored, and a
sparse regular file, mostly a hole, which the tool reads on several threads. Both reports must be
exact, and the peak resident memory, measured by /usr/bin/time, at most 64 MiB: a tool that kept
a whole input in memory would need gigabytes. Without /usr/bin/time (Debian package time) the
test exits 77, which CTest reports as skipped.
"""

import os
import random
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_nullscore as ref  # noqa: E402

BINARY = None
TIME = "/usr/bin/time"
BOUND_MIB = 64
GIB = 1 << 30


def add_tables(into, tables, times=1):
    symbols, pairs, total = tables
    for s in range(256):
        into[0][s] += times * symbols[s]
        row, into_row = pairs[s], into[1][s]
        for q in range(256):
            into_row[q] += times * row[q]
    into[2] += times * total


def empty_tables():
    return [[0] * 256, [[0] * 256 for _ in range(256)], 0]


def difference(a, b):
    return ([x - y for x, y in zip(a[0], b[0])],
            [[x - y for x, y in zip(ra, rb)] for ra, rb in zip(a[1], b[1])],
            a[2] - b[2])


def text_block(seed, size):
    rng = random.Random(seed)
    words = [b"the", b"cipher", b"of", b"nulls", b"qu", b"zz", b"\xff", b"and", b"key", b"x"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + rng.choice([b" ", b" ", b"\n", b""])
    return bytes(out[:size])


def peak_run(argv, **kwargs):
    """(process, peak MiB) of argv run under /usr/bin/time."""
    with tempfile.NamedTemporaryFile("r") as report:
        proc = subprocess.run([TIME, "-f", "%M", "-o", report.name] + argv, capture_output=True,
                              timeout=600, **kwargs)
        return proc, int(report.read().split()[-1]) / 1024


class MemoryBound(unittest.TestCase):
    def test_stream_through_a_pipe(self):
        block = text_block(1, 1 << 20)
        copies = 4 * GIB // len(block)
        # A stream of copies of one block: the first copy, then each further copy adds the same
        # counts (its contacts, the one across the seam included).
        first = ref.count_contacts(block)
        tables = empty_tables()
        add_tables(tables, first)
        add_tables(tables, difference(ref.count_contacts(block * 2), first), copies - 1)
        want = ref.report_of_tables(*tables)

        readable, writable = os.pipe()

        def feed():
            with os.fdopen(writable, "wb", buffering=0) as out:
                for _ in range(copies):
                    out.write(block)

        writer = threading.Thread(target=feed)
        writer.start()
        with os.fdopen(readable, "rb", buffering=0) as source:
            proc, peak = peak_run([BINARY, "/dev/stdin"], stdin=source)
        writer.join()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, want)
        self.assertLessEqual(peak, BOUND_MIB)
        print("4 GiB through a pipe: peak %.1f MiB" % peak, file=sys.stderr)

    def test_sparse_regular_file(self):
        # Islands of text in a 4 GiB hole of zero bytes, which are separators: each island after
        # the first adds its own contacts, and only the first island's first byte is counted.
        offsets = [0, GIB - 7, 2 * GIB + (1 << 20) + 3, 4 * GIB - (1 << 16)]
        islands = [text_block(10 + i, 1 << 16) for i in range(len(offsets))]
        tables = empty_tables()
        for i, island in enumerate(islands):
            symbols, pairs, total = ref.count_contacts(island)
            if i > 0:
                symbols = list(symbols)
                symbols[island[0]] -= 1
                total -= 1
            add_tables(tables, (symbols, pairs, total))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "sparse")
            with open(path, "wb") as out:
                out.truncate(4 * GIB)
                for offset, island in zip(offsets, islands):
                    out.seek(offset)
                    out.write(island)
            proc, peak = peak_run([BINARY, path])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, ref.report_of_tables(*tables))
        self.assertLessEqual(peak, BOUND_MIB)
        print("4 GiB sparse file: peak %.1f MiB" % peak, file=sys.stderr)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: memory_bound_test.py BINARY")
    BINARY = os.path.abspath(sys.argv[1])
    if not os.access(TIME, os.X_OK):
        print("%s not found (Debian package time): peak memory not measured" % TIME)
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
