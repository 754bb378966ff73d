"""The Linux binary is hardened as distributions build theirs, checked with readelf.

Usage: python3 hardening_test.py BINARY FORTIFIED CF_PROTECTION LIBRARY...

- position-independent: an ELF of type DYN flagged PIE;
- full RELRO: a GNU_RELRO segment and BIND_NOW, so every relocation is done at
  start-up and the table is then read-only;
- a stack that cannot be executed;
- stack canaries: it calls __stack_chk_fail;
- when FORTIFIED is 1 (an optimised build): checked C library calls, at least
  one __*_chk function (a call whose buffer size is not known when compiled
  stays unchecked, so unchecked ones may remain);
- when CF_PROTECTION is 1: every object of the LIBRARY archives (the tool's own
  code) is marked for indirect branch tracking and shadow stacks. The linked
  binary keeps the mark only when every object linked in has it, and the C++
  runtime archive here does not, so the tool's objects are checked instead.

Exits 77 (skipped) where readelf is missing.
"""

import re
import shutil
import subprocess
import sys
import unittest

BINARY = FORTIFIED = CF_PROTECTION = None
LIBRARIES = []
SKIP = 77


def readelf(*args) -> str:
    return subprocess.run(["readelf", "-W"] + list(args), check=True, capture_output=True,
                          text=True, timeout=60).stdout


class Hardening(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.header = readelf("-h", BINARY)
        cls.segments = readelf("-l", BINARY)
        cls.dynamic = readelf("-d", BINARY)
        cls.imports = set(re.findall(r"\bUND\s+(\w+)", readelf("--dyn-syms", BINARY)))

    def test_position_independent(self):
        self.assertRegex(self.header, r"Type:\s+DYN ")
        self.assertRegex(self.dynamic, r"\(FLAGS_1\).*\bPIE\b")

    def test_full_relro(self):
        self.assertRegex(self.segments, r"\bGNU_RELRO\b")
        self.assertRegex(self.dynamic, r"\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b")

    def test_stack_not_executable(self):
        stack = re.search(r"GNU_STACK\s.*\s(R?W?E?)\s+0x\w+$", self.segments, re.M)
        self.assertIsNotNone(stack, self.segments)
        self.assertNotIn("E", stack.group(1))

    def test_stack_protector(self):
        self.assertIn("__stack_chk_fail", self.imports)

    def test_fortified_calls(self):
        if not FORTIFIED:
            self.skipTest("not an optimised build: no checked calls")
        checked = {name for name in self.imports if re.fullmatch(r"__\w+_chk", name)}
        self.assertTrue(checked, sorted(self.imports))

    def test_control_flow_protection(self):
        if not CF_PROTECTION:
            self.skipTest("the compiler has no -fcf-protection")
        for library in LIBRARIES:
            notes = readelf("-n", library)
            members = re.findall(r"^File: (.*)$", notes, re.M)
            marked = re.findall(r"x86 feature: IBT, SHSTK", notes)
            self.assertTrue(members, library)
            self.assertEqual(len(marked), len(members), notes)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: hardening_test.py BINARY FORTIFIED CF_PROTECTION LIBRARY...")
    BINARY = sys.argv[1]
    FORTIFIED = sys.argv[2] == "1"
    CF_PROTECTION = sys.argv[3] == "1"
    LIBRARIES = sys.argv[4:]
    if not shutil.which("readelf"):
        print("readelf not found (apt-get install binutils): hardening not checked")
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0]])
