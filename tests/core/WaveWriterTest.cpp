/*
 * Checks the bytes a wave write produces and what it leaves in memory and on disk. In most cases a
 * wave is built as file bytes, read into a state, given a cascade and often input values set
 * straight in memory, then written to a memory sink and held against bytes put together by hand or
 * from the reference cascade. The frame encoder is also driven alone, for values the recursion
 * would not let through. The later cases take the memory write as the standard and put the same
 * state through real paths, devices and full disks, looking at the result, the old file and
 * leftover names. The order is to read first and set the stages and inputs after, since the inputs
 * are altered in the arrays that reading sized.
 */
#include "AnalysisState.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "CascadeReference.h"
#include "ClipStatistics.h"
#include "ReplacingFileSink.h"
#include "TestFiles.h"
#include "WaveBuilder.h"
#include "WaveFrameEncoder.h"
#include "WaveIo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::BuildWave;
using test::Chunk;
using test::CScratchDir;
using test::Le16;
using test::Le32;
using test::Pcm16;
using test::Pcm8;
using test::ReadFileBytes;
using test::WaveLayout;

// Returns nothing because gtest's ASSERT macros leave the function with a bare return. A failure
// therefore ends this helper and marks the test failed, but does not by itself stop the caller.
void Load(CAnalysisState& s, const WaveLayout& l) {
    const std::string bytes = BuildWave(l);
    CMemoryByteSource src(bytes);
    ASSERT_TRUE(s.ReadWave(src, "in.wav").Ok());
}

// The reset leaves two neutral stages, so the count is brought down to one and a value goes
// through the recursion once.
void OnePassThroughStage(CAnalysisState& s) {
    ResetToPassThrough(s);
    s.m_nStages = 1;
}

// The writer writes the filtering of the input, so a value reaches the encoder as the
// input of one pass-through stage: two frames of silence first (the recursion's first two
// results are 0 whatever the input), then the values, which come out as they went in where
// no infinity or NaN stands in the two frames before. `unclipped`: a bit depth whose full
// scale is infinite (2^1999 overflows), so that no value is clipped; the samples are still
// written at the width read.
void PassValues(CAnalysisState& s, std::size_t frames, bool unclipped) {
    OnePassThroughStage(s);
    if (unclipped) {
        // Set after the wave has been read, so it changes the clip's full scale and not the way
        // the samples were taken from the file.
        s.m_nBitsPerSample = 2000;
    }
    // The callers go on to store at indexes 2 to frames + 1, so the wave loaded before must have
    // exactly two frames more than the values under test.
    ASSERT_EQ(s.m_pInL.size(), frames + 2);
}

// The samples written after the two frames of silence.
std::string SamplesAfterTwo(const std::string& file, std::size_t frameBytes) {
    // The header takes 44 bytes. With 16-bit stereo frames of 4 bytes the samples begin at byte
    // 52. A file shorter than that makes substr throw, so the size is worth asserting first.
    return file.substr(44 + 2 * frameBytes);
}

// Uses EXPECT where the other helpers use ASSERT, because it returns a value. After a failed write
// the caller still gets whatever bytes the sink took. The name only labels messages here, as the
// bytes go to memory.
std::string WriteToMemory(CAnalysisState& s) {
    CMemoryByteSink sink;
    const WaveWriteResult r = s.WriteWave(sink, "out.wav");
    EXPECT_TRUE(r.Ok()) << r.message;
    return sink.Bytes();
}

// Byte rate and block align are parameters, not computed from the others, because the writer is
// expected to copy them as read. The RIFF size counts what follows its own field: 16 bytes of data
// give 52 in a file of 60.
std::string Header(std::uint16_t channels, std::uint32_t rate, std::uint32_t byteRate,
                   std::uint16_t align, std::uint16_t bits, std::uint32_t dataSize) {
    return "RIFF" + Le32(36 + dataSize) + "WAVEfmt " + Le32(16) + Le16(1) + Le16(channels) +
           Le32(rate) + Le32(byteRate) + Le16(align) + Le16(bits) + "data" + Le32(dataSize);
}

