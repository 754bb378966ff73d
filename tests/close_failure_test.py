#!/usr/bin/env python3
"""A close that reports an error is a read failure of that file: its error line, no report, one
failure in the exit status, and the next file is analysed as usual. A preloaded library makes
close() fail for files whose name contains "close-fails".

Usage: close_failure_test.py NULLSCORE FAILING_CLOSE_LIBRARY
"""
import os
import sys

import nullscore_testing as t


class CloseFailure(t.ToolTestCase):
    def test_a_failed_close_is_a_read_failure(self):
        library = os.environ["FAILING_CLOSE_LIBRARY"]
        environment = dict(os.environ, LD_PRELOAD=library)
        # The sanitizers' runtime must otherwise be the first library loaded.
        environment["ASAN_OPTIONS"] = ":".join(
            filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        name, data, report = next(e for e in t.reported_examples() if e[1] == b"azzzz")
        for file in ("close-fails.txt", "fine.txt"):
            self.write(file, data)
        bad, good = "close-fails.txt", "fine.txt"
        cases = [
            ([bad, good], report, t.echo(bad) + t.reading(bad) + t.echo(good), 1),
            ([good, bad, bad], report,
             t.echo(good) + (t.echo(bad) + t.reading(bad)) * 2, 2),
            ([good], report, t.echo(good), 0),
        ]
        for paths, out, err, status in cases:
            with self.subTest(paths=paths, example=name):
                self.check(self.run_tool(paths, env=environment), out, err, status)


if __name__ == "__main__":
    os.environ["FAILING_CLOSE_LIBRARY"] = sys.argv.pop(2)
    t.main("close_failure_test.py NULLSCORE FAILING_CLOSE_LIBRARY")
