#include "AnalysisState.h"
#include "ByteSource.h"
#include "PipeFeed.h"
#include "TestFiles.h"
#include "UnsizedSource.h"
#include "WaveBuilder.h"
#include "WaveFrameDecoder.h"
#include "WaveIo.h"
#include "WaveSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using test::BuildWave;
using test::Chunk;
using test::CPipeFeed;
using test::CScratchDir;
using test::CUnsizedSource;
using test::ExtensibleTail;
using test::Le16;
using test::Le32;
using test::Pcm16;
using test::Pcm8;
using test::Values;
using test::WaveLayout;
using test::WaveSnapshot;

WaveReadResult ReadBytes(CAnalysisState& s, const std::string& bytes) {
    CMemoryByteSource src(bytes);
    return s.ReadWave(src, "test.wav");
}

// The three ways a parser meets bytes: a file of known size (it seeks), a device of unknown
// size that seeks, and a pipe (unknown size, no seeking: a skip reads).
enum class Road { Sized, Unsized, Pipe };

const char* RoadName(Road road) {
    return road == Road::Sized ? "sized" : road == Road::Unsized ? "unsized" : "pipe";
}

WaveReadResult ReadBytesBy(Road road, CAnalysisState& s, const std::string& bytes) {
    if (road == Road::Unsized) {
        CUnsizedSource src(bytes);
        return s.ReadWave(src, "test.wav");
    }
    if (road == Road::Pipe) {
        CMemoryPipeSource src(bytes);
        return s.ReadWave(src, "test.wav");
    }
    return ReadBytes(s, bytes);
}

struct ReadCase {
    const char* name;
    std::string bytes;
    std::int16_t channels;
    std::int16_t bits;
    std::int32_t dataSize; // m_nDataSize after the read
    std::vector<double> left;
    std::vector<double> right; // empty: as many zeros as left has entries
};

WaveLayout Mono16(std::string data) {
    WaveLayout l;
    l.data = std::move(data);
    return l;
}

std::string With(WaveLayout l, void (*edit)(WaveLayout&)) {
    edit(l);
    return BuildWave(l);
}

const std::string kFour16 = Pcm16({1, -2, 300, -32768});