TEST(WaveWriter, PassThroughGivesTheInputButItsFirstTwoFrames) {
    WaveLayout l;
    l.channels = 2;
    l.rate = 44100;
    // Four stereo frames. The first two are lost to the recursion's start, and the last holds the
    // 16-bit full scale at both ends, which the clip must let through unchanged.
    l.data = Pcm16({1, -1, 2, -2, 3, -3, 32767, -32767});
    CAnalysisState s;
    Load(s, l);
    OnePassThroughStage(s);
    ASSERT_TRUE(s.FilterWave());
    EXPECT_EQ(WriteToMemory(s),
              Header(2, 44100, 176400, 4, 16, 16) + Pcm16({0, 0, 0, 0, 3, -3, 32767, -32767}));
}

TEST(WaveWriter, WritesTheCanonicalHeaderWithTheFieldsAsRead) {
    WaveLayout l;
    l.format = 0xFFFE; // extensible PCM in, plain PCM out
    l.fmtSize = 40;
    l.fmtTail = test::ExtensibleTail(1, 8);
    l.rate = 22050;
    l.byteRate = 12345; // copied, not recomputed
    l.blockAlign = 7;
    l.bits = 8;
    // Chunks on both sides of the data, none of which may show up in the output: the expected file
    // is the 44-byte header followed at once by the samples.
    l.beforeData = Chunk("LIST", std::string(26, 'i')) + Chunk("fact", Le32(3));
    // Three mono frames in unsigned 8-bit, where 0x80 is silence. The 0x90 falls in the first two
    // frames and comes out as 0x80, while 0xA0 is kept.
    l.data = Pcm8({0x80, 0x90, 0xA0});
    l.afterData = Chunk("smpl", std::string(8, 's'));
    CAnalysisState s;
    Load(s, l);
    s.m_fs = 8000.0; // the sampling-frequency dialog does not reach the file
    s.m_fMax = 4000.0;
    OnePassThroughStage(s);
    EXPECT_EQ(WriteToMemory(s), Header(1, 22050, 12345, 7, 8, 3) + Pcm8({0x80, 0x80, 0xA0}));
}

// The values are those placed after the two leading frames, and the bytes are what is expected for
// them alone, without the header or those two frames.
struct EncodingCase {
    const char* name;
    std::uint16_t bits;
    std::vector<double> values;
    std::string bytes;
};

TEST(WaveWriter, EncodesOutputValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In 8 bits 128 is added after truncation: -3.9 becomes -3, then 125, which is 0x7D. In the
    // last case 1e300 saturates at 0x7FFFFFFF and leaves the low bytes 0xFFFF, -1e300 saturates at
    // 0x80000000 and leaves 0x0000, and 65537 is 0x10001 and leaves 1. Where a NaN stands among
    // numbers, the 1 comes before it, because the recursion carries a NaN into every later result.
    const EncodingCase cases[] = {
        {"8-bit full scale and silence", 8, {-127, 0, 127}, Pcm8({0x01, 0x80, 0xFF})},
        {"16-bit full scale", 16, {-32767, 32767, 0}, Pcm16({-32767, 32767, 0})},
        {"truncation toward zero", 16, {3.9, -3.9, -0.5}, Pcm16({3, -3, 0})},
        {"8-bit truncation", 8, {3.9, -3.9, 0.99}, Pcm8({0x83, 0x7D, 0x80})},
        {"NaN is written as silence", 16, {nan, -nan, -0.0}, Pcm16({0, 0, 0})},
        {"NaN is written as silence, 8-bit", 8, {1, nan, nan}, Pcm8({0x81, 0x80, 0x80})},
        {"values the clip never leaves are not undefined",
         16,
         {1e300, -1e300, 65537.5},
         Le16(0xFFFF) + Le16(0x0000) + Le16(1)},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        WaveLayout l;
        l.bits = c.bits;
        // The zero bytes only give the wave its length. In 8 bits a zero byte reads as the lowest
        // value and not as silence, but the first two results are 0 whatever they hold, and the
        // other frames are overwritten below.
        l.data = std::string((c.values.size() + 2) * (c.bits / 8), '\0');
        CAnalysisState s;
        Load(s, l);
        // The first value alone decides whether the clip is lifted, so a case with values beyond
        // full scale has to begin with a huge one. A NaN compares false and keeps the clip.
        PassValues(s, c.values.size(), std::abs(c.values[0]) > 1e6);
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            // Stored in memory after reading, since integer samples in a file cannot hold
            // fractions, NaN or 1e300.
            s.m_pInL[k + 2] = c.values[k];
        }
        const std::string bytes = WriteToMemory(s);
        // Asserted before the samples are cut out, so that a short file ends the case here instead
        // of throwing in substr.
        ASSERT_EQ(bytes.size(), 44 + 2 * (c.bits / 8) + c.bytes.size());
        EXPECT_EQ(SamplesAfterTwo(bytes, c.bits / 8), c.bytes);
    }
}

