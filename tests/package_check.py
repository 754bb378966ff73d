"""What an installed copy of nullscore must pass, wherever it was installed from.

Shared by install_test.py and deb_package_test.py.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nullscore_testing as t  # noqa: E402
import reference_nullscore as ref  # noqa: E402

# A few files whose reports differ in every column: a raw newline symbol, 0xff, every band.
INPUTS = [
    ("leading_newline", b"\nab"),
    ("ab_126c", b"ab" + b"c" * 126),
    ("message", b"AXTTACKXXATXDAWN"),
    ("ff_ff", b"\xff\xff"),
    ("empty", b""),
]


def files_under(root: str) -> set:
    """Every file and symbolic link below `root`, as paths relative to it."""
    found = set()
    for directory, _subdirs, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def run_installed(test, binary: str):
    """Runs the installed binary on INPUTS and a missing file, against the slow model."""
    test.assertTrue(os.access(binary, os.X_OK), binary)
    with tempfile.TemporaryDirectory() as tmp:
        names = []
        for name, data in INPUTS:
            with open(os.path.join(tmp, name), "wb") as handle:
                handle.write(data)
            names.append(name)
        proc = subprocess.run([binary] + names + ["missing"], capture_output=True, cwd=tmp,
                              timeout=60)
    test.assertEqual(proc.stdout, b"".join(ref.report(data) for _, data in INPUTS))
    want_err = b"".join(t.echo(name) for name in names) + t.echo("missing") + t.opening("missing")
    test.assertEqual(proc.stderr, want_err)
    test.assertEqual(proc.returncode, 1)
