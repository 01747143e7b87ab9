"""An independent reading of a coefficient file and of the cascade's frequency response.

Written from the file format and the formulas alone, in Python, to check kestrin-cli
against: the numbers are collected the way C's formatted input collects "%f" in the "C"
locale, and rounded to single precision exactly with rational arithmetic (no C library
conversion is used), then the response is evaluated in the documented order with Python's
doubles.
"""

import math
import struct
import sys
from fractions import Fraction

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

MAX_NUMBERS = 40
STAGES = 8
POINTS = 360
PI = 3.14159

SPACE = b" \t\n\v\f\r"
DIGITS = b"0123456789"
XDIGITS = b"0123456789abcdefABCDEF"


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def get(self):
        if self.pos >= len(self.data):
            self.pos = len(self.data) + 1  # remember that the end was met
            return None
        c = self.data[self.pos]
        self.pos += 1
        return c

    def unget(self, c):
        if c is not None:
            self.pos -= 1


def _lower(c):
    return c + 32 if c is not None and 65 <= c <= 90 else c


def scan(reader):
    """One "%f" conversion: returns the collected text, or None (end or not a number)."""
    c = reader.get()
    while c is not None and c in SPACE:
        c = reader.get()
    if c is None:
        return None
    text = bytearray()
    sign = 0
    if c in b"+-":
        sign = 1
        text.append(c)
        c = reader.get()
        if c is None:
            return None
    lc = _lower(c)
    if lc in (ord("n"), ord("i")):
        word = b"nan" if lc == ord("n") else b"inf"
        text.append(c)
        for want in word[1:]:
            c = reader.get()
            if _lower(c) != want:
                return None
            text.append(c)
        if word == b"inf":
            c = reader.get()
            if _lower(c) == ord("i"):
                text.append(c)
                for want in b"nity":
                    c = reader.get()
                    if _lower(c) != want:
                        return None
                    text.append(c)
            else:
                reader.unget(c)
        return bytes(text)
    exp_char = ord("e")
    hexa = got_digit = got_dot = got_e = False
    if c == ord("0"):
        text.append(c)
        c = reader.get()
        if _lower(c) == ord("x"):
            text.append(c)
            hexa = True
            exp_char = ord("p")
            c = reader.get()
        else:
            got_digit = True
    while True:
        if c is not None and (c in DIGITS or (hexa and not got_e and c in XDIGITS)):
            text.append(c)
            got_digit = True
        elif got_e and text[-1] == exp_char and c is not None and c in b"+-":
            text.append(c)
        elif got_digit and not got_e and _lower(c) == exp_char:
            text.append(exp_char)
            got_e = got_dot = True
        elif not got_dot and c == ord("."):
            text.append(c)
            got_dot = True
        else:
            reader.unget(c)
            break
        c = reader.get()
        if c is None:
            break
    if len(text) == sign or (hexa and len(text) == 2 + sign):
        return None
    return bytes(text)


def _longest_number_prefix(text):
    """The value of the longest prefix of text that is a number, as a Fraction or a
    special float; None when no prefix is a number (what strtof would report)."""
    s = text.decode("ascii")
    neg = s.startswith("-")
    body = s[1:] if s[:1] in "+-" else s
    low = body.lower()
    if low.startswith("inf"):
        return -math.inf if neg else math.inf
    if low.startswith("nan"):
        return -math.nan if neg else math.nan
    if low.startswith("0x"):
        i, mant, scale, seen = 2, 0, 0, False
        while i < len(body) and body[i] in "0123456789abcdefABCDEF":
            mant, seen, i = mant * 16 + int(body[i], 16), True, i + 1
        if i < len(body) and body[i] == ".":
            i += 1
            while i < len(body) and body[i] in "0123456789abcdefABCDEF":
                mant, seen, i, scale = mant * 16 + int(body[i], 16), True, i + 1, scale - 4
        if not seen:
            value = Fraction(0)  # "0x" alone reads as the 0 before the x
        else:
            scale += _exponent(body, i, "pP")
            value = _scaled(mant, 2, scale, mant.bit_length(), 140, -160)
        return -value if neg else value
    i, mant, scale, seen = 0, 0, 0, False
    while i < len(body) and body[i].isdigit():
        mant, seen, i = mant * 10 + int(body[i]), True, i + 1
    if i < len(body) and body[i] == ".":
        i += 1
        while i < len(body) and body[i].isdigit():
            mant, seen, i, scale = mant * 10 + int(body[i]), True, i + 1, scale - 1
    if not seen:
        return None
    scale += _exponent(body, i, "eE")
    value = _scaled(mant, 10, scale, len(str(mant)), 40, -50)
    return -value if neg else value


