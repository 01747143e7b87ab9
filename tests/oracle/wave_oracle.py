"""An independent reading, filtering and writing of PCM WAV files.

Written from the file layout and the rules alone, in Python, to check kestrin-cli
against. The reader walks the canonical layout: the fmt fields at fixed offsets (16 bytes
whatever the fmt size says, the rest skipped in whole 2-byte steps), then chunks skipped by
their sizes, without pad bytes, up to the "data" tag; a field the file ends inside reads
as 0. The filter evaluates the difference equation of every stage left to right in
Python's doubles, stage after stage over whole arrays; the writer builds the canonical
44-byte header.

The choices of our own that the program makes, and this oracle with it:
- refused (an error, nothing written): a file that starts with "RIFX" (big-endian); no
  "data" tag before the end; fewer than 1 channel; then a format code other than PCM (1)
  or extensible (0xFFFE) whose sub-format GUID (bytes 24..39 of a fmt chunk of at least
  40 bytes) is PCM's; fewer than 8 or more than 64 bits; more than 2 channels; bits other
  than 8 and 16;
- the data size: as declared when the file holds it; otherwise, when the declared size
  is 0x7FFFF000 or more, or more than twice what the file holds, what the file holds in
  whole frames; otherwise as declared, the missing samples being 0;
- written: data size and RIFF size count the whole frames written; a NaN sample is 0.
"""

import math
import struct

STREAMING_DATA_SIZE = 0x7FFFF000
MARGIN = 1000


class Refused(Exception):
    def __init__(self, status, reason):
        super().__init__(f"{status}: {reason}")
        self.status = status
        self.reason = reason


def _s16(v):
    return v - 0x10000 if v >= 0x8000 else v


def _s32(v):
    return v - 0x100000000 if v >= 0x80000000 else v


class _Walker:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        b = self.data[self.pos:self.pos + n]
        self.pos += len(b)
        return b

    def skip(self, n):
        self.pos += n

    def u32(self):
        b = self.take(4)
        return struct.unpack("<I", b)[0] if len(b) == 4 else 0

    def u16(self):
        b = self.take(2)
        return struct.unpack("<H", b)[0] if len(b) == 2 else 0


PCM = 1
EXTENSIBLE = 0xFFFE
# KSDATAFORMAT_SUBTYPE_PCM, {00000001-0000-0010-8000-00AA00389B71}, as a file stores it.
PCM_SUBFORMAT = bytes([1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])