// The integer a value is written as: truncated toward zero, NaN as 0, beyond the 32-bit
// range its nearest end.
long long ExpectedInteger(double v) {
    // NaN has to go first: it compares false with both bounds below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(v)) {
        return 0;
    }
    // Both bounds are settled before the cast, because converting a double that does not fit the
    // integer type is undefined. 2147483647.5 and 1e300 both give 2147483647.
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    if (v <= -2147483648.0) {
        return -2147483648LL;
    }
    return static_cast<long long>(std::trunc(v));
}

// Awkward values at every position of waves of many lengths, so that each one passes
// through the block encoder in every lane and through the sample-by-sample tail. The finite
// ones come through the writer, as the input of one pass-through stage without a clip; an
// infinity or a NaN would make every later result NaN there (0 times it is NaN, and the
// recursion carries it), so those go straight into the writer's frame encoder.
TEST(WaveWriter, EncodesEveryValueAlikeWhereverItStands) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values = {
        nan,          -nan,         inf,          -inf,          1e300,         -1e300,
        2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0, -2147483648.5, -2147483649.0,
        65537.5,      -65537.5,     3.9,          -3.9,          -0.5,          -0.0,
        32767.0,      -32768.0,     127.0,        -128.0,        0.99,          -32767.0,
        4294967296.0, 1e-300,       -255.7,       255.7,         100000.25,     -100000.25,
        12345.0};
    for (const std::uint16_t channels : {1, 2}) {
        for (const std::uint16_t bits : {8, 16}) {
            // Lengths 1, 5, 9 and so on up to 41. The longest is more than the 31 values, so even
            // a mono wave then holds all of them.
            for (std::size_t frames = 1; frames <= 41; frames += 4) {
                SCOPED_TRACE(::testing::Message() << channels << " channels, " << bits << " bits, "
                                                  << frames << " frames");
                WaveLayout l;
                l.channels = channels;
                l.bits = bits;
                l.data = std::string((frames + 2) * channels * (bits / 8), '\0');
                CAnalysisState s;
                Load(s, l);
                PassValues(s, frames, true);
                std::vector<double> direct[2];
                for (std::size_t k = 0; k < frames; ++k) {
                    for (std::uint16_t c = 0; c < channels; ++c) {
                        // Adding the length to the index makes each length start at another value:
                        // a mono wave of 5 frames begins with the sixth value, -1e300. The same
                        // value thus lands at different positions from one length to the next.
                        const double v = values[(k * channels + c + frames) % values.size()];
                        // Two sets are kept: this one has the infinities and NaNs for the encoder
                        // alone, while the state's input gets 12.5 in their place, so that they do
                        // not spoil the results after them.
                        direct[c].push_back(v);
                        (c == 0 ? s.m_pInL : s.m_pInR)[k + 2] = std::isfinite(v) ? v : 12.5;
                    }
                }
                std::string encoded(frames * channels * (bits / 8), '\0');
                // In mono the second vector is empty, so the index channels - 1 hands over the
                // first channel twice instead of a pointer to nothing.
                WaveFrameEncoder(channels, bits / 8)
                    .Encode(direct[0].data(), direct[channels - 1].data(), frames,
                            reinterpret_cast<unsigned char*>(encoded.data()));
                std::string wantDirect;
                for (std::size_t k = 0; k < frames; ++k) {
                    for (std::uint16_t c = 0; c < channels; ++c) {
                        // The unsigned type keeps the low 32 bits and lets the 128 for 8-bit
                        // samples be added without signed overflow: 2147483647 becomes 0x7FFFFFFF,
                        // plus 128 is 0x8000007F, and the byte written is 0x7F.
                        const auto bitsOf =
                            static_cast<std::uint32_t>(ExpectedInteger(direct[c][k]));
                        wantDirect += bits == 16 ? Le16(static_cast<std::uint16_t>(bitsOf))
                                                 : std::string(1, static_cast<char>(bitsOf + 128u));
                    }
                }
                EXPECT_EQ(encoded, wantDirect);
                // The written file is held against the plain cascade over all frames, the two
                // leading ones included, and not against the values put in.
                const ReferenceOutput ref = FilterWaveReference(s);
                std::string want;
                std::size_t finite = 0; // values that come out unchanged
                for (std::size_t k = 0; k < frames + 2; ++k) {
                    for (std::uint16_t c = 0; c < channels; ++c) {
                        const double v = (c == 0 ? ref.left : ref.right)[k];
                        if (k >= 2 &&
                            v == (c == 0 ? s.m_pInL : s.m_pInR)[k]) { // -0.0 comes out +0.0
                            ++finite;
                        }
                        const auto bitsOf = static_cast<std::uint32_t>(ExpectedInteger(v));
                        want += bits == 16 ? Le16(static_cast<std::uint16_t>(bitsOf))
                                           : std::string(1, static_cast<char>(bitsOf + 128u));
                    }
                }
                EXPECT_EQ(finite, frames * channels) << "the values pass unchanged";
                const std::string bytes = WriteToMemory(s);
                ASSERT_EQ(bytes.size(), 44 + want.size());
                EXPECT_EQ(bytes.substr(44), want);
            }
        }
    }
}

