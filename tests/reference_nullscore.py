"""A slow, deliberately plain model of nullscore's report for one file.

Everything here is done the long way: the bytes are counted one at a time,
every score is summed over all 256 neighbour symbols with IEEE doubles
(Python floats) in the tool's order, and the score is rounded for printing
with exact decimal arithmetic.  report(data) returns the bytes the tool
writes to standard output for a file holding `data`.
"""

from decimal import Decimal, Context, ROUND_HALF_UP

SEPARATOR_MAX = 0x20

HEADER = b"    C   (Hex )   Score      Assessment\n"
RULE = b"    -   ------   --------   -------------------\n"

# (lowest score in the band, label), strongest null first.  A score equal to a
# threshold belongs to the band that starts there.
BANDS = [
    (1.9, b"Probably null"),
    (1.5, b"Maybe null"),
    (1.3, b"Questionable null"),
    (0.8, b"Probably not null"),
    (None, b"definitely not null"),
]


def count_contacts(data: bytes):
    """Return (symbol_count[256], pair_count[256][256], total_count)."""
    symbol_count = [0] * 256
    pair_count = [[0] * 256 for _ in range(256)]
    total_count = 0
    if len(data) == 0:
        return symbol_count, pair_count, total_count
    first = data[0]
    total_count += 1
    symbol_count[first] += 1
    previous = first
    for i in range(1, len(data)):
        byte = data[i]
        if byte > SEPARATOR_MAX and previous > SEPARATOR_MAX:
            total_count += 1
            symbol_count[byte] += 1
            pair_count[previous][byte] += 1
        previous = byte
    return symbol_count, pair_count, total_count


def score_symbols(symbol_count, pair_count, total_count):
    """Return a dict symbol -> float score for every counted symbol."""
    scores = {}
    for r in range(256):
        if symbol_count[r] == 0:
            continue
        score = 0.0
        for s in range(256):
            # int / int in Python is the correctly rounded quotient, the same
            # as one double division of the two exactly converted counters.
            f = symbol_count[s] / total_count
            before = pair_count[s][r] / symbol_count[r]
            after = pair_count[r][s] / symbol_count[r]
            score += f if f < before else before
            score += f if f < after else after
        scores[r] = score
    return scores


_SEVENTEEN_DIGITS = Context(prec=17, rounding=ROUND_HALF_UP)
_MICRO = Decimal("0.000001")


def format_score(score: float) -> bytes:
    """Exact binary value -> 17 significant digits -> 6 decimals, half up."""
    exact = Decimal(score)  # exact value of the double
    seventeen = _SEVENTEEN_DIGITS.plus(exact)
    six = seventeen.quantize(_MICRO, rounding=ROUND_HALF_UP, context=Context(prec=50))
    text = format(six, "f")
    assert len(text.split(".")[1]) == 6, text
    return text.encode("ascii")


def band_of(score: float) -> int:
    for index, (low, _label) in enumerate(BANDS):
        if low is None or score >= low:
            return index
    raise AssertionError("unreachable")


def report_of_tables(symbol_count, pair_count, total_count) -> bytes:
    scores = score_symbols(symbol_count, pair_count, total_count)
    out = [HEADER, RULE]
    for index, (_low, label) in enumerate(BANDS):
        for r in range(256):
            if symbol_count[r] == 0 or band_of(scores[r]) != index:
                continue
            out.append(b"    " + bytes([r]) + b"   (0x" + b"%02x" % r + b")   "
                       + format_score(scores[r]) + b"   " + label + b"\n")
    return b"".join(out)


def report(data: bytes) -> bytes:
    return report_of_tables(*count_contacts(data))


if __name__ == "__main__":
    import sys
    for path in sys.argv[1:]:
        with open(path, "rb") as handle:
            sys.stdout.buffer.write(report(handle.read()))
