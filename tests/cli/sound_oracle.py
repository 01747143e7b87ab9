"""An independent reading of what kestrin-cli filter makes of a sound file that the WAV
reader turns down (24/32-bit, float, FLAC, AIFF, RF64, W64, more channels ...): the file
read with Python's soundfile, every channel through wave_oracle's reference cascade, the
result quantized by the rules below, compared sample for sample with what soundfile reads
back from the program's output.

Units: integer encodings in their own integers (b-bit PCM: -2^(b-1) .. 2^(b-1)-1; A-law,
u-law, ADPCM, GSM: 16-bit), floats as read (full scale 1.0). Between formats a value is
scaled by FullScale(out) / FullScale(in) with FullScale 2^(b-1) for integers, 1 for floats.
Integer outputs of b bits clip symmetrically at L = 2^(b-1) - 1 and are made whole by
truncation (8, 16 bits by default), rounding to nearest with ties to even (wider ones by
default, or --round) or TPDF dither (--dither: u1 - u2 from SplitMix64, two draws a sample
in the file's order, then rounding, then the clip). NaN is 0 in integers. Floats are not
clipped. --zero-state: the recursion from the first sample with zero history.
"""

import math
import struct

import numpy as np
import soundfile

import wave_oracle

INTEGER_BITS = {"PCM_S8": 8, "PCM_U8": 8, "PCM_16": 16, "PCM_24": 24, "PCM_32": 32,
                "ALAW": 16, "ULAW": 16, "IMA_ADPCM": 16, "MS_ADPCM": 16, "GSM610": 16,
                "ALAC_16": 16, "ALAC_20": 20, "ALAC_24": 24, "ALAC_32": 32,
                "DWVW_12": 12, "DWVW_16": 16, "DWVW_24": 24, "G721_32": 16, "G723_24": 16,
                "G723_40": 16, "VOX_ADPCM": 16}
WRITABLE = ("PCM_S8", "PCM_U8", "PCM_16", "PCM_24", "PCM_32", "FLOAT", "DOUBLE")
SAMPLE_FORMATS = {"pcm8": "PCM_U8", "pcm16": "PCM_16", "pcm24": "PCM_24", "pcm32": "PCM_32",
                  "float": "FLOAT", "double": "DOUBLE"}
CONTAINERS = {"WAV": "wav", "WAVEX": "wavex", "RF64": "rf64", "W64": "w64", "AIFF": "aiff",
              "FLAC": "flac", "CAF": "caf"}
NAMES = {"PCM_S8": "pcm8", "PCM_U8": "pcm8", "PCM_16": "pcm16", "PCM_24": "pcm24",
         "PCM_32": "pcm32", "FLOAT": "float", "DOUBLE": "double", "ALAW": "alaw",
         "ULAW": "ulaw", "IMA_ADPCM": "ima-adpcm", "MS_ADPCM": "ms-adpcm", "GSM610": "gsm610"}


def bits_of(subtype):
    return INTEGER_BITS.get(subtype, 0)


def full_scale(subtype):
    return float(2 ** (bits_of(subtype) - 1)) if bits_of(subtype) else 1.0


def read_units(path):
    """(frames x channels list of lists in the cascade's units, soundfile info)."""
    info = soundfile.info(path)
    bits = bits_of(info.subtype)
    if bits:
        data = soundfile.read(path, dtype="int32", always_2d=True)[0]
        data = (data >> (32 - bits)).astype(np.float64)
    else:
        data = soundfile.read(path, dtype="float64", always_2d=True)[0]
    return data, info


def info_lines(path):
    info = soundfile.info(path)
    return [f"container={CONTAINERS.get(info.format, info.format.lower())}",
            f"sample_format={NAMES.get(info.subtype, info.subtype.lower())}",
            f"channels={info.channels}", f"samples_per_sec={info.samplerate}",
            f"frames={info.frames}"]