std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    cases.push_back({"16-bit extremes and their neighbours",
                     BuildWave(Mono16(Pcm16({-32768, 32767, -1, 0, 1}))),
                     1,
                     16,
                     10,
                     {-32768, 32767, -1, 0, 1},
                     {}});
    {
        WaveLayout l;
        l.bits = 8;
        l.data = Pcm8({0x80, 0x00, 0xFF, 0x7F, 0x81});
        cases.push_back(
            {"8-bit bytes centred on 0x80", BuildWave(l), 1, 8, 5, {0, -128, 127, -1, 1}, {}});
    }
    {
        WaveLayout l;
        l.channels = 2;
        l.data = Pcm16({10, -10, 20, -20, 30, -30});
        cases.push_back({"16-bit stereo frames alternate channels",
                         BuildWave(l),
                         2,
                         16,
                         12,
                         {10, 20, 30},
                         {-10, -20, -30}});
    }
    {
        WaveLayout l;
        l.channels = 2;
        l.bits = 8;
        l.data = Pcm8({0x00, 0xFF, 0x80, 0x90});
        cases.push_back({"8-bit stereo", BuildWave(l), 2, 8, 4, {-128, 0}, {127, 16}});
    }
    cases.push_back({"18-byte fmt chunk: one 2-byte step",
                     With(Mono16(kFour16), [](WaveLayout& l) { l.fmtSize = 18; }),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"a 40-byte fmt chunk: twelve steps",
                     With(Mono16(kFour16), [](WaveLayout& l) { l.fmtSize = 40; }),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"extensible with the PCM sub-format",
                     With(Mono16(kFour16),
                          [](WaveLayout& l) {
                              l.format = 0xFFFE;
                              l.fmtSize = 40;
                              l.fmtTail = ExtensibleTail(1);
                          }),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    {
        WaveLayout l;
        l.format = 0xFFFE;
        l.fmtSize = 47; // odd: the walk starts on the byte before the next tag, as ever
        l.fmtTail = ExtensibleTail(1, 8) + std::string(6, '\x07') + "J";
        l.channels = 2;
        l.bits = 8;
        l.beforeData = "UNK" + Le32(0) + Chunk("fact", Le32(2));
        l.data = Pcm8({0x00, 0xFF, 0x80, 0x90});
        cases.push_back({"extensible PCM, an odd 47-byte fmt chunk, chunks of 0 and 4 bytes",
                         BuildWave(l),
                         2,
                         8,
                         4,
                         {-128, 0},
                         {127, 16}});
    }
    cases.push_back({"LIST and fact chunks before the data are skipped",
                     With(Mono16(kFour16),
                          [](WaveLayout& l) {
                              l.beforeData = Chunk("LIST", "INFOISFT" + Le32(6) + "Lavf59") +
                                             Chunk("fact", Le32(4));
                          }),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"chunks after the data are not read",
                     With(Mono16(kFour16),
                          [](WaveLayout& l) { l.afterData = Chunk("smpl", std::string(60, 'x')); }),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"tags but RIFX and data are not compared",
                     [] {
                         std::string b = BuildWave(Mono16(kFour16));
                         b.replace(0, 4, "RF64");
                         b.replace(8, 8, "AVI LIST");
                         return b;
                     }(),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"partial frame at the end is neither counted nor read",
                     BuildWave(Mono16(kFour16 + "\x7f")),
                     1,
                     16,
                     9,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"stereo: a partial frame is not counted",
                     With(Mono16(Pcm16({1, 2, 3})), [](WaveLayout& l) { l.channels = 2; }),
                     2,
                     16,
                     6,
                     {1},
                     {2}});
    // Cut short, holding at least half of what it declares: the declared count stands and
    // the missing tail is silence.
    cases.push_back({"file cut short keeps its silent tail",
                     With(Mono16(kFour16), [](WaveLayout& l) { l.dataSize = 16; }),
                     1,
                     16,
                     16,
                     {1, -2, 300, -32768, 0, 0, 0, 0},
                     {}});
    cases.push_back({"cut inside a sample: the partial sample is not taken",
                     With(Mono16(kFour16 + "\x01"), [](WaveLayout& l) { l.dataSize = 12; }),
                     1,
                     16,
                     12,
                     {1, -2, 300, -32768, 0, 0},
                     {}});
    cases.push_back({"stereo cut inside a frame keeps its first channel",
                     With(Mono16(Pcm16({5, 6, 7})),
                          [](WaveLayout& l) {
                              l.channels = 2;
                              l.dataSize = 8;
                          }),
                     2,
                     16,
                     8,
                     {5, 7},
                     {6, 0}});
    // Declaring more than twice what the file holds, or a streaming placeholder: the data
    // runs to the end of the file, in whole frames.
    cases.push_back({"declared size just over twice what is held runs to the end",
                     With(Mono16(kFour16), [](WaveLayout& l) { l.dataSize = 17; }),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"SoX placeholder 0x7FFFF000",
                     With(Mono16(kFour16), [](WaveLayout& l) { l.dataSize = 0x7FFFF000; }),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"ffmpeg placeholder 0xFFFFFFFF, odd byte at the end dropped",
                     With(Mono16(kFour16 + "\x05"), [](WaveLayout& l) { l.dataSize = 0xFFFFFFFF; }),
                     1,
                     16,
                     8,
                     {1, -2, 300, -32768},
                     {}});
    cases.push_back({"placeholder in stereo keeps whole frames",
                     With(Mono16(Pcm16({1, 2, 3, 4, 5})),
                          [](WaveLayout& l) {
                              l.channels = 2;
                              l.dataSize = 0xFFFFFFFF;
                          }),
                     2,
                     16,
                     8,
                     {1, 3},
                     {2, 4}});
    cases.push_back({"placeholder with no data at all",
                     BuildWave([] {
                         WaveLayout l;
                         l.dataSize = 0xFFFFFFFF;
                         return l;
                     }()),
                     1,
                     16,
                     0,
                     {},
                     {}});
    cases.push_back({"empty data chunk", BuildWave(Mono16("")), 1, 16, 0, {}, {}});
    cases.push_back({"file ends right after the data tag: the size reads as 0",
                     BuildWave(Mono16("")).substr(0, 40),
                     1,
                     16,
                     0,
                     {},
                     {}});
    return cases;
}

// The frame decoder against the byte rules themselves: every sample value of either width
// (the extremes among them) at every position of sample counts that end in every lane of
// its vector loops and in its tail, odd stereo counts included, from first samples on and
// past, with nothing written beyond the samples decoded.
TEST(WaveFrameDecoder, DecodesEverySampleByTheByteRules) {
    // The extremes of either byte (0x00, 0x7F, 0x80, 0xFF) and some between, in pairs of
    // every order.
    const std::uint8_t kinds[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x3C, 0xC3, 0x55, 0xAA};
    std::vector<std::uint8_t> bytes(std::size_t{2} * 2 * 100);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = kinds[(k * 7 + k / 11) % std::size(kinds)];
    }
    const double untouched = -12345.5;
    for (const int channels : {1, 2}) {
        for (const int width : {1, 2}) {
            const WaveFrameDecoder decoder(channels, width);
            for (std::size_t count = 0; count <= 2 * 37 + 1; ++count) {
                for (const std::size_t first : {std::size_t{0}, std::size_t{6}}) {
                    SCOPED_TRACE(::testing::Message()
                                 << channels << " channels, " << width << " bytes, " << count
                                 << " samples from " << first);
                    std::vector<double> got[2] = {std::vector<double>(100, untouched),
                                                  std::vector<double>(100, untouched)};
                    std::vector<double> want[2] = {got[0], got[1]};
                    const auto w = static_cast<std::size_t>(width);
                    for (std::size_t k = 0; k < count; ++k) {
                        const std::uint8_t* p = bytes.data() + w * k;
                        const double v = width == 2
                                             ? static_cast<double>(static_cast<std::int16_t>(
                                                   static_cast<std::uint16_t>(p[0] | p[1] << 8)))
                                             : static_cast<double>(p[0]) - 128.0;
                        const std::size_t at = (first + k) / static_cast<std::size_t>(channels);
                        want[channels == 2 ? (first + k) % 2 : 0][at] = v;
                    }
                    decoder.Decode(bytes.data(), first, count, got[0].data(), got[1].data());
                    EXPECT_EQ(got[0], want[0]);
                    EXPECT_EQ(got[1], want[1]);
                }
            }
        }
    }
}

