"""The tool's peak resident memory stays under a fixed bound on multi-gigabyte inputs.

Usage: python3 memory_bound_test.py BINARY

Two inputs of 4 GiB: a stream of text through a pipe, written on the fly and never stored, and a
sparse regular file, mostly a hole, which the tool reads on several threads. Both reports must be
exact, and the peak resident memory, measured by /usr/bin/time, at most 64 MiB: a tool that kept
a whole input in memory would need gigabytes. Without /usr/bin/time (Debian package time) the
test exits 77, which CTest reports as skipped.
"""

import os
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nullscore_testing as t  # noqa: E402
import reference_nullscore as ref  # noqa: E402

TIME = "/usr/bin/time"
BOUND_MIB = 64
GIB = 1 << 30


def peak_run(argv, **kwargs):
    """(process, peak MiB) of argv run under /usr/bin/time."""
    with tempfile.NamedTemporaryFile("r") as report:
        proc = subprocess.run([TIME, "-f", "%M", "-o", report.name] + argv, capture_output=True,
                              timeout=600, **kwargs)
        return proc, int(report.read().split()[-1]) / 1024


class MemoryBound(unittest.TestCase):
    def test_stream_through_a_pipe(self):
        block = t.text(1, 1 << 20)
        copies = 4 * GIB // len(block)
        want = ref.report_of_tables(*t.repeated_tables(block, copies))

        readable, writable = os.pipe()

        def feed():
            with os.fdopen(writable, "wb", buffering=0) as out:
                for _ in range(copies):
                    out.write(block)

        writer = threading.Thread(target=feed)
        writer.start()
        with os.fdopen(readable, "rb", buffering=0) as source:
            proc, peak = peak_run([t.BINARY, "/dev/stdin"], stdin=source)
        writer.join()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, want)
        self.assertLessEqual(peak, BOUND_MIB)
        print("4 GiB through a pipe: peak %.1f MiB" % peak, file=sys.stderr)

    def test_sparse_regular_file(self):
        # Islands of text in a 4 GiB hole of zero bytes, which are separators: each island after
        # the first adds its own contacts, and only the first island's first byte is counted.
        offsets = [0, GIB - 7, 2 * GIB + (1 << 20) + 3, 4 * GIB - (1 << 16)]
        islands = [t.text(10 + i, 1 << 16) for i in range(len(offsets))]
        tables = ref.count_contacts(islands[0])
        for island in islands[1:]:
            tables = t.continued_tables(tables, island)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "sparse")
            with open(path, "wb") as out:
                out.truncate(4 * GIB)
                for offset, island in zip(offsets, islands):
                    out.seek(offset)
                    out.write(island)
            proc, peak = peak_run([t.BINARY, path])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout, ref.report_of_tables(*tables))
        self.assertLessEqual(peak, BOUND_MIB)
        print("4 GiB sparse file: peak %.1f MiB" % peak, file=sys.stderr)


if __name__ == "__main__":
    if not os.access(TIME, os.X_OK):
        print("%s not found (Debian package time): peak memory not measured" % TIME)
        sys.exit(77)
    t.main("memory_bound_test.py BINARY")