// The one-pass clamp and encode against the two steps it stands for (ClampAndCount on each
// channel, then Encode): the same bytes and the same counts and peak, added to what the
// statistics held, for awkward values at every position, lengths that end in every lane and
// beyond a part of its tail, and clips inside and outside the range its vector loop takes.
TEST(WaveWriter, EncodesClampedAsClampingThenEncoding) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> values = {
        nan,           -nan,         inf,        -inf,     1e300,   -1e300,  2147483647.5,
        -2147483648.5, 4294967296.0, 65537.5,    -65537.5, 32767.0, 32767.5, 32768.0,
        -32768.0,      -32768.5,     127.0,      127.5,    128.0,   -128.0,  -129.0,
        3.9,           -3.9,         -0.5,       -0.0,     0.0,     1e-300,  255.7,
        -255.7,        100000.25,    -100000.25, 12345.0,  -5.5};
    // The first two are the 8-bit and 16-bit full scales; others sit at or past the end of the
    // 32-bit integer range. For a negative or NaN limit no result is laid down here, only that
    // both ways agree.
    const std::vector<double> limits = {127.0, 32767.0, 1e6,  2147483647.0, 2147483648.0,
                                        3e9,   inf,     -5.0, nan};
    std::vector<std::size_t> lengths;
    // Starts at 0: with no frames neither way may write a byte, and the statistics must still
    // match.
    for (std::size_t n = 0; n <= 41; ++n) {
        lengths.push_back(n);
    }
    for (const std::size_t n : {255, 256, 257, 263, 600}) {
        lengths.push_back(n);
    }
    // Compares doubles by their bits, since a NaN is not equal to itself and -0.0 would otherwise
    // pass for +0.0.
    const auto bitsOf = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const int channels : {1, 2}) {
        for (const int width : {1, 2}) {
            const WaveFrameEncoder encoder(channels, width);
            for (const double limit : limits) {
                for (const std::size_t frames : lengths) {
                    SCOPED_TRACE(::testing::Message()
                                 << channels << " channels, " << width << " bytes, limit " << limit
                                 << ", " << frames << " frames");
                    std::vector<double> in[2];
                    for (int c = 0; c < 2; ++c) {
                        for (std::size_t k = 0; k < frames; ++k) {
                            // The step of 2 has no common factor with the 33 values, so one
                            // channel meets all of them within 33 frames. The second channel is
                            // one value ahead of the first, so swapped channels show in the bytes.
                            in[c].push_back(values[(k * 2 + static_cast<std::size_t>(c) + frames) %
                                                   values.size()]);
                        }
                    }
                    // Begins with counts and a peak already in place, so that overwriting the
                    // statistics instead of adding to them gives a different result.
                    ClipStatistics before;
                    before.clipped = 3;
                    before.nan = 1;
                    before.peak = 50000.0;

                    ClipStatistics want = before;
                    // Clamping works in place, so the two-step way gets its own copies and the
                    // one-pass way still starts from the raw values.
                    std::vector<double> clamped[2] = {in[0], in[1]};
                    ClampAndCount(clamped[0].data(), frames, limit, want);
                    // A mono encoder is handed a filled second channel as well. Leaving it out of
                    // the expected counts shows whether the one-pass way looks at a channel it
                    // does not write.
                    if (channels == 2) {
                        ClampAndCount(clamped[1].data(), frames, limit, want);
                    }
                    // One byte more than the frames need, set to 0xA5 in both buffers. Comparing
                    // the whole buffers then also catches a write just past the end, and with no
                    // frames there is still a valid pointer to pass.
                    std::vector<unsigned char> wantBytes(frames * encoder.FrameBytes() + 1, 0xA5);
                    encoder.Encode(clamped[0].data(), clamped[1].data(), frames, wantBytes.data());

                    ClipStatistics got = before;
                    // Copies of the raw input, compared bit by bit afterwards: unlike the two-step
                    // way, the one-pass call must leave its source values alone.
                    const std::vector<double> kept[2] = {in[0], in[1]};
                    std::vector<unsigned char> gotBytes(wantBytes.size(), 0xA5);
                    encoder.EncodeClamped(in[0].data(), in[1].data(), frames, limit, got,
                                          gotBytes.data());
                    EXPECT_EQ(gotBytes, wantBytes) << "and nothing past the frames";
                    EXPECT_EQ(got.clipped, want.clipped);
                    EXPECT_EQ(got.nan, want.nan);
                    EXPECT_EQ(bitsOf(got.peak), bitsOf(want.peak));
                    // The encoder is expected to leave the frame count as it found it.
                    EXPECT_EQ(got.frames, before.frames);
                    for (int c = 0; c < 2; ++c) {
                        ASSERT_EQ(in[c].size(), kept[c].size());
                        for (std::size_t k = 0; k < frames; ++k) {
                            ASSERT_EQ(bitsOf(in[c][k]), bitsOf(kept[c][k])) << "values untouched";
                        }
                    }
                }
            }
        }
    }
}