TEST(WaveReader, ReadsTheLayoutsOfATable) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        CAnalysisState s;
        const WaveReadResult r = ReadBytes(s, c.bytes);
        ASSERT_TRUE(r.Ok()) << r.message;
        // The same from a source of unknown size, and from one that cannot seek.
        for (const Road road : {Road::Unsized, Road::Pipe}) {
            SCOPED_TRACE(RoadName(road));
            CAnalysisState other;
            const WaveReadResult o = ReadBytesBy(road, other, c.bytes);
            EXPECT_TRUE(o.Ok()) << o.message;
            EXPECT_TRUE(WaveSnapshot(other) == WaveSnapshot(s));
        }
        EXPECT_TRUE(r.message.empty());
        EXPECT_EQ(s.m_nChannels, c.channels);
        EXPECT_EQ(s.m_nBitsPerSample, c.bits);
        EXPECT_EQ(s.m_nBytesPerSample, c.bits / 8);
        EXPECT_EQ(s.m_nDataSize, c.dataSize);
        EXPECT_EQ(s.m_nSampleCount, static_cast<std::int32_t>(c.left.size()));
        EXPECT_EQ(s.m_nWaveAmp, c.bits == 16 ? 10000 : 100);
        EXPECT_EQ(s.m_bWaveLoaded, 1);
        EXPECT_EQ(s.m_bInAlloc, 1);
        EXPECT_EQ(Values(s.m_pInL), c.left);
        const std::vector<double> right =
            c.right.empty() ? std::vector<double>(c.left.size(), 0.0) : c.right;
        EXPECT_EQ(Values(s.m_pInR), right);
    }
}

TEST(WaveReader, CanonicalStereoFileSetsEveryHeaderMember) {
    WaveLayout l;
    l.channels = 2;
    l.rate = 44100;
    l.data = std::string(400, '\0');
    CAnalysisState s;
    s.m_nWaveStartPct = 40;
    ASSERT_TRUE(ReadBytes(s, BuildWave(l)).Ok());
    EXPECT_EQ(s.m_nChannels, 2);
    EXPECT_EQ(s.m_nSamplesPerSec, 44100);
    EXPECT_EQ(s.m_nAvgBytesPerSec, 176400);
    EXPECT_EQ(s.m_nBlockAlign, 4);
    EXPECT_EQ(s.m_nBitsPerSample, 16);
    EXPECT_EQ(s.m_nBytesPerSample, 2);
    EXPECT_EQ(s.m_nDataSize, 400);
    EXPECT_EQ(s.m_nSampleCount, 100);
    EXPECT_EQ(s.m_fs, 44100.0);
    EXPECT_EQ(s.m_fMax, 22050.0);
    EXPECT_EQ(s.m_nWaveAmp, 10000);
    EXPECT_EQ(s.m_nWaveStartPct, 0);
}

// Byte rate and block align are copied as they stand, however wrong; 16-bit fields read
// back signed.
TEST(WaveReader, HeaderFieldsAreTakenAsReadAtTheirWidths) {
    WaveLayout l;
    l.byteRate = 0xFFFFFFFF;
    l.blockAlign = 0xFFFF;
    l.rate = 0x80000000;
    l.data = Pcm16({7});
    CAnalysisState s;
    ASSERT_TRUE(ReadBytes(s, BuildWave(l)).Ok());
    EXPECT_EQ(s.m_nAvgBytesPerSec, -1);
    EXPECT_EQ(s.m_nBlockAlign, -1);
    EXPECT_EQ(s.m_nSamplesPerSec, INT32_MIN);
    EXPECT_EQ(s.m_fs, -2147483648.0);
    EXPECT_EQ(s.m_fMax, -1073741824.0);
}

struct RefusedCase {
    const char* name;
    std::string bytes;
    WaveStatus status;
    const char* reason; // a part of the message
};