def read_wave(data):
    """Returns a dict of the header members and the two input channels, or raises
    Refused."""
    w = _Walker(data)
    if w.take(4) == b"RIFX":
        raise Refused("NotPcm", "big-endian RIFX")
    w.u32()
    w.take(8)
    fmt_size = _s32(w.u32())
    fmt_code = w.u16()
    channels = _s16(w.u16())
    rate = _s32(w.u32())
    avg = _s32(w.u32())
    align = _s16(w.u16())
    bits = _s16(w.u16())
    rest = 2 * ((fmt_size - 16) // 2) if fmt_size > 16 else 0
    sub_format = None
    if fmt_code == EXTENSIBLE and rest >= 24:
        extension = w.take(24)
        rest -= 24
        if len(extension) == 24:
            sub_format = extension[8:]
    w.skip(rest)
    found = False
    while True:
        tag = w.take(4)
        if len(tag) < 4:
            break
        if tag == b"data":
            found = True
            break
        w.skip(w.u32())
    if not found:
        raise Refused("NoDataChunk", "no data chunk")
    declared = w.u32()
    if channels < 1:
        raise Refused("BadLayout", f"{channels & 0xFFFF} channels")
    if fmt_code != PCM and not (fmt_code == EXTENSIBLE and sub_format == PCM_SUBFORMAT):
        raise Refused("NotPcm", f"format {fmt_code}, sub-format {sub_format!r}")
    if bits < 8 or bits > 64:
        raise Refused("BadLayout", f"{bits & 0xFFFF} bits")
    if channels > 2 or bits not in (8, 16):
        raise Refused("Unsupported", f"{channels} channels, {bits} bits")
    width = bits // 8
    frame = channels * width

    rest = data[w.pos:] if w.pos < len(data) else b""
    held = min(declared, len(rest))
    if held >= declared:
        size = declared
    elif declared >= STREAMING_DATA_SIZE or declared > 2 * held:
        size = held - held % frame
    else:
        size = declared
    frames = size // frame

    left = [0.0] * frames
    right = [0.0] * frames
    present = min(frames * channels, held // width)
    for j in range(present):
        if width == 2:
            v = float(struct.unpack_from("<h", rest, 2 * j)[0])
        else:
            v = float(rest[j] - 128)
        if channels == 1:
            left[j] = v
        elif j % 2 == 0:
            left[j // 2] = v
        else:
            right[j // 2] = v
    return {
        "channels": channels,
        "samples_per_sec": rate,
        "avg_bytes_per_sec": avg,
        "block_align": align,
        "bits_per_sample": bits,
        "data_size": size,
        "bytes_per_sample": width,
        "sample_count": frames,
        "left": left,
        "right": right,
    }


INFO_FIELDS = ("channels", "samples_per_sec", "avg_bytes_per_sec", "block_align",
               "bits_per_sample", "data_size", "bytes_per_sample", "sample_count")


def info_lines(wave):
    return [f"{k}={wave[k]}" for k in INFO_FIELDS]


def full_scale(bits):
    limit = 1.0
    for _ in range(bits - 1):
        limit = limit * 2.0
    return limit - 1.0


def filter_channel(samples, count, stages, limit):
    """One channel through stages 0 .. count-1, each from rest with y[0] = y[1] = 0, then
    one symmetric clip (NaN passes it). Returns N values."""
    n = len(samples)
    y = [0.0] * n
    for s in range(count):
        x = list(samples) if s == 0 else y
        y = [0.0] * n
        a0, a1, a2, b1, b2 = stages[s]
        for k in range(2, n):
            y[k] = a2 * x[k - 2] + a1 * x[k - 1] + a0 * x[k] - b2 * y[k - 2] - b1 * y[k - 1]
    out = []
    for v in y:
        if v > limit:
            v = limit
        if v < -limit:
            v = -limit
        out.append(v)
    return out


def filter_wave(wave, count, stages, need_right=True):
    limit = full_scale(wave["bits_per_sample"])
    left = filter_channel(wave["left"], count, stages, limit)
    right = (filter_channel(wave["right"], count, stages, limit) if need_right
             else [0.0] * len(left))
    return left, right


def _sample_int(v):
    if math.isnan(v):
        return 0
    return math.trunc(v)


def write_wave(wave, left, right):
    channels = wave["channels"]
    width = wave["bytes_per_sample"]
    frames = wave["sample_count"]
    data_bytes = frames * channels * width
    out = bytearray()
    out += b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt "
    out += struct.pack("<IHhiihh", 16, 1, channels, wave["samples_per_sec"],
                       wave["avg_bytes_per_sec"], wave["block_align"],
                       wave["bits_per_sample"])
    out += b"data" + struct.pack("<I", data_bytes)
    for k in range(frames):
        for v in ((left[k],) if channels == 1 else (left[k], right[k])):
            i = _sample_int(v)
            if width == 2:
                out += struct.pack("<H", i & 0xFFFF)
            else:
                out.append((i + 128) & 0xFF)
    return bytes(out)


def filter_file(wave_bytes, count, stages):
    """The whole road: returns the bytes of the written file, or raises Refused."""
    wave = read_wave(wave_bytes)
    left, right = filter_wave(wave, count, stages, need_right=wave["channels"] == 2)
    return write_wave(wave, left, right)
