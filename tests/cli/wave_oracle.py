"""An independent reading, filtering and writing of PCM WAV files, shared by every Python
check and by the benchmarks' peers: the reader, the reference cascade, the writer and the
layouts that the checks build their files from.

Written from the file layout and the rules alone, in Python, to check kestrin-cli
against. The reader walks the canonical layout: the fmt fields at fixed offsets (16 bytes
whatever the fmt size says, the rest skipped in whole 2-byte steps), then chunks skipped by
their sizes, without pad bytes, up to the "data" tag; a field the file ends inside reads
as 0. The filter evaluates the difference equation of every stage left to right in
Python's doubles, stage after stage over whole arrays; the writer builds the canonical
44-byte header.

Layouts: chunk() and fmt_fields() are the pieces of any file, header() the canonical 44
bytes, pcm_bytes() the samples, wave_bytes() and write_wave_file() a whole canonical file.

The choices of our own that the program makes, and this oracle with it:
- refused (an error, nothing written): a file that starts with "RIFX" (big-endian); no
  "data" tag before the end; fewer than 1 channel; then a format code other than PCM (1)
  or extensible (0xFFFE) whose sub-format GUID (bytes 24..39 of a fmt chunk of at least
  40 bytes) is PCM's; fewer than 8 or more than 64 bits; more than 2 channels; bits other
  than 8 and 16;
- the data size: a declared size of 0x7FFFF000 or more is a placeholder for "to the end":
  what the file holds after the size field, however much, in whole frames, unless it
  holds exactly the placeholder; any other size as declared when the file holds it;
  otherwise, when more than twice what the file holds, what the file holds in whole
  frames; otherwise as declared, the missing samples being 0;
- refused as well: more than 2**31 - 1 bytes of data, or a placeholder's data running on
  past them (even where whole frames would come to less);
- written: data size and RIFF size count the whole frames written; a NaN sample is 0.
"""

import array
import math
import struct
import sys

STREAMING_DATA_SIZE = 0x7FFFF000
MAX_DATA_BYTES = 0x7FFFFFFF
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


def read_wave(data, max_frames=None):
    """Returns a dict of the header members and the two input channels, or raises
    Refused. With max_frames, the channels hold at most the first max_frames frames (the
    header members still count them all)."""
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
    placeholder = declared >= STREAMING_DATA_SIZE
    held = len(rest) if placeholder else min(declared, len(rest))
    to_end = False
    if held == declared or (held > declared and not placeholder):
        size = declared
    elif placeholder or declared > 2 * held:
        size = held - held % frame
        to_end = True
    else:
        size = declared
    if size > MAX_DATA_BYTES or (to_end and held > MAX_DATA_BYTES):
        raise Refused("Unsupported", "2 GiB of sample data or more")
    frames = size // frame

    decoded = frames if max_frames is None else min(frames, max_frames)
    left = [0.0] * decoded
    right = [0.0] * decoded
    present = min(decoded * channels, held // width)
    if width == 2:
        values = array.array("h")
        values.frombytes(rest[:2 * present])
        if sys.byteorder == "big":
            values.byteswap()
    else:
        values = [b - 128 for b in rest[:present]]
    # Sample j of the data is frame j // channels, channel j % channels.
    if channels == 1:
        left[:present] = [float(v) for v in values]
    else:
        first, second = values[0::2], values[1::2]
        left[:len(first)] = [float(v) for v in first]
        right[:len(second)] = [float(v) for v in second]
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
    """The file the program writes for a wave read by read_wave and its filtered channels:
    the canonical header with the wave's own members, then the frames."""
    channels = wave["channels"]
    width = wave["bytes_per_sample"]
    frames = wave["sample_count"]
    data_bytes = frames * channels * width
    samples = []
    for k in range(frames):
        for v in ((left[k],) if channels == 1 else (left[k], right[k])):
            samples.append(_sample_int(v))
    return header(channels, wave["samples_per_sec"], wave["avg_bytes_per_sec"],
                  wave["block_align"], wave["bits_per_sample"], data_bytes) + \
        pcm_bytes(samples, width)


def filter_file(wave_bytes, count, stages):
    """The whole road: returns the bytes of the written file, or raises Refused."""
    wave = read_wave(wave_bytes)
    left, right = filter_wave(wave, count, stages, need_right=wave["channels"] == 2)
    return write_wave(wave, left, right)


# ----- layouts -----

def chunk(tag, body, pad=False):
    """Tag, size and body; pad adds the byte that RIFF puts after an odd-sized body."""
    out = tag + struct.pack("<I", len(body)) + body
    return out + b"\0" if pad and len(body) % 2 else out


def fmt_fields(fmt_code, channels, rate, byte_rate, block_align, bits):
    """The first 16 bytes of a fmt chunk; each field is cut to its width, so that a value as
    read_wave returns it (signed) packs to the bytes it was read from."""
    return struct.pack("<HHIIHH", fmt_code & 0xFFFF, channels & 0xFFFF, rate & 0xFFFFFFFF,
                       byte_rate & 0xFFFFFFFF, block_align & 0xFFFF, bits & 0xFFFF)


def header(channels, rate, byte_rate, block_align, bits, data_size):
    """The canonical 44 bytes before data_size bytes of samples: RIFF size 36 + data_size, a
    16-byte PCM fmt chunk, the data chunk's tag and size."""
    return b"RIFF" + struct.pack("<I", 36 + data_size) + b"WAVE" + \
        chunk(b"fmt ", fmt_fields(PCM, channels, rate, byte_rate, block_align, bits)) + \
        b"data" + struct.pack("<I", data_size)


def pcm_bytes(samples, width):
    """Interleaved integer samples: 16-bit little-endian two's complement (width 2), or
    8-bit centred on 0 and stored plus 128 (width 1)."""
    out = bytearray()
    for v in samples:
        if width == 2:
            out += struct.pack("<H", v & 0xFFFF)
        else:
            out.append((v + 128) & 0xFF)
    return bytes(out)


def wave_bytes(channels, width, rate, frames):
    """A canonical file; frames is a sequence of per-frame tuples of integer samples (8-bit
    ones centred on 0)."""
    data = pcm_bytes([v for frame in frames for v in frame], width)
    align = channels * width
    return header(channels, rate, rate * align, align, 8 * width, len(data)) + data


def write_wave_file(path, channels, width, rate, frames):
    """wave_bytes() into the file at path."""
    with open(path, "wb") as f:
        f.write(wave_bytes(channels, width, rate, frames))