std::vector<RefusedCase> RefusedCases() {
    auto layout = [](void (*edit)(WaveLayout&)) {
        WaveLayout l;
        l.data = Pcm16({1, 2});
        edit(l);
        return BuildWave(l);
    };
    const std::string good = layout([](WaveLayout&) {});
    std::vector<RefusedCase> cases = {
        {"empty file", "", WaveStatus::NoDataChunk, "ends inside its header"},
        {"cut inside the fmt fields", good.substr(0, 30), WaveStatus::NoDataChunk,
         "ends inside its header"},
        {"fmt chunk but no data chunk", good.substr(0, 36), WaveStatus::NoDataChunk,
         "no \"data\" chunk"},
        {"a chunk that runs past the end", good.substr(0, 36) + "LIST" + Le32(0xFFFFFFF0) + "xy",
         WaveStatus::NoDataChunk, "no \"data\" chunk"},
        {"DATA in capitals is not the data chunk",
         [&] {
             std::string b = good;
             b.replace(36, 4, "DATA");
             return b;
         }(),
         WaveStatus::NoDataChunk, "no \"data\" chunk"},
        {"odd-sized chunk before the data: its pad byte is not skipped",
         layout([](WaveLayout& l) { l.beforeData = Chunk("JUNK", "abc", true); }),
         WaveStatus::NoDataChunk, "odd-sized \"JUNK\" chunk"},
        {"odd fmt size", layout([](WaveLayout& l) { l.fmtSize = 17; }), WaveStatus::NoDataChunk,
         "odd-sized \"fmt \" chunk"},
        {"no channel", layout([](WaveLayout& l) { l.channels = 0; }), WaveStatus::BadLayout,
         "0 channels"},
        {"channel count 0xFFFF is shown as the file holds it",
         layout([](WaveLayout& l) { l.channels = 0xFFFF; }), WaveStatus::BadLayout,
         ": 65535 channels"},
        {"channel count 0x8000 too", layout([](WaveLayout& l) { l.channels = 0x8000; }),
         WaveStatus::BadLayout, ": 32768 channels"},
        {"0 bits", layout([](WaveLayout& l) { l.bits = 0; }), WaveStatus::BadLayout,
         "0 bits per sample"},
        {"4-bit ADPCM", layout([](WaveLayout& l) { l.bits = 4; }), WaveStatus::BadLayout,
         "4 bits per sample"},
        {"65 bits", layout([](WaveLayout& l) { l.bits = 65; }), WaveStatus::BadLayout,
         "65 bits per sample"},
        {"bits 0xFFFF are shown as the file holds them",
         layout([](WaveLayout& l) { l.bits = 0xFFFF; }), WaveStatus::BadLayout,
         ": 65535 bits per sample"},
        {"three channels", layout([](WaveLayout& l) { l.channels = 3; }), WaveStatus::Unsupported,
         "3 channels"},
        {"24-bit", layout([](WaveLayout& l) { l.bits = 24; }), WaveStatus::Unsupported,
         "24-bit samples"},
        {"32-bit float", layout([](WaveLayout& l) { l.bits = 32; }), WaveStatus::Unsupported,
         "32-bit samples"},
        {"12-bit in 2-byte containers", layout([](WaveLayout& l) { l.bits = 12; }),
         WaveStatus::Unsupported, "12-bit samples"},
        {"64-bit", layout([](WaveLayout& l) { l.bits = 64; }), WaveStatus::Unsupported,
         "64-bit samples"},
        // Samples that are not integer PCM, whatever their bits say.
        {"A-law", layout([](WaveLayout& l) {
             l.format = 6;
             l.bits = 8;
         }),
         WaveStatus::NotPcm, ": format 6 (A-law) is not PCM"},
        {"\xC2\xB5-law", layout([](WaveLayout& l) {
             l.format = 7;
             l.bits = 8;
         }),
         WaveStatus::NotPcm, ": format 7 (\xC2\xB5-law) is not PCM"},
        {"float with 16 bits", layout([](WaveLayout& l) {
             l.format = 3;
             l.fmtSize = 40;
         }),
         WaveStatus::NotPcm, ": format 3 (IEEE float) is not PCM"},
        {"ADPCM at 4 bits: the format is named before the bits", layout([](WaveLayout& l) {
             l.format = 2;
             l.bits = 4;
             l.fmtSize = 20;
         }),
         WaveStatus::NotPcm, ": format 2 (Microsoft ADPCM) is not PCM"},
        {"GSM at 0 bits", layout([](WaveLayout& l) {
             l.format = 0x31;
             l.bits = 0;
         }),
         WaveStatus::NotPcm, ": format 49 (GSM 6.10) is not PCM"},
        {"format 0", layout([](WaveLayout& l) { l.format = 0; }), WaveStatus::NotPcm,
         ": format 0 (unknown) is not PCM"},
        {"a format code without a name", layout([](WaveLayout& l) { l.format = 0xBEEF; }),
         WaveStatus::NotPcm, ": format 48879 is not PCM"},
        {"no channel: the fixed offsets missed the fmt fields, the format is not looked at",
         layout([](WaveLayout& l) {
             l.format = 6;
             l.channels = 0;
         }),
         WaveStatus::BadLayout, ": 0 channels"},
        {"the format before three channels", layout([](WaveLayout& l) {
             l.format = 3;
             l.channels = 3;
             l.bits = 32;
         }),
         WaveStatus::NotPcm, ": format 3 (IEEE float) is not PCM"},
        {"extensible float", layout([](WaveLayout& l) {
             l.format = 0xFFFE;
             l.fmtSize = 40;
             l.fmtTail = ExtensibleTail(3, 32);
             l.bits = 32;
         }),
         WaveStatus::NotPcm,
         ": format 65534 (extensible) with sub-format 3 (IEEE float) is not PCM"},
        {"extensible A-law at 8 bits", layout([](WaveLayout& l) {
             l.format = 0xFFFE;
             l.fmtSize = 40;
             l.fmtTail = ExtensibleTail(6, 8);
             l.bits = 8;
         }),
         WaveStatus::NotPcm, "with sub-format 6 (A-law) is not PCM"},
        {"extensible with a sub-format outside the registered family", layout([](WaveLayout& l) {
             l.format = 0xFFFE;
             l.fmtSize = 40;
             l.fmtTail = ExtensibleTail(1);
             l.fmtTail[23] = 'x';
         }),
         WaveStatus::NotPcm, "with sub-format {00000001-0000-0010-8000-00AA00389B78} is not PCM"},
        {"extensible with a sub-format of zeros", layout([](WaveLayout& l) {
             l.format = 0xFFFE;
             l.fmtSize = 40;
         }),
         WaveStatus::NotPcm, "with sub-format {00000000-0000-0000-0000-000000000000} is not PCM"},
        {"extensible in an 18-byte fmt chunk has no sub-format", layout([](WaveLayout& l) {
             l.format = 0xFFFE;
             l.fmtSize = 18;
             l.fmtTail = ExtensibleTail(1);
         }),
         WaveStatus::NotPcm,
         ": format 65534 (extensible) has no sub-format in a fmt chunk of 18 bytes"},
        {"extensible in a 38-byte fmt chunk has no sub-format", layout([](WaveLayout& l) {
             l.format = 0xFFFE;
             l.fmtSize = 38;
             l.fmtTail = ExtensibleTail(1);
         }),
         WaveStatus::NotPcm, "has no sub-format in a fmt chunk of 38 bytes"},
        {"extensible in a 16-byte fmt chunk", layout([](WaveLayout& l) { l.format = 0xFFFE; }),
         WaveStatus::NotPcm, "has no sub-format in a fmt chunk of 16 bytes"},
        // Big-endian: every field and sample would be read byte-swapped.
        {"RIFX", "RIFX" + good.substr(4), WaveStatus::NotPcm, ": big-endian RIFX"},
        {"RIFX and nothing more", "RIFX", WaveStatus::NotPcm, ": big-endian RIFX"},
    };
    return cases;
}