TEST(WaveWriter, MonoWritesNSamplesStereoTwoNFirstChannelFirst) {
    for (const std::uint16_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        WaveLayout l;
        l.channels = channels;
        l.data = std::string(static_cast<std::size_t>(5 * channels * 2), '\0');
        CAnalysisState s;
        Load(s, l);
        PassValues(s, 3, false);
        for (std::size_t k = 0; k < 3; ++k) {
            // The first channel counts up from 10 and the second down from -10, so the sign tells
            // which channel a written sample came from. The second is set in mono too, where no
            // negative sample may appear.
            s.m_pInL[k + 2] = 10.0 + static_cast<double>(k);
            s.m_pInR[k + 2] = -10.0 - static_cast<double>(k);
        }
        const std::string samples = SamplesAfterTwo(WriteToMemory(s), std::size_t{2} * channels);
        EXPECT_EQ(samples,
                  channels == 1 ? Pcm16({10, 11, 12}) : Pcm16({10, -10, 11, -11, 12, -12}));
    }
}

// The header never announces more than follows it: a partial frame at the end of the
// input is neither read nor announced.
TEST(WaveWriter, AnnouncesOnlyWholeFrames) {
    WaveLayout l;
    l.channels = 2;
    // Five 16-bit samples are 10 bytes, but a stereo frame takes 4, so there are two whole frames
    // and 8 bytes to announce. The state keeps the 10 it read, so the header's size cannot simply
    // be copied from it.
    l.data = Pcm16({1, 2, 3, 4, 5});
    CAnalysisState s;
    Load(s, l);
    ASSERT_EQ(s.m_nDataSize, 10);
    OnePassThroughStage(s);
    const std::string bytes = WriteToMemory(s);
    EXPECT_EQ(bytes.substr(0, 44), Header(2, 8000, 32000, 4, 16, 8));
    EXPECT_EQ(bytes.size(), 52u);
}

