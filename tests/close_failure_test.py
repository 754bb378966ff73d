#!/usr/bin/env python3
"""A close that reports an error is a read failure of that file: its error line, no report, one
failure in the exit status, and the next file is analysed as usual.

Usage: close_failure_test.py NULLSCORE FAILING_CLOSE_LIBRARY
"""
import os
import subprocess
import sys
import tempfile

HEADER = (b"    C   (Hex )   Score      Assessment\n"
          b"    -   ------   --------   -------------------\n")
# azzzz: z follows z three times and a once; both sides of z match the frequencies but for a.
AZZZZ_REPORT = HEADER + (b"    z   (0x7a)   1.700000   Maybe null\n"
                         b"    a   (0x61)   0.800000   Probably not null\n")


def main():
    binary, library = sys.argv[1], sys.argv[2]
    environment = dict(os.environ, LD_PRELOAD=library)
    # The sanitizers' runtime must otherwise be the first library loaded.
    environment["ASAN_OPTIONS"] = ":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0"]))
    failures = 0
    with tempfile.TemporaryDirectory() as directory:
        cases = [
            # paths, expected stdout, expected stderr, expected status
            (["close-fails.txt", "fine.txt"], AZZZZ_REPORT,
             b"close-fails.txt\n** Error reading file close-fails.txt\nfine.txt\n", 1),
            (["fine.txt", "close-fails.txt", "close-fails.txt"], AZZZZ_REPORT,
             b"fine.txt\nclose-fails.txt\n** Error reading file close-fails.txt\n"
             b"close-fails.txt\n** Error reading file close-fails.txt\n", 2),
            (["fine.txt"], AZZZZ_REPORT, b"fine.txt\n", 0),
        ]
        for name in ("close-fails.txt", "fine.txt"):
            with open(os.path.join(directory, name), "wb") as file:
                file.write(b"azzzz")
        for paths, stdout, stderr, status in cases:
            run = subprocess.run([binary, *paths], cwd=directory, env=environment,
                                 capture_output=True, check=False)
            got = (run.stdout, run.stderr, run.returncode)
            if got != (stdout, stderr, status):
                failures += 1
                print(f"FAIL {paths}: got {got!r}, expected {(stdout, stderr, status)!r}")
    print(f"{len(cases) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