TEST(WaveReader, RefusesBadFilesAndChangesNothing) {
    // A state that already holds a wave, with the sampling frequency set by hand since.
    WaveLayout first;
    first.channels = 2;
    first.bits = 8;
    first.rate = 11025;
    first.data = Pcm8({0x10, 0x20, 0x30, 0x40});
    for (const RefusedCase& c : RefusedCases()) {
        SCOPED_TRACE(c.name);
        CAnalysisState s;
        ASSERT_TRUE(ReadBytes(s, BuildWave(first)).Ok());
        s.m_fs = 8000.0;
        s.m_fMax = 4000.0;
        s.m_nWaveStartPct = 25;
        const WaveSnapshot before(s);
        const WaveReadResult r = ReadBytes(s, c.bytes);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.message.find("test.wav"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find('\n'), std::string::npos);
        EXPECT_TRUE(WaveSnapshot(s) == before);

        // The same refusal from a source of unknown size, and from one that cannot seek.
        for (const Road road : {Road::Unsized, Road::Pipe}) {
            SCOPED_TRACE(RoadName(road));
            const WaveReadResult o = ReadBytesBy(road, s, c.bytes);
            EXPECT_EQ(o.status, r.status);
            EXPECT_EQ(o.message, r.message);
            EXPECT_TRUE(WaveSnapshot(s) == before);
        }

        // And a fresh state stays fresh: no flag is set by a refused file.
        CAnalysisState fresh;
        EXPECT_FALSE(ReadBytes(fresh, c.bytes).Ok());
        EXPECT_EQ(fresh.m_bWaveLoaded, 0);
        EXPECT_EQ(fresh.m_bInAlloc, 0);
        EXPECT_EQ(fresh.m_fs, 22050.0);
    }
}

