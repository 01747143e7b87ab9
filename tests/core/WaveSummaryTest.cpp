// The summary against a brute-force minimum and maximum over random ranges, for lengths
// around the block sizes, built in blocks of random sizes as a reader would append them;
// the finest level's paths against a plain scan and against each other, bit for bit; the
// summaries built from PCM and from doubles, and those the state's reader builds for every
// file of the corpora, against the summary of the samples' float copy.

#include "WaveSummary.h"
#include "AnalysisState.h"
#include "ByteSource.h"
#include "TestFiles.h"
#include "WaveSummaryKernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kestrin {
namespace {

SampleRange BruteForce(const std::vector<float>& s, std::size_t first, std::size_t last) {
    SampleRange r;
    for (std::size_t i = first; i < last && i < s.size(); ++i) {
        if (std::isnan(s[i])) {
            continue;
        }
        if (r.empty) {
            r.lo = r.hi = s[i];
            r.empty = false;
        } else {
            r.lo = std::min(r.lo, s[i]);
            r.hi = std::max(r.hi, s[i]);
        }
    }
    return r;
}

CWaveSummary BuildInRandomBlocks(const std::vector<float>& s, std::mt19937& rng) {
    CWaveSummary summary;
    // Room made first or not: the same summary either way.
    if (s.size() % 2 != 0) {
        summary.Reserve(s.size());
    }
    std::uniform_int_distribution<std::size_t> size(0, 300);
    std::size_t at = 0;
    while (at < s.size()) {
        const std::size_t n = std::min(size(rng), s.size() - at);
        summary.Append(std::span<const float>(s).subspan(at, n));
        at += n;
    }
    return summary;
}

void ExpectSame(const SampleRange& got, const SampleRange& want) {
    ASSERT_EQ(got.empty, want.empty);
    if (!want.empty) {
        EXPECT_EQ(got.lo, want.lo);
        EXPECT_EQ(got.hi, want.hi);
    }
}

struct Case {
    std::size_t frames;
    double nanShare; // of the samples that are NaN
};

class WaveSummaryRanges : public ::testing::TestWithParam<Case> {};

TEST_P(WaveSummaryRanges, MatchBruteForceOnRandomRanges) {
    const Case c = GetParam();
    std::mt19937 rng(static_cast<unsigned>(c.frames * 7919 + 17));
    std::uniform_real_distribution<float> value(-32768.0F, 32767.0F);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::vector<float> s(c.frames);
    for (float& v : s) {
        v = coin(rng) < c.nanShare ? std::numeric_limits<float>::quiet_NaN() : value(rng);
    }
    const CWaveSummary summary = BuildInRandomBlocks(s, rng);
    ASSERT_EQ(summary.Frames(), c.frames);

    ExpectSame(summary.Whole(s), BruteForce(s, 0, s.size()));
    std::uniform_int_distribution<std::size_t> at(0, c.frames + 3);
    for (int k = 0; k < 400; ++k) {
        std::size_t a = at(rng);
        std::size_t b = at(rng);
        if (a > b) {
            std::swap(a, b);
        }
        SCOPED_TRACE(testing::Message() << "frames " << c.frames << " range " << a << ".." << b);
        ExpectSame(summary.Range(s, a, b), BruteForce(s, a, b));
    }
    // Every range that starts or ends on a block edge, where the levels meet.
    constexpr std::size_t kBlock = std::size_t{1} << CWaveSummary::kFirstLevel;
    for (std::size_t a = 0; a <= c.frames && a < 20 * kBlock; a += kBlock) {
        SCOPED_TRACE(testing::Message() << "frames " << c.frames << " from " << a);
        ExpectSame(summary.Range(s, a, c.frames), BruteForce(s, a, c.frames));
        ExpectSame(summary.Range(s, 0, a), BruteForce(s, 0, a));
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, WaveSummaryRanges,
                         ::testing::Values(Case{0, 0.0}, Case{1, 0.0}, Case{2, 0.0}, Case{15, 0.0},
                                           Case{16, 0.0}, Case{17, 0.0}, Case{255, 0.0},
                                           Case{256, 0.0}, Case{257, 0.0}, Case{4095, 0.01},
                                           Case{4096, 0.0}, Case{4097, 0.2}, Case{65537, 0.0},
                                           Case{100003, 0.001}, Case{1000, 1.0}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "Frames" + std::to_string(info.param.frames) +
                                    (info.param.nanShare > 0.0 ? "WithNaN" : "");
                         });

TEST(WaveSummary, LevelsGrowWithTheLength) {
    CWaveSummary summary;
    const std::vector<float> s(1 << 20, 1.0F);
    summary.Append(s);
    // 2^20 frames in blocks of 2^kFirstLevel .. 2^20.
    EXPECT_EQ(summary.Levels(), 21U - CWaveSummary::kFirstLevel);
    const SampleRange r = summary.Range(s, 5, s.size() - 3);
    EXPECT_FALSE(r.empty);
    EXPECT_EQ(r.lo, 1.0F);
    EXPECT_EQ(r.hi, 1.0F);
}

// ----- the finest level's paths -----

using detail::SummaryPath;

const SummaryPath kPaths[] = {SummaryPath::Portable, SummaryPath::Sse2, SummaryPath::Avx2};

std::vector<std::uint32_t> Bits(std::span<const float> v) {
    std::vector<std::uint32_t> b;
    b.reserve(v.size());
    for (const float x : v) {
        b.push_back(std::bit_cast<std::uint32_t>(x));
    }
    return b;
}

// Blocks that part the paths if any lane or combining step differs: zeros of both signs in
// every position, NaN among numbers and alone, infinities, subnormals and random numbers.
std::vector<float> AwkwardBlocks(std::size_t blocks, unsigned seed) {
    constexpr std::size_t kBlock = detail::kSummaryBlock;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float pool[] = {0.0F, -0.0F, nan, inf, -inf, tiny, -tiny, 1.0F, -1.0F, 3e38F};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
    std::uniform_real_distribution<float> value(-1.0F, 1.0F);
    std::uniform_int_distribution<int> kind(0, 5);
    std::vector<float> v(blocks * kBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
        float* block = v.data() + b * kBlock;
        switch (kind(rng)) {
        case 0: // only zeros, of random signs: which zero the block keeps
            for (std::size_t i = 0; i < kBlock; ++i) {
                block[i] = rng() % 2 == 0 ? 0.0F : -0.0F;
            }
            break;
        case 1: // nothing but NaN
            std::fill_n(block, kBlock, nan);
            break;
        case 2: // numbers and a few NaN
            for (std::size_t i = 0; i < kBlock; ++i) {
                block[i] = rng() % 8 == 0 ? nan : value(rng);
            }
            break;
        default: // anything of the pool, zeros at the extremes too
            for (std::size_t i = 0; i < kBlock; ++i) {
                block[i] = rng() % 3 == 0 ? pool[pick(rng)] : std::abs(value(rng)) + 1.0F;
            }
            break;
        }
    }
    return v;
}

TEST(WaveSummaryPaths, FloatBlocksAreTheSameBitsOnEveryPathAndTheScansValues) {
    constexpr std::size_t kBlocks = 4000;
    const std::vector<float> v = AwkwardBlocks(kBlocks, 11);
    std::vector<float> portable(2 * kBlocks);
    detail::FloatBlockRanges(SummaryPath::Portable, v.data(), kBlocks, portable.data());
    for (std::size_t b = 0; b < kBlocks; ++b) {
        SampleRange want;
        for (std::size_t i = 0; i < detail::kSummaryBlock; ++i) {
            want.Add(v[b * detail::kSummaryBlock + i]);
        }
        SCOPED_TRACE(testing::Message() << "block " << b);
        if (want.empty) {
            EXPECT_EQ(portable[2 * b], std::numeric_limits<float>::infinity());
            EXPECT_EQ(portable[2 * b + 1], -std::numeric_limits<float>::infinity());
        } else {
            EXPECT_EQ(portable[2 * b], want.lo);
            EXPECT_EQ(portable[2 * b + 1], want.hi);
        }
    }
    int tried = 0;
    for (const SummaryPath path : kPaths) {
        if (!detail::SummaryPathSupported(path)) {
            continue;
        }
        ++tried;
        SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path));
        std::vector<float> got(2 * kBlocks, 42.0F);
        detail::FloatBlockRanges(path, v.data(), kBlocks, got.data());
        EXPECT_EQ(Bits(got), Bits(portable));
        // Unaligned samples, as a reader's block may start anywhere.
        std::vector<float> shifted(v.size() + 1);
        std::copy(v.begin(), v.end(), shifted.begin() + 1);
        detail::FloatBlockRanges(path, shifted.data() + 1, kBlocks, got.data());
        EXPECT_EQ(Bits(got), Bits(portable));
    }
#if defined(__x86_64__)
    EXPECT_GE(tried, 2); // the plain loop and SSE2 at least
#endif
}

