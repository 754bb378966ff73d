"""examples/make_cipher_sample.py writes the bundled sample again, byte for byte.

Usage: python3 cipher_sample_test.py EXAMPLES_DIR

Run with no argument it writes beside itself, given a path it writes there, and it refuses an
option it does not know without writing anything.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

EXAMPLES = None


class CipherSample(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name
        with open(os.path.join(EXAMPLES, "cipher.txt"), "rb") as bundled:
            self.bundled = bundled.read()

    def tearDown(self):
        self._tmp.cleanup()

    def run_script(self, script, *args, cwd):
        return subprocess.run([sys.executable, script, *args], cwd=cwd, capture_output=True,
                              timeout=60)

    def test_writes_beside_itself_by_default(self):
        script = shutil.copy(os.path.join(EXAMPLES, "make_cipher_sample.py"), self.dir)
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(elsewhere)
        proc = self.run_script(script, cwd=elsewhere)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(os.listdir(elsewhere), [])
        with open(os.path.join(self.dir, "cipher.txt"), "rb") as written:
            self.assertEqual(written.read(), self.bundled)

    def test_writes_to_the_path_given(self):
        out = os.path.join(self.dir, "sample")
        proc = self.run_script(os.path.join(EXAMPLES, "make_cipher_sample.py"), out, cwd=self.dir)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(out, "rb") as written:
            self.assertEqual(written.read(), self.bundled)

    def test_refuses_an_unknown_option(self):
        script = shutil.copy(os.path.join(EXAMPLES, "make_cipher_sample.py"), self.dir)
        proc = self.run_script(script, "--output", cwd=self.dir)
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn(b"--output", proc.stderr)
        self.assertEqual(os.listdir(self.dir), ["make_cipher_sample.py"])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: cipher_sample_test.py EXAMPLES_DIR")
    EXAMPLES = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