TEST(WaveReader, SecondReadReplacesTheArraysAndEveryField) {
    CAnalysisState s;
    WaveLayout a;
    a.channels = 2;
    a.rate = 48000;
    a.data = Pcm16({1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(ReadBytes(s, BuildWave(a)).Ok());
    WaveLayout b;
    b.bits = 8;
    b.rate = 8000;
    b.data = Pcm8({0x81});
    ASSERT_TRUE(ReadBytes(s, BuildWave(b)).Ok());
    EXPECT_EQ(s.m_nChannels, 1);
    EXPECT_EQ(s.m_nSamplesPerSec, 8000);
    EXPECT_EQ(s.m_nAvgBytesPerSec, 8000);
    EXPECT_EQ(s.m_nBlockAlign, 1);
    EXPECT_EQ(s.m_nBitsPerSample, 8);
    EXPECT_EQ(s.m_nBytesPerSample, 1);
    EXPECT_EQ(s.m_nDataSize, 1);
    EXPECT_EQ(s.m_nSampleCount, 1);
    EXPECT_EQ(s.m_fs, 8000.0);
    EXPECT_EQ(s.m_fMax, 4000.0);
    EXPECT_EQ(s.m_nWaveAmp, 100);
    EXPECT_EQ(Values(s.m_pInL), std::vector<double>{1.0});
    EXPECT_EQ(Values(s.m_pInR), std::vector<double>{0.0});
}

TEST(WaveReader, PathsThatCannotBeReadLeaveTheEarlierWave) {
    CScratchDir dir;
    WaveLayout l;
    l.data = Pcm16({9, 8, 7});
    CAnalysisState s;
    const std::string good = dir.Write("good.wav", BuildWave(l));
    ASSERT_TRUE(s.ReadWave(good).Ok());
    const WaveSnapshot before(s);

    const std::string missing = (dir.Path() / "missing.wav").string();
    WaveReadResult r = s.ReadWave(missing);
    EXPECT_EQ(r.status, WaveStatus::CannotOpen);
    EXPECT_NE(r.message.find(missing), std::string::npos);
    EXPECT_NE(r.message.find("No such file"), std::string::npos) << r.message;
    EXPECT_TRUE(WaveSnapshot(s) == before);

    // A folder opens for reading but cannot be read.
    r = s.ReadWave(dir.Path().string());
    EXPECT_EQ(r.status, WaveStatus::ReadError);
    EXPECT_NE(r.message.find(dir.Path().string()), std::string::npos);
    EXPECT_TRUE(WaveSnapshot(s) == before);
}

TEST(WaveReader, ReadsFromAFileAsFromMemory) {
    CScratchDir dir;
    WaveLayout l;
    l.channels = 2;
    l.beforeData = Chunk("LIST", std::string(26, 'i'));
    l.data = Pcm16({100, -100, 200});
    l.dataSize = 0xFFFFFFFF;
    const std::string bytes = BuildWave(l);
    CAnalysisState fromFile;
    CAnalysisState fromMemory;
    ASSERT_TRUE(fromFile.ReadWave(dir.Write("w.wav", bytes)).Ok());
    ASSERT_TRUE(ReadBytes(fromMemory, bytes).Ok());
    EXPECT_TRUE(WaveSnapshot(fromFile) == WaveSnapshot(fromMemory));
    EXPECT_EQ(fromFile.m_nDataSize, 4);
}

// Every case of the two tables through a real pipe, as `cat FILE | kestrin-cli info
// /dev/stdin` reads it: what cannot be seeked over is read over, so every chunk before the
// data (fmt bytes beyond 16, LIST, fact, chunks of 0 bytes) reads as it does from a file.
TEST(WaveReader, ReadsThroughARealPipeAsFromAFile) {
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const ReadCase& c : ReadCases()) {
        inputs.emplace_back(c.name, c.bytes);
    }
    for (const RefusedCase& c : RefusedCases()) {
        inputs.emplace_back(c.name, c.bytes);
    }
    CScratchDir dir;
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        CAnalysisState fromFile;
        const WaveReadResult f = fromFile.ReadWave(dir.Write("in.wav", bytes));
        CAnalysisState fromPipe;
        WaveReadResult p;
        {
            const CPipeFeed feed = CPipeFeed::Of(bytes);
            const auto src = CFileByteSource::Open(feed.Path());
            ASSERT_TRUE(src);
            EXPECT_FALSE(src->Size());
            p = fromPipe.ReadWave(*src, (dir.Path() / "in.wav").string());
        }
        EXPECT_EQ(p.status, f.status);
        EXPECT_EQ(p.message, f.message);
        EXPECT_TRUE(WaveSnapshot(fromPipe) == WaveSnapshot(fromFile));
    }
}

// Inputs that never end: devices and pipes fed forever. Each is refused once its walk has
// gone further than any real header does (the bound on the time they take is the test
// runner's timeout).
TEST(WaveReader, InputsWithoutEndAreRefusedPastTheWalkLimit) {
    const std::string header = BuildWave(Mono16("")).substr(0, 36); // RIFF and fmt, no more
    std::string junk = Chunk("JUNK", std::string(92, 'j'));
    struct Case {
        const char* name;
        std::string path;        // a device, or empty for the pipe below
        std::string once, again; // the pipe: once, then again forever
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/zero: chunks of 0 bytes", "/dev/zero", "", "", "within the first 1000000 chunks"},
        {"/dev/urandom: a skip of up to 4 GiB each", "/dev/urandom", "", "",
         "no \"data\" chunk within the first"},
        {"a pipe of y lines: every size is 175 MiB", "", "", "y\n", "within the first 64 MiB"},
        {"a pipe of zeros", "", "", std::string(4096, '\0'), "within the first 1000000 chunks"},
        {"a header, then zeros", "", header, std::string(4096, '\0'),
         "within the first 1000000 chunks"},
        {"a header, a chunk of 4 GiB, bytes without end", "", header + "LIST" + Le32(0xFFFFFFF0),
         std::string(4096, 'x'), "within the first 64 MiB"},
        {"a header, then 100-byte chunks without end", "", header, junk, "within the first 64 MiB"},
        {"a header, then empty chunks without end", "", header, Chunk("LIST", ""),
         "within the first 1000000 chunks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnalysisState s;
        WaveReadResult r;
        std::string name = c.path;
        if (!c.path.empty()) {
            r = s.ReadWave(c.path);
        } else {
            const CPipeFeed feed = CPipeFeed::Endless(c.once, c.again);
            name = feed.Path();
            r = s.ReadWave(name);
        }
        EXPECT_EQ(r.status, WaveStatus::NoDataChunk);
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
        EXPECT_EQ(r.message.rfind(name + ": ", 0), 0u) << r.message; // "FILE: reason"
        EXPECT_NE(r.message.find("not a regular file"), std::string::npos) << r.message;
        EXPECT_EQ(s.m_bWaveLoaded, 0);
    }
}

// The head, `zeros` zero bytes, the tail: written sparse into a regular file, or into a
// pipe by a child.
struct LongInput {
    std::string head;
    std::uint64_t zeros;
    std::string tail;

    std::string WriteFile(const std::filesystem::path& path) const {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << head;
        }
        std::filesystem::resize_file(path, head.size() + zeros);
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << tail;
        return path.string();
    }

    CPipeFeed Pipe() const {
        return CPipeFeed([this](int fd) {
            const std::string block(1 << 16, '\0');
            if (!test::WriteAll(fd, head.data(), head.size())) {
                return;
            }
            for (std::uint64_t left = zeros; left > 0;) {
                const std::size_t n = left < block.size() ? left : block.size();
                if (!test::WriteAll(fd, block.data(), n)) {
                    return;
                }
                left -= n;
            }
            test::WriteAll(fd, tail.data(), tail.size());
        });
    }
};