struct PcmLayout {
    int channels;
    int width;
};

class WaveSummaryPcm : public ::testing::TestWithParam<PcmLayout> {};

// Random bytes with the extremes of the sample type placed here and there.
std::vector<std::uint8_t> PcmBytes(std::size_t frames, const PcmLayout& l, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(frames * static_cast<std::size_t>(l.channels * l.width));
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 997) {
        bytes[i] = (i / 997) % 2 == 0 ? 0x00 : 0xFF;
        if (l.width == 2 && i % 2 == 0) {
            bytes[i + 1] = (i / 997) % 2 == 0 ? 0x80 : 0x7F; // -32768, 32767
        }
    }
    return bytes;
}

float PcmValue(const std::vector<std::uint8_t>& bytes, std::size_t frame, int c,
               const PcmLayout& l) {
    const std::size_t at =
        (frame * static_cast<std::size_t>(l.channels) + static_cast<std::size_t>(c)) *
        static_cast<std::size_t>(l.width);
    if (l.width == 2) {
        std::int16_t v = 0;
        const std::uint16_t u = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        std::memcpy(&v, &u, sizeof v);
        return static_cast<float>(v);
    }
    return static_cast<float>(static_cast<int>(bytes[at]) - 128);
}

// Each channel's samples as floats, and their summary through the float road.
std::vector<CWaveSummary> FloatRoad(const std::vector<std::uint8_t>& bytes, std::size_t frames,
                                    const PcmLayout& l) {
    std::vector<CWaveSummary> s(static_cast<std::size_t>(l.channels));
    for (int c = 0; c < l.channels; ++c) {
        std::vector<float> v(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            v[i] = PcmValue(bytes, i, c, l);
        }
        s[static_cast<std::size_t>(c)].Append(v);
    }
    return s;
}

