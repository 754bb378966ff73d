"""A stream of more than 2^32 counted symbols keeps exact counts.

Usage: python3 large_stream_test.py BINARY

"x" followed by 2^32 + 5 "a"s is generated on the fly and piped into the tool
through /dev/stdin, never stored. With counters that wrapped at 32 bits, a
would count 5 and the total 6, and both scores would come out wrong. The
expected scores come from the tables worked out by hand, scored by the slow
reference.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nullscore_testing as t  # noqa: E402
import reference_nullscore as ref  # noqa: E402

RUN = 2**32 + 5
CHUNK = 1 << 22


def expected_report() -> bytes:
    x, a = ord("x"), ord("a")
    symbol_count, pair_count, _ = t.empty_tables()
    symbol_count[x] = 1  # the first byte
    symbol_count[a] = RUN  # every a follows x or another a
    pair_count[x][a] = 1
    pair_count[a][a] = RUN - 1
    return ref.report_of_tables(symbol_count, pair_count, 1 + RUN)


class LargeStream(unittest.TestCase):
    def test_counts_past_32_bits(self):
        tool = subprocess.Popen([t.BINARY, "/dev/stdin"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        chunk = b"a" * CHUNK
        tool.stdin.write(b"x")
        left = RUN
        while left > 0:
            piece = chunk if left >= CHUNK else chunk[:left]
            tool.stdin.write(piece)
            left -= len(piece)
        tool.stdin.close()
        # The report comes only after the end of the input, and the echoed path is far smaller
        # than a pipe's buffer, so reading after writing cannot deadlock.
        with tool.stdout, tool.stderr:
            out = tool.stdout.read()
            err = tool.stderr.read()
        status = tool.wait(timeout=600)
        self.assertEqual(err, t.echo("/dev/stdin"))
        self.assertEqual(status, 0)
        self.assertEqual(out, expected_report())


if __name__ == "__main__":
    t.main("large_stream_test.py BINARY")