// A regular file is walked to its end however far that is; the limit holds only where the
// length is not known. Up to the limit, a pipe reads as the file does.
TEST(WaveReader, TheWalkLimitHoldsForInputsOfUnknownLengthOnly) {
    const std::string header = BuildWave(Mono16("")).substr(0, 36);
    const std::string data = "data" + Le32(4) + Pcm16({123, -456});
    constexpr std::uint64_t MiB = 1 << 20;
    struct Case {
        const char* name;
        LongInput input;
        WaveStatus fromPipe;
        const char* reason; // of the refusal from the pipe
    };
    const Case cases[] = {
        {"9 MiB of empty chunks before the data",
         {header, 9 * MiB, data},
         WaveStatus::NoDataChunk,
         "within the first 1000000 chunks"},
        {"an 80 MiB chunk before the data",
         {header + "JUNK" + Le32(80 * MiB), 80 * MiB, data},
         WaveStatus::NoDataChunk,
         "within the first 64 MiB"},
        {"the data tag at 64 MiB exactly",
         {header + "JUNK" + Le32(64 * MiB - 44), 64 * MiB - 44, data},
         WaveStatus::Ok,
         ""},
        {"the data tag at 64 MiB and 2 bytes",
         {header + "JUNK" + Le32(64 * MiB - 42), 64 * MiB - 42, data},
         WaveStatus::NoDataChunk,
         "within the first 64 MiB"},
        {"999999 empty chunks, then the data",
         {header, 8 * std::uint64_t{999999}, data},
         WaveStatus::Ok,
         ""},
        {"1000000 empty chunks, then the data",
         {header, 8 * std::uint64_t{1000000}, data},
         WaveStatus::NoDataChunk,
         "within the first 1000000 chunks"},
    };
    CScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnalysisState fromFile;
        const WaveReadResult f = fromFile.ReadWave(c.input.WriteFile(dir.Path() / "long.wav"));
        ASSERT_TRUE(f.Ok()) << f.message;
        EXPECT_EQ(Values(fromFile.m_pInL), (std::vector<double>{123, -456}));

        CAnalysisState fromPipe;
        const CPipeFeed feed = c.input.Pipe();
        const WaveReadResult p = fromPipe.ReadWave(feed.Path());
        EXPECT_EQ(p.status, c.fromPipe);
        if (p.Ok()) {
            EXPECT_TRUE(WaveSnapshot(fromPipe) == WaveSnapshot(fromFile));
        } else {
            EXPECT_NE(p.message.find(c.reason), std::string::npos) << p.message;
        }
    }

    // Where the input does end, a pipe reports what a file reports.
    const LongInput cut{header + "LIST" + Le32(0xFFFFFFF0), 3 * MiB, ""};
    CAnalysisState s;
    const std::string path = cut.WriteFile(dir.Path() / "cut.wav");
    const WaveReadResult f = s.ReadWave(path);
    const CPipeFeed feed = cut.Pipe();
    const auto src = CFileByteSource::Open(feed.Path());
    ASSERT_TRUE(src);
    const WaveReadResult p = s.ReadWave(*src, path);
    EXPECT_EQ(f.status, WaveStatus::NoDataChunk);
    EXPECT_NE(f.message.find("before the end of the file"), std::string::npos) << f.message;
    EXPECT_EQ(p.status, f.status);
    EXPECT_EQ(p.message, f.message);
}

TEST(WaveReader, ReadsASourceOfUnknownSizeToItsEnd) {
    std::string data;
    for (int i = 0; i < 700000; ++i) {
        data += Le16(static_cast<std::uint16_t>(i * 7));
    }
    struct Case {
        std::uint32_t declared;
        std::int32_t frames;
        std::int32_t dataSize;
    };
    for (const Case c : {Case{0xFFFFFFFFu, 700000, 1400000}, Case{1400000u, 700000, 1400000},
                         Case{1400002u, 700001, 1400002}, Case{2800000u, 1400000, 2800000},
                         Case{2800002u, 700000, 1400000}}) {
        SCOPED_TRACE(c.declared);
        WaveLayout l;
        l.data = data;
        l.dataSize = c.declared;
        const std::string bytes = BuildWave(l);
        CUnsizedSource src(bytes);
        CAnalysisState s;
        ASSERT_TRUE(s.ReadWave(src, "pipe").Ok());
        EXPECT_EQ(s.m_nSampleCount, c.frames);
        EXPECT_EQ(s.m_nDataSize, c.dataSize);
        EXPECT_EQ(s.m_pInL[699999], static_cast<std::int16_t>(699999 * 7));
        EXPECT_EQ(s.m_pInL.size(), static_cast<std::size_t>(c.frames));
    }
}