void ExpectSameSummary(const CWaveSummary& got, const CWaveSummary& want) {
    ASSERT_EQ(got.Frames(), want.Frames());
    ASSERT_EQ(got.Levels(), want.Levels());
    for (std::size_t j = 0; j < want.Levels(); ++j) {
        SCOPED_TRACE(testing::Message() << "level " << j);
        EXPECT_EQ(Bits(got.LevelAt(j)), Bits(want.LevelAt(j)));
    }
}

// Block counts around the vector paths' groups of blocks, so that whole groups and every
// remainder after them are taken.
TEST_P(WaveSummaryPcm, EveryPathGivesTheScansBlocks) {
    const PcmLayout l = GetParam();
    for (const std::size_t kBlocks : {1, 2, 3, 4, 5, 7, 8, 300, 301, 302, 303}) {
        SCOPED_TRACE(testing::Message() << kBlocks << " blocks");
        const std::size_t frames = kBlocks * detail::kSummaryBlock;
        const std::vector<std::uint8_t> bytes =
            PcmBytes(frames, l, 5 + static_cast<unsigned>(kBlocks));
        for (const SummaryPath path : kPaths) {
            if (!detail::SummaryPathSupported(path)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path));
            std::vector<float> lohi[2] = {std::vector<float>(2 * kBlocks),
                                          std::vector<float>(2 * kBlocks)};
            float* out[2] = {lohi[0].data(), lohi[1].data()};
            detail::PcmBlockRanges(path, bytes.data(), kBlocks, l.channels, l.width, out);
            for (int c = 0; c < l.channels; ++c) {
                for (std::size_t b = 0; b < kBlocks; ++b) {
                    float lo = HUGE_VALF;
                    float hi = -HUGE_VALF;
                    for (std::size_t i = 0; i < detail::kSummaryBlock; ++i) {
                        const float v = PcmValue(bytes, b * detail::kSummaryBlock + i, c, l);
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                    ASSERT_EQ(lohi[c][2 * b], lo) << "channel " << c << " block " << b;
                    ASSERT_EQ(lohi[c][2 * b + 1], hi) << "channel " << c << " block " << b;
                }
            }
        }
    }
}

