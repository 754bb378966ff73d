#!/usr/bin/env python3
"""Writes a deterministic text-like file of a given size: the words of the bundled sample's prose,
shuffled with a fixed seed, in lines of about seventy characters.

Usage: make_text.py SIZE_IN_MIB OUTPUT
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "examples"))
from make_cipher_sample import PLAIN  # noqa: E402


def main(mib: int, path: str) -> None:
    rng = random.Random(42)
    words = PLAIN.split()
    lines = []
    for _ in range(4096):
        line, width = [], 0
        while width < 70:
            word = rng.choice(words)
            line.append(word)
            width += len(word) + 1
        lines.append(" ".join(line) + "\n")
    block = "".join(lines).encode("ascii")
    size = mib * 1024 * 1024
    with open(path, "wb") as out:
        written = 0
        while written < size:
            piece = block[: size - written]
            out.write(piece)
            written += len(piece)


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
