#!/usr/bin/env python3
"""Writes WAV files larger than the wave reader's 256 KiB read block into a folder: seeds
for the wave fuzz target (tools/fuzz.sh) and inputs for its replay test, so that the
block loop is fuzzed and replayed, not only the header walk.

Usage: make_wave_seeds.py FOLDER

Each file is at most 1 MiB (the fuzz run's -max_len) and spans two or more blocks; they
differ in how the data ends: exactly, inside a frame, cut short (declared more than held),
and under a streaming placeholder size.
"""

import os
import struct
import sys

BLOCK = 1 << 18


def pcm(frames, channels, width, seed):
    """Samples of a simple generator: every value of the width turns up."""
    out = bytearray()
    x = seed
    for _ in range(frames * channels):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        if width == 2:
            out += struct.pack("<H", (x >> 8) & 0xFFFF)
        else:
            out.append((x >> 16) & 0xFF)
    return bytes(out)


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wave(channels, bits, data, declared=None, fmt_code=1, before=b"", extensible=False):
    width = bits // 8
    align = channels * width
    fmt = struct.pack("<HHIIHH", 0xFFFE if extensible else fmt_code, channels, 44100,
                      44100 * align, align, bits)
    if extensible:
        guid = bytes([1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
        fmt += struct.pack("<HHI", 22, bits, 3) + guid
    body = b"WAVE" + chunk(b"fmt ", fmt) + before + b"data" + \
        struct.pack("<I", len(data) if declared is None else declared) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    info = chunk(b"LIST", b"INFOISFT" + struct.pack("<I", 6) + b"seeds\0")
    stereo = pcm(150001, 2, 2, 1)  # 600004 bytes: three blocks, the last short
    mono8 = pcm(600000, 1, 1, 2)
    seeds = {
        "s16-stereo-three-blocks.wav": wave(2, 16, stereo),
        "s16-stereo-partial-frame.wav": wave(2, 16, stereo + b"\x01\x02\x03"),
        "u8-mono-cut-short.wav": wave(1, 8, mono8, declared=len(mono8) + 100000),
        "s16-mono-placeholder-list.wav": wave(1, 16, stereo[:2 * BLOCK + 7], declared=0x7FFFF000,
                                              before=info),
        "s16-stereo-extensible-one-block-and-a-bit.wav": wave(2, 16, stereo[:BLOCK + 4 * 99],
                                                              extensible=True),
    }
    for name, data in seeds.items():
        assert BLOCK < len(data) <= 1 << 20, name
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