// In pieces of random sizes, as a reader's blocks come: the same summary, bit for bit, as
// the samples' floats appended whole.
TEST_P(WaveSummaryPcm, AppendedInPiecesIsTheSummaryOfTheFloats) {
    const PcmLayout l = GetParam();
    for (const std::size_t frames : {std::size_t{0}, std::size_t{63}, std::size_t{64},
                                     std::size_t{1000}, std::size_t{70001}}) {
        SCOPED_TRACE(testing::Message() << "frames " << frames);
        const std::vector<std::uint8_t> bytes = PcmBytes(frames, l, 9);
        std::vector<CWaveSummary> got(static_cast<std::size_t>(l.channels));
        std::mt19937 rng(static_cast<unsigned>(frames));
        std::uniform_int_distribution<std::size_t> size(0, 700);
        const std::size_t frameBytes =
            static_cast<std::size_t>(l.channels) * static_cast<std::size_t>(l.width);
        std::size_t at = 0;
        do { // an empty piece too
            const std::size_t n = std::min(size(rng), frames - at);
            CWaveSummary::AppendPcm(got, bytes.data() + at * frameBytes, n, l.width);
            at += n;
        } while (at < frames);
        const std::vector<CWaveSummary> want = FloatRoad(bytes, frames, l);
        for (std::size_t c = 0; c < want.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            ExpectSameSummary(got[c], want[c]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WaveSummaryPcm,
                         ::testing::Values(PcmLayout{1, 2}, PcmLayout{2, 2}, PcmLayout{1, 1},
                                           PcmLayout{2, 1}),
                         [](const ::testing::TestParamInfo<PcmLayout>& info) {
                             return (info.param.channels == 1 ? std::string("Mono")
                                                              : std::string("Stereo")) +
                                    std::to_string(8 * info.param.width) + "Bit";
                         });

TEST(WaveSummary, DoublesAreSummarisedAsTheFloatsTheyRoundTo) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(-1e6, 1e6);
    std::vector<double> d(100003);
    for (double& x : d) {
        x = value(rng);
    }
    // Values that differ as doubles but round to one float, and zeros of both signs.
    d[5] = 1.0 + 1e-12;
    d[6] = 1.0;
    d[70] = 1e-60;
    d[71] = -1e-60;
    d[72] = -0.0;
    d[300] = std::numeric_limits<double>::quiet_NaN();
    d[400] = 1e300; // beyond the floats: +inf
    const std::vector<float> f(d.begin(), d.end());
    CWaveSummary fromDoubles;
    CWaveSummary fromFloats;
    fromDoubles.Append(std::span<const double>(d).first(77));
    fromDoubles.Append(std::span<const double>(d).subspan(77));
    fromFloats.Append(f);
    ExpectSameSummary(fromDoubles, fromFloats);
}

// The state's reader builds each channel's summary while it decodes: for every file of the
// fixtures and the shared corpus it reads, from a path and through a pipe, the summary of the
// arrays' float copy, bit for bit (the 8-bit files, the stereo ones, those cut short whose
// silence the decoding never saw, those cut inside a frame).
TEST(WaveSummary, TheStatesReadBuildsTheSummaryOfItsArrays) {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& root : {test::SourceDir() / "tests" / "fixtures" / "wav",
                                              std::filesystem::path("/work/shared/corpus")}) {
        if (!std::filesystem::is_directory(root)) {
            continue;
        }
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (e.is_regular_file() && e.path().extension() == ".wav") {
                files.push_back(e.path());
            }
        }
    }
    ASSERT_FALSE(files.empty());
    int read = 0;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = test::ReadFileBytes(file.string());
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(pipe ? "through a pipe" : "from the file");
            CAnalysisState s;
            CMemoryByteSource memory(bytes);
            CMemoryPipeSource piped(bytes);
            CByteSource& source = pipe ? static_cast<CByteSource&>(piped) : memory;
            if (!s.ReadWave(source, file.filename().string()).Ok()) {
                EXPECT_EQ(s.InputSummaries(), nullptr);
                continue;
            }
            ++read;
            const std::vector<CWaveSummary>* got = s.InputSummaries();
            ASSERT_NE(got, nullptr);
            ASSERT_EQ(got->size(), static_cast<std::size_t>(s.m_nChannels));
            const auto n = static_cast<std::size_t>(s.m_nSampleCount);
            const double* arrays[2] = {s.m_pInL.data(), s.m_pInR.data()};
            for (std::size_t c = 0; c < got->size(); ++c) {
                const std::vector<float> f(arrays[c], arrays[c] + n);
                CWaveSummary want;
                want.Append(f);
                ExpectSameSummary((*got)[c], want);
            }
        }
    }
    EXPECT_GT(read, 40);
}