def _exponent(body, i, marks):
    """The signed decimal exponent that one of marks at body[i] starts; 0 when body[i] is no
    mark or no digit follows it (the mark is then not part of the number)."""
    if i < len(body) and body[i] in marks:
        j = i + 1
        esign = 1
        if j < len(body) and body[j] in "+-":
            esign = -1 if body[j] == "-" else 1
            j += 1
        k = j
        while k < len(body) and body[k].isdigit():
            k += 1
        if k > j:
            return esign * int(body[j:k])
    return 0


def _scaled(mant, base, scale, length, high, low):
    """mant * base**scale, cut short where the result is surely beyond single precision's
    range (too large: infinity; too small: a zero that keeps its sign)."""
    if mant == 0:
        return Fraction(0)
    if scale + length > high:
        return math.inf
    if scale + length < low:
        return Fraction(0)
    return Fraction(mant) * (Fraction(base) ** scale)


def to_float32(value):
    """Rounds an exact value to the nearest single-precision float (ties to even) and
    returns it widened to a Python float."""
    if isinstance(value, float):
        return value
    if value == 0:
        return -0.0 if value < 0 else 0.0  # Fraction has no -0; see below
    neg = value < 0
    a = -value if neg else value
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if Fraction(2) ** e > a:
        e -= 1
    # a in [2^e, 2^(e+1)); 24 significant bits, or fewer below the normal range.
    e = max(e, -126)
    ulp = Fraction(2) ** (e - 23)
    q, r = divmod(a, ulp)
    q = int(q)
    if r * 2 > ulp or (r * 2 == ulp and q % 2 == 1):
        q += 1
    result = q * ulp
    if result >= Fraction(2) ** 128:
        f = math.inf
    else:
        f = float(result)  # exact: at most 24 bits
        struct.pack("f", f)  # sanity: representable
    return -f if neg else f


def parse_number(text):
    value = _longest_number_prefix(text)
    if value is None:
        return None
    if isinstance(value, Fraction) and value == 0 and text.lstrip()[:1] == b"-":
        return -0.0
    return to_float32(value)