TEST(WaveWriter, WritingChangesNothingAndTwiceGivesTheSameBytes) {
    WaveLayout l;
    l.data = Pcm16({100, 200, 300, 400, 500});
    CAnalysisState s;
    Load(s, l);
    // A stage that really changes the values, unlike the neutral one: if a write filtered the
    // output again, the second file would differ from the first.
    s.m_a0[0] = 0.5;
    s.m_b1[0] = -0.25;
    s.m_nStages = 1;
    ASSERT_TRUE(s.FilterWave());
    const std::vector<double> out(s.m_pOutL.data(), s.m_pOutL.data() + s.m_pOutL.size());
    // The address is kept as well as the values, so a write that rebuilds the output array with
    // equal contents is noticed too.
    const double* const where = s.m_pOutL.data();
    const std::string first = WriteToMemory(s);
    const std::string second = WriteToMemory(s);
    EXPECT_EQ(first, second);
    EXPECT_EQ(s.m_pOutL.data(), where);
    EXPECT_EQ(std::vector<double>(s.m_pOutL.data(), s.m_pOutL.data() + s.m_pOutL.size()), out);
}

// The writer never takes output arrays that are missing or belong to another wave: it
// filters the wave it writes first, as the next repaint would.
TEST(WaveWriter, FiltersTheCurrentWaveWhenNoRepaintHasYet) {
    // No coefficient file yet: the cascade is the neutral one, two pass-through stages.
    WaveLayout a;
    a.data = Pcm16({7, 8, 9, 10});
    CAnalysisState s;
    Load(s, a);
    ASSERT_EQ(s.m_bOutAlloc, 0);
    EXPECT_EQ(WriteToMemory(s).substr(44), Pcm16({0, 0, 9, 10}));
    EXPECT_TRUE(s.HasCurrentOutput());

    // A second wave read after the first was filtered: its own samples are written, also
    // when it has the same length.
    WaveLayout b;
    // Same length as the first wave and only the signs turned, so output left from before cannot
    // be told apart by its size, but would show in the bytes.
    b.data = Pcm16({-7, -8, -9, -10});
    Load(s, b);
    EXPECT_EQ(WriteToMemory(s).substr(44), Pcm16({0, 0, -9, -10}));
    WaveLayout c;
    c.data = Pcm16({1, 2, 3, 4, 5, 6});
    Load(s, c);
    EXPECT_EQ(WriteToMemory(s).substr(44), Pcm16({0, 0, 3, 4, 5, 6}));
}

TEST(WaveWriter, RefusesWhatItCannotWriteBeforeTouchingThePath) {
    CScratchDir dir;
    const std::string path = (dir.Path() / "out.wav").string();
    {
        // A state that has read no wave. The message must still name the path, though nothing is
        // opened there.
        CAnalysisState s;
        const WaveWriteResult r = s.WriteWave(path);
        EXPECT_EQ(r.status, WriteStatus::NothingToWrite);
        EXPECT_NE(r.message.find(path), std::string::npos);
    }
    {
        WaveLayout l;
        l.data = Pcm16({1, 2});
        CAnalysisState s;
        Load(s, l);
        // Set by hand after a valid read, so each refusal comes from the one field that is off.
        // The channel count is put back before the sample width is changed.
        s.m_nChannels = 3; // as if a three-channel file had been read as described
        const WaveWriteResult r = s.WriteWave(path);
        EXPECT_EQ(r.status, WriteStatus::Unsupported);
        s.m_nChannels = 1;
        s.m_nBytesPerSample = 3;
        EXPECT_EQ(s.WriteWave(path).status, WriteStatus::Unsupported);
    }
    // An empty folder shows that no refused write left the target or a temporary file.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(WaveIo, WriteIntegersLittleEndian) {
    CMemoryByteSink sink;
    WriteInt32(0x01020304, sink);
    WriteInt32(-2, sink);
    WriteInt16(-32767, sink);
    WriteInt16(0x1234, sink);
    WriteInt8(-127, sink);
    WriteInt8(0, sink);
    WriteInt8(127, sink);
    // An 8-bit sample is stored with 128 added, so 0 gives 0x80 and -127 gives 0x01. Out of range,
    // -129 gives -1 and is cut to 0xFF, the same byte as 127.
    WriteInt8(-129, sink); // low 8 bits of -1
    EXPECT_EQ(sink.Bytes(), std::string("\x04\x03\x02\x01\xfe\xff\xff\xff\x01\x80\x34\x12"
                                        "\x01\x80\xff\xff",
                                        16));
    EXPECT_FALSE(sink.Failed());
}