// Every layout, long enough to span several read blocks and with every way for the data to
// end (exactly, in a partial frame, in a partial sample, cut short), decoded sample by
// sample here and compared with what the reader made of it from a file of known size (a
// block at a time) and from a pipe (all at once).
TEST(WaveReader, DecodesLongDataAlikeInBlocksAndWhole) {
    for (const std::uint16_t channels : {1, 2}) {
        for (const std::uint16_t bits : {8, 16}) {
            for (const std::size_t extra : {0u, 1u, 3u}) {
                for (const bool cutShort : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << channels << " channels, " << bits << " bits, " << extra
                                 << " extra bytes" << (cutShort ? ", cut short" : ""));
                    const std::size_t width = bits / 8;
                    const std::size_t frames = 300007;
                    std::string data;
                    for (std::size_t i = 0; i < frames * channels * width + extra; ++i) {
                        data += static_cast<char>((i * 2654435761u) >> 13);
                    }
                    WaveLayout l;
                    l.channels = channels;
                    l.bits = bits;
                    l.data = data;
                    if (cutShort) {
                        // Declares more than it holds, but not twice as much: the missing
                        // frames are silence.
                        l.dataSize = static_cast<std::uint32_t>(data.size() + 40000);
                    }
                    const std::string bytes = BuildWave(l);
                    CAnalysisState blocks;
                    CAnalysisState whole;
                    ASSERT_TRUE(ReadBytes(blocks, bytes).Ok());
                    CUnsizedSource src(bytes);
                    ASSERT_TRUE(whole.ReadWave(src, "pipe").Ok());
                    EXPECT_TRUE(WaveSnapshot(whole) == WaveSnapshot(blocks));

                    const std::size_t declaredFrames =
                        (cutShort ? data.size() + 40000 : data.size()) / (channels * width);
                    ASSERT_EQ(blocks.m_nSampleCount, static_cast<std::int32_t>(declaredFrames));
                    std::vector<double> left(declaredFrames, 0.0);
                    std::vector<double> right(declaredFrames, 0.0);
                    const std::size_t samples = data.size() / width;
                    for (std::size_t j = 0; j < samples && j / channels < declaredFrames; ++j) {
                        const auto* p =
                            reinterpret_cast<const unsigned char*>(data.data()) + j * width;
                        const double v =
                            width == 2 ? static_cast<std::int16_t>(p[0] | (p[1] << 8)) : p[0] - 128;
                        (j % channels == 0 ? left : right)[j / channels] = v;
                    }
                    EXPECT_TRUE(Values(blocks.m_pInL) == left);
                    EXPECT_TRUE(Values(blocks.m_pInR) == right);
                }
            }
        }
    }
}

// The rule on its own, with sizes no test file could hold.
TEST(WaveReader, DataSizeRule) {
    struct Case {
        std::uint32_t declared;
        std::uint64_t held;
        std::uint32_t frame;
        std::uint64_t size;
        bool toEnd;
    };
    const Case cases[] = {
        {400, 400, 4, 400, false},                         // as declared
        {400, 10000, 4, 400, false},                       // chunks after the data
        {0, 0, 1, 0, false},                               // empty
        {1000, 500, 2, 1000, false},                       // holds exactly half: cut short
        {1001, 500, 2, 500, true},                         // holds less than half: to the end
        {1001, 501, 1, 1001, false},                       // odd sizes on the cut-short side
        {100, 0, 1, 0, true},                              // nothing at all
        {0x7FFFF000u, 49588, 2, 49588, true},              // SoX / eSpeak NG on a pipe
        {0x7FFFF000u, 5514, 1, 5514, true},                // 8-bit: the pad byte counts as a frame
        {0xFFFFFFFFu, 4000, 2, 4000, true},                // ffmpeg on a pipe
        {0xFFFFFFFFu, 4003, 4, 4000, true},                // whole frames only
        {0x7FFFF000u, 0x7FFFEFFF, 2, 0x7FFFEFFE, true},    // a placeholder even when nearly full
        {0x7FFFEFFFu, 0x40000000, 1, 0x7FFFEFFF, false},   // just below it: cut short
        {0xFFFFFFFFu, 0xFFFFFFFFu, 4, 0xFFFFFFFFu, false}, // all there: as declared
        {0x7FFFF000u, 0x7FFFF000u, 4, 0x7FFFF000u, false}, // a placeholder met exactly
        {0x7FFFF000u, 0x7FFFF007u, 4, 0x7FFFF004u, true},  // ... and run past: to the end
        {0x7FFFF000u, 0x80000000u, 2, 0x80000000u, true},  // ... to 2 GiB (refused later)
        {1000, 5000, 2, 1000, false},                      // a real size: more is not data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.declared << " declared, " << c.held << " held");
        const DataExtent e = ResolveDataSize(c.declared, c.held, c.frame);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.toEnd, c.toEnd);
        EXPECT_LE(e.size, 2 * c.held);
    }
}

TEST(WaveIo, ReadIntegersReturnZeroWhenCutShort) {
    const std::string bytes = "\x01\x02\x03\x04\xfe\xff\x05";
    CMemoryByteSource src(bytes);
    EXPECT_EQ(ReadInt32(src), 0x04030201u);
    EXPECT_EQ(ReadInt16(src), 0xFFFE);
    EXPECT_EQ(ReadInt16(src), 0); // one byte left: consumed, 0 returned
    EXPECT_EQ(src.Position(), 7u);
    EXPECT_EQ(ReadInt32(src), 0u);

    const std::string three = "\xff\xff\xff";
    CMemoryByteSource short32(three);
    EXPECT_EQ(ReadInt32(short32), 0u);
    EXPECT_EQ(short32.Position(), 3u);
}

} // namespace
} // namespace kestrin