class SplitMix64:
    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK

    def uniform(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        z = z ^ (z >> 31)
        return (z >> 11) * 2.0 ** -53


def output_subtype(info, sample_format=None, container=None):
    if sample_format:
        sub = SAMPLE_FORMATS[sample_format]
    elif info.subtype in WRITABLE:
        sub = info.subtype
    elif bits_of(info.subtype):
        b = bits_of(info.subtype)
        sub = "PCM_16" if b <= 16 else "PCM_24" if b <= 24 else "PCM_32"
    else:
        sub = "FLOAT"
    if container == "flac" and not sample_format and sub not in ("PCM_S8", "PCM_16", "PCM_24"):
        sub = "PCM_24"
    return sub


def expected(path, count, stages, sample_format=None, container=None, mode=None,
             zero_state=False, seed=1):
    """The samples the output must hold (frames x channels: ints or floats), and its subtype,
    and the statistics (clipped, nan, over)."""
    data, info = read_units(path)
    sub = output_subtype(info, sample_format, container)
    scale = full_scale(sub) / full_scale(info.subtype)
    channels = []
    for c in range(info.channels):
        x = [float(v) for v in data[:, c]]
        if zero_state:
            x = [0.0, 0.0] + x
        y = wave_oracle.filter_channel(x, count, stages, math.inf)
        channels.append(y[2:] if zero_state else y)
    frames = len(data)
    bits = bits_of(sub)
    out = []
    stats = {"clipped": 0, "nan": 0, "over": 0}
    if mode is None:
        mode = "truncate" if bits and bits <= 16 else "round"
    rng = SplitMix64(seed)
    limit = 2.0 ** (bits - 1) - 1.0 if bits else None
    for k in range(frames):
        row = []
        for c in range(info.channels):
            v = channels[c][k] * scale
            if not bits:
                if math.isnan(v):
                    stats["nan"] += 1
                elif abs(v) > 1.0:
                    stats["over"] += 1
                row.append(v)
                continue
            d = 0.0
            if mode == "dither":
                d = rng.uniform() - rng.uniform()
            if math.isnan(v):
                stats["nan"] += 1
                row.append(0)
                continue
            if mode == "dither":
                v = float(np.rint(v + d))
            if v > limit:
                v = limit
                stats["clipped"] += 1
            if v < -limit:
                v = -limit
                stats["clipped"] += 1
            row.append(int(math.trunc(v)) if mode == "truncate" else int(np.rint(v)))
        out.append(row)
    return out, sub, stats


def compare(path_out, want, sub):
    """None when the output holds exactly the samples wanted, else what differs."""
    got, info = read_units(path_out)
    if info.subtype != sub and not (sub in ("PCM_U8", "PCM_S8") and
                                    info.subtype in ("PCM_U8", "PCM_S8")):
        return f"subtype {info.subtype}, expected {sub}"
    if len(got) != len(want):
        return f"{len(got)} frames, expected {len(want)}"
    for k, row in enumerate(want):
        for c, v in enumerate(row):
            g = got[k][c]
            if sub == "FLOAT":
                with np.errstate(over="ignore"):
                    same = np.float32(g).tobytes() == np.float32(v).tobytes() or \
                        (math.isnan(g) and math.isnan(v))
            elif sub == "DOUBLE":
                same = struct.pack("<d", g) == struct.pack("<d", v) or \
                    (math.isnan(g) and math.isnan(v))
            else:
                same = g == v
            if not same:
                return f"frame {k} channel {c}: {g!r}, expected {v!r}"
    return None


def sound_road_takes(data, refused):
    """Whether kestrin-cli hands a file the WAV oracle refuses (wave_oracle.Refused) to
    libsndfile: a format that is not PCM, a width or channel count the WAV road does not
    take, or bytes that are not RIFF WAVE with its fmt chunk first."""
    if refused.status == "NotPcm":
        return True
    if refused.status == "Unsupported":
        return "2 GiB" not in refused.reason
    if refused.status in ("NoDataChunk", "BadLayout"):
        return not (data[:4] == b"RIFF" and data[8:16] == b"WAVEfmt ")
    return False


def readable(path):
    """Whether libsndfile reads the file as one kestrin-cli filters (1 to 8 channels)."""
    try:
        info = soundfile.info(path)
        soundfile.read(path, frames=1)
    except Exception:  # noqa: BLE001 - any refusal of libsndfile's
        return False
    return 1 <= info.channels <= 8 and info.samplerate >= 1