// ----- the file system -----

class WaveFileTest : public ::testing::Test {
protected:
    // Runs anew before each case. The expected bytes come from the same state written to memory,
    // so these cases test the way to the disk and not the encoding. The scratch folder is not
    // touched, so name lists start empty.
    void SetUp() override {
        WaveLayout l;
        l.channels = 2;
        l.data = Pcm16({1, 2, 3, 4, 5, 6, 7, 8});
        Load(m_state, l);
        OnePassThroughStage(m_state);
        ASSERT_TRUE(m_state.FilterWave());
        m_expected = WriteToMemory(m_state);
    }

    // Sorted because a directory is listed in no fixed order. Hidden and temporary names are
    // included, which is how leftovers are found, but subfolders are not entered.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir.Path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    CScratchDir m_dir;
    CAnalysisState m_state;
    std::string m_expected;
};

TEST_F(WaveFileTest, WritesANewFileAndReplacesAnOldOne) {
    const std::string path = (m_dir.Path() / "out.wav").string();
    ASSERT_TRUE(m_state.WriteWave(path).Ok());
    EXPECT_EQ(ReadFileBytes(path), m_expected);

    // The old file is far longer than the new one, which has 44 + 16 = 60 bytes, so an old tail
    // left behind would show in the comparison.
    m_dir.Write("old.wav", std::string(5000, 'o'));
    ::chmod((m_dir.Path() / "old.wav").c_str(), 0640);
    const std::string old = (m_dir.Path() / "old.wav").string();
    ASSERT_TRUE(m_state.WriteWave(old).Ok());
    EXPECT_EQ(ReadFileBytes(old), m_expected);
    // The replacement must carry the old file's mode, not the one a newly created file would get.
    EXPECT_EQ(fs::status(old).permissions(), static_cast<fs::perms>(0640));
    EXPECT_EQ(Names(), (std::vector<std::string>{"old.wav", "out.wav"}));
}

TEST_F(WaveFileTest, ASymbolicLinkKeepsPointingAtTheFileItNames) {
    fs::create_directory(m_dir.Path() / "real");
    const std::string target = m_dir.Write("real/target.wav", "old");
    fs::create_symlink(target, m_dir.Path() / "link.wav");
    // Renaming a new file over the link's own path would turn the link into a plain file and leave
    // the target old. Both are checked below.
    ASSERT_TRUE(m_state.WriteWave((m_dir.Path() / "link.wav").string()).Ok());
    EXPECT_TRUE(fs::is_symlink(m_dir.Path() / "link.wav"));
    EXPECT_EQ(ReadFileBytes(target), m_expected);
}

TEST_F(WaveFileTest, RefusesPathsItCannotWriteAndChangesNothing) {
    const std::string readOnly = m_dir.Write("read-only.wav", "keep me");
    ::chmod(readOnly.c_str(), 0444);
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"a read-only file", readOnly, "read-only"},
        {"a folder", m_dir.Path().string(), "Is a directory"},
        {"a missing folder", (m_dir.Path() / "no" / "out.wav").string(), "No such file"},
        {"a file as a folder", readOnly + "/out.wav", "Not a directory"},
        {"an empty path", "", "the file name is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveWriteResult r = m_state.WriteWave(c.path);
        EXPECT_EQ(r.status, WriteStatus::CannotOpen);
        // For the empty path this holds for whatever message comes, since an empty string is found
        // in any text. That case rests on the reason checked next.
        EXPECT_NE(r.message.find(c.path), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
    }
    EXPECT_EQ(ReadFileBytes(readOnly), "keep me");
    EXPECT_EQ(Names(), std::vector<std::string>{"read-only.wav"});
}