def read_coefficients(data):
    """Returns (count of numbers read, stages in use, [8 x (a0, a1, a2, b1, b2)])."""
    stages = [[1.0, 0.0, 0.0, 0.0, 0.0] for _ in range(STAGES)]
    reader = Reader(data)
    n = 0
    while n < MAX_NUMBERS:
        text = scan(reader)
        if text is None:
            break
        value = parse_number(text)
        if value is None:
            break
        stages[n // 5][n % 5] = value
        n += 1
    count = (n - 1) // 5 + 1 if n > 0 else 1
    return n, count, stages


def response(count, stages):
    gains, phases = [], []
    for j in range(POINTS):
        gain = 0.0
        phase = 0.0
        for i in range(count):
            a0, a1, a2, b1, b2 = stages[i]
            w = ((j * PI) / 180.0) + 0.001
            nre = (a1 * math.cos(w) + a0) + a2 * math.cos(2.0 * w)
            nim = (0.0 - a1 * math.sin(w)) - a2 * math.sin(2.0 * w)
            dre = (b1 * math.cos(w) + 1.0) + b2 * math.cos(2.0 * w)
            dim = (0.0 - b1 * math.sin(w)) - b2 * math.sin(2.0 * w)
            gain = _db(nre * nre + nim * nim, dre * dre + dim * dim) + gain
            phase = _atan_ratio(nim * dre - nre * dim, nre * dre + nim * dim) + phase
        gains.append(gain)
        phases.append(phase)
    return gains, phases


def _div(x, y):
    """IEEE division, which Python refuses for a zero divisor."""
    if y != 0 or math.isnan(y):
        return x / y
    if x == 0 or math.isnan(x):
        return math.nan
    return math.copysign(math.inf, x) * math.copysign(1.0, y)


def _db(num, den):
    ratio = _div(num, den)
    if math.isnan(ratio):
        return math.nan
    if ratio == 0:
        return -math.inf
    if math.isinf(ratio):
        return math.inf
    return 10.0 * math.log10(ratio)


def _atan_ratio(y, x):
    q = _div(y, x)
    if math.isnan(q):
        return math.nan
    return math.atan(q)


def _only_comments(rest):
    """True when rest holds nothing but white space and lines whose first other byte is #."""
    return all(not line.strip(SPACE) or line.strip(SPACE).startswith(b"#")
               for line in rest.split(b"\n"))


def _line_of(data, pos):
    return data.count(b"\n", 0, pos) + 1


def reading_warning(data):
    """What a reading of data should be warned about: None, or (kind, line) with kind
    "text" (reading stopped at text that is not a number and something other than comments
    is left, or nothing was read), "limit" (text other than comments after the 40th number;
    line: the first such line) or "count" (the file ended after a count that is not a
    multiple of five; line: the last number's). "text" with a count that is not a multiple
    of five is "text"."""
    reader = Reader(data)
    n = 0
    last_line = 0
    while n < MAX_NUMBERS:
        while reader.pos < len(data) and data[reader.pos] in SPACE:
            reader.pos += 1
        start = reader.pos
        text = scan(reader)
        if text is None or parse_number(text) is None:
            if start < len(data):  # stopped at text, not at the end
                rest = data[start:]
                if n == 0 or n % 5 != 0 or not _only_comments(rest):
                    return ("text", _line_of(data, start))
            break
        last_line = _line_of(data, start)
        n += 1
    if n == MAX_NUMBERS:
        pos = min(reader.pos, len(data))
        for i, line in enumerate(data[pos:].split(b"\n")):
            body = line.strip(SPACE)
            if body and not body.startswith(b"#"):
                return ("limit", _line_of(data, pos) + i)
        return None
    if n % 5 != 0:
        return ("count", last_line)
    return None


_DECIMAL = None


def _exact_decimal(token):
    """The exact value of a plain decimal number token, or None."""
    global _DECIMAL
    if _DECIMAL is None:
        import re
        _DECIMAL = re.compile(rb"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")
    if not _DECIMAL.fullmatch(token):
        return None
    return Fraction(token.decode())


def sos_rows(data):
    """The sections of text made of nothing but rows of six blank-separated decimal numbers
    b0 b1 b2 a0 a1 a2 (comments from # or % to the end of a line), each value divided by the
    row's a0 exactly and rounded once to single precision, as (a0, a1, a2, b1, b2); None for
    any other text."""
    rows = []
    for line in data.split(b"\n"):
        body = line.split(b"#")[0].split(b"%")[0].strip(SPACE)
        if not body:
            continue
        values = [_exact_decimal(t) for t in body.split()]
        if len(values) != 6 or any(v is None for v in values) or values[3] == 0:
            return None
        b0, b1, b2, a0, a1, a2 = values
        rows.append([to_float32(v / a0) for v in (b0, b1, b2, a1, a2)])
    return rows or None


def verb_reading(data):
    """What response, check and filter use of a coefficient file given without --from:
    (numbers read, stages in use, stages, warned). A file the window's loader reads without
    a warning is read by it (warned False); of the others, plain sos rows are read as sos
    (every row a stage, no warning); anything else this model knows no format of keeps the
    loader's reading and its warning. Files of other formats are left to convert to tell."""
    n, count, stages = read_coefficients(data)
    warning = reading_warning(data)
    if warning is None and n > 0:
        return n, count, stages, False
    rows = sos_rows(data)
    if rows is not None:
        return 6 * len(rows), len(rows), rows, False
    return n, count, stages, warning is not None