// A 16-bit stereo file of several decoder blocks, cut short inside a frame: the frames the
// decoding summarised, the half frame and the silence after it, all as the arrays hold them.
TEST(WaveSummary, AReadCutInsideAFrameSummarisesTheSilenceAfterIt) {
    constexpr std::uint32_t kFrames = 200000;
    constexpr std::uint32_t kPresentBytes = 4 * 150000 + 2; // 150000 frames and a left sample
    std::string bytes;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFFU));
        }
    };
    const auto u16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFFU));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    bytes += "RIFF";
    u32(36 + 4 * kFrames);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    bytes += "data";
    u32(4 * kFrames);
    std::mt19937 rng(1);
    for (std::uint32_t i = 0; i < kPresentBytes; ++i) {
        // Away from zero, so that the silence after the cut shows in the summary.
        bytes.push_back(static_cast<char>(i % 2 == 1 ? 0x40 | (rng() & 0x3F) : rng() & 0xFF));
    }
    CAnalysisState s;
    CMemoryByteSource source(bytes);
    ASSERT_TRUE(s.ReadWave(source, "cut.wav").Ok());
    ASSERT_EQ(s.m_nSampleCount, static_cast<std::int32_t>(kFrames));
    ASSERT_NE(s.InputSummaries(), nullptr);
    const double* arrays[2] = {s.m_pInL.data(), s.m_pInR.data()};
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        const std::vector<float> f(arrays[c], arrays[c] + kFrames);
        CWaveSummary want;
        want.Append(f);
        ExpectSameSummary((*s.InputSummaries())[c], want);
        const SampleRange tail = (*s.InputSummaries())[c].Range(f, 150001, kFrames);
        EXPECT_EQ(tail.lo, 0.0F);
        EXPECT_EQ(tail.hi, 0.0F);
    }
    // A fresh input pair is no read's: its summary goes.
    ASSERT_TRUE(s.AllocInput());
    EXPECT_EQ(s.InputSummaries(), nullptr);
}

} // namespace
} // namespace kestrin