TEST_F(WaveFileTest, AFullDeviceIsAFailedWrite) {
    // On Linux this device can be opened but answers writes with "no space left", so the failure
    // comes after opening and the status differs from CannotOpen.
    const WaveWriteResult r = m_state.WriteWave("/dev/full");
    EXPECT_EQ(r.status, WriteStatus::WriteFailed);
    EXPECT_NE(r.message.find("No space left on device"), std::string::npos) << r.message;
    // A device that takes everything is written in place, not replaced.
    EXPECT_TRUE(m_state.WriteWave("/dev/null").Ok());
    // Had the writer renamed a finished file over the path, a regular file would stand here in
    // place of the device.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(WaveFileTest, AFullDiskIsAFailedWriteAndKeepsTheOldFile) {
    test::CSmallDisk disk(m_dir.Path(), 64 << 10);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why();
    }
    WaveLayout l;
    // With its header this wave makes 100044 bytes, more than the 65536 asked for the whole disk,
    // so it could not fit even without the filler.
    l.data = std::string(100000, '\x22');
    CAnalysisState big;
    Load(big, l);
    const std::string old = (disk.Path() / "out.wav").string();
    // The small file must be in place before the disk is filled, as it is the old file that has to
    // survive.
    ASSERT_TRUE(m_state.WriteWave(old).Ok());
    disk.Fill();
    const WaveWriteResult r = big.WriteWave(old);
    EXPECT_EQ(r.status, WriteStatus::WriteFailed);
    EXPECT_EQ(r.message, old + ": cannot write: No space left on device");
    EXPECT_EQ(ReadFileBytes(old), m_expected);
    EXPECT_EQ(test::NamesIn(disk.Path()), (std::vector<std::string>{"filler", "out.wav"}));
}

// The disk fills up half-way (a file-size limit, for real): the old file stays whole and
// nothing is left behind.
int WriteUnderAFileSizeLimit(CAnalysisState& s, const std::string& path) {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with "File too large", which the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are lowered, and an ordinary process cannot raise the hard
    // one again. This function therefore belongs in a process that ends afterwards. It returns 0
    // for the expected failure, 1 for another outcome and 3 when the limit could not be set.
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return 3;
    }
    const WaveWriteResult r = s.WriteWave(path);
    if (r.status != WriteStatus::WriteFailed || r.message.find(path) == std::string::npos ||
        r.message.find("too large") == std::string::npos) {
        std::fprintf(stderr, "unexpected: %s\n", r.message.c_str());
        return 1;
    }
    return 0;
}

TEST_F(WaveFileTest, AFailedWriteLeavesTheOldFileWhole) {
    WaveLayout l;
    l.data = std::string(200000, '\x22');
    CAnalysisState big;
    Load(big, l);
    const std::string old = m_dir.Write("out.wav", m_expected);
    // The death test runs the call in a child process, so the limit and the ignored signal do not
    // reach the other tests. The file system is shared, so the parent can then look at what the
    // child left.
    EXPECT_EXIT(std::exit(WriteUnderAFileSizeLimit(big, old)), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFileBytes(old), m_expected);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.wav"});
}

TEST(ReplacingFileSink, AnUncommittedFileLeavesNoTrace) {
    CScratchDir dir;
    const std::string path = dir.Write("kept.wav", "kept");
    {
        CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
        ASSERT_TRUE(opened.sink);
        // The sink goes out of scope right after this without a commit. The checks stand outside
        // the block so that they see the folder once its destructor has run.
        EXPECT_TRUE(opened.sink->Write("new bytes", 9));
    }
    EXPECT_EQ(ReadFileBytes(path), "kept");
    // One entry left means that the kept file is alone and that no temporary file outlived the
    // sink.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace kestrin
