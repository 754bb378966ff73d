"""The 32-bit build's analysis library does its double arithmetic in SSE2, never on the x87 unit.

Usage: python3 no_x87.py BUILD_DIR OBJDUMP CXX

x87 arithmetic rounds to a wider format before it rounds to double, which moves
scores across band thresholds. In BUILD_DIR (a 32-bit x86 build):

- every source of the analysis library was compiled with -msse2 -mfpmath=sse;
- objdump -d of libnullscore_analysis.a contains no x87 instruction at all;
- the scoring function does contain the SSE2 double division and addition, so
  the clean result is not that of code that was never there.

The detector itself is checked first on a two-line function compiled both
ways: with -mfpmath=387 it must find x87 instructions, with -mfpmath=sse none.
"""

import json
import os
import subprocess
import sys
import tempfile

# Instruction prefixes that objdump prints as words of their own before the mnemonic.
PREFIXES = {"rep", "repz", "repe", "repnz", "repne", "lock", "data16", "data32", "addr16",
            "addr32", "notrack", "bnd", "cs", "ds", "es", "fs", "gs", "ss"}


def is_x87(mnemonic: str) -> bool:
    """Every x87 mnemonic begins with f (fld, fstp, fild, fistp, fadd, fmul, fdiv, fcomi, fxch,
    fnstcw, fldcw, fwait ...); no integer, SSE or AVX mnemonic does."""
    return mnemonic.startswith("f")


def instructions(objdump: str, path: str):
    """(function, mnemonic, line) for every instruction of the object code in `path`."""
    text = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True,
                          capture_output=True, text=True, timeout=120).stdout
    function = None
    for line in text.splitlines():
        if line.endswith(">:"):
            function = line[line.index("<") + 1:-2]
            continue
        fields = line.split("\t")
        if function is None or len(fields) < 2 or not fields[0].strip().endswith(":"):
            continue
        words = fields[-1].split()
        while words and words[0] in PREFIXES:
            words.pop(0)
        if words:
            yield function, words[0], line.strip()


def x87_lines(objdump: str, path: str):
    return ["%s: %s" % (function, line)
            for function, mnemonic, line in instructions(objdump, path) if is_x87(mnemonic)]


def check_detector(objdump: str, cxx: str):
    source = "void divide(double* d) { d[0] = d[1] / d[2] + d[3]; }\n"
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "divide.cpp")
        with open(path, "w") as handle:
            handle.write(source)
        for fpmath, want_x87 in (("387", True), ("sse", False)):
            obj = os.path.join(tmp, "divide_%s.o" % fpmath)
            subprocess.run([cxx, "-O2", "-msse2", "-mfpmath=" + fpmath, "-c", path, "-o", obj],
                           check=True, timeout=120)
            found = bool(x87_lines(objdump, obj))
            if found != want_x87:
                sys.exit("** the x87 detector is wrong on -mfpmath=%s code" % fpmath)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: no_x87.py BUILD_DIR OBJDUMP CXX")
    build, objdump, cxx = sys.argv[1:]
    check_detector(objdump, cxx)

    with open(os.path.join(build, "compile_commands.json")) as handle:
        commands = json.load(handle)
    analysis = [c for c in commands if "/src/analysis/" in c["file"]]
    if not analysis:
        sys.exit("** no analysis sources in compile_commands.json")
    for command in analysis:
        words = command.get("command", " ".join(command.get("arguments", []))).split()
        if "-msse2" not in words or "-mfpmath=sse" not in words:
            sys.exit("** %s is compiled without -msse2 -mfpmath=sse" % command["file"])

    library = os.path.join(build, "libnullscore_analysis.a")
    listing = list(instructions(objdump, library))
    bad = [line for line in x87_lines(objdump, library)]
    if bad:
        print("\n".join("** x87 instruction in " + line for line in bad))
        sys.exit("** %d x87 instructions in the analysis library" % len(bad))
    scoring = [m for f, m, _ in listing if "score_symbols" in f]
    for needed in ("divsd", "addsd"):
        if needed not in scoring:
            sys.exit("** no %s in score_symbols: is this the scoring code?" % needed)
    functions = {f for f, _, _ in listing}
    print("i686 analysis library: %d instructions in %d functions, no x87 instruction; "
          "score_symbols: %d divsd, %d addsd"
          % (len(listing), len(functions), scoring.count("divsd"), scoring.count("addsd")))


if __name__ == "__main__":
    main()
