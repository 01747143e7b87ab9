// The summary against a brute-force minimum and maximum over random ranges, for lengths
// around the block sizes, built in blocks of random sizes as a reader would append them.

#include "WaveSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// The reference answer for frames first up to but not including last, with last cut to the length.
// NaN samples are passed over, so a range with none but NaN stays empty: NaN, 3, -1 gives lo -1
// and hi 3, while NaN alone gives empty.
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
    // Zero is a possible size, so empty appends are covered too; the loop then simply draws again.
    std::uniform_int_distribution<std::size_t> size(0, 300);
    std::size_t at = 0;
    while (at < s.size()) {
        // Cuts the last block to what is left, so that subspan stays within the samples.
        const std::size_t n = std::min(size(rng), s.size() - at);
        summary.Append(std::span<const float>(s).subspan(at, n));
        at += n;
    }
    return summary;
}

void ExpectSame(const SampleRange& got, const SampleRange& want) {
    ASSERT_EQ(got.empty, want.empty);
    // For an empty range lo and hi carry no meaning and are not compared.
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
    // Seeded from the length, so each case repeats the same samples, blocks and ranges from run to
    // run: one frame gives 7919 + 17 = 7936.
    std::mt19937 rng(static_cast<unsigned>(c.frames * 7919 + 17));
    std::uniform_real_distribution<float> value(-32768.0F, 32767.0F);
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::vector<float> s(c.frames);
    for (float& v : s) {
        // A share of 0.0 gives no NaN, as no draw is below 0; a share of 1.0 makes every sample
        // NaN, because the draws stay below 1, and each range must then be empty.
        v = coin(rng) < c.nanShare ? std::numeric_limits<float>::quiet_NaN() : value(rng);
    }
    const CWaveSummary summary = BuildInRandomBlocks(s, rng);
    ASSERT_EQ(summary.Frames(), c.frames);

    ExpectSame(summary.Whole(s), BruteForce(s, 0, s.size()));
    // Positions run up to three past the end, so ranges that reach or start beyond the last frame
    // are tested. Two equal draws give an empty range.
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
    // Stops after 20 blocks to keep the long cases quick. The first round, with a = 0, compares
    // the whole length and the empty range 0..0.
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
                             // Test names must be unique and may hold just letters and digits, so
                             // the share appears as a word and the lengths in the list must
                             // differ.
                             return "Frames" + std::to_string(info.param.frames) +
                                    (info.param.nanShare > 0.0 ? "WithNaN" : "");
                         });

TEST(WaveSummary, LevelsGrowWithTheLength) {
    CWaveSummary summary;
    const std::vector<float> s(1 << 20, 1.0F);
    summary.Append(s);
    // 2^20 frames in blocks of 2^kFirstLevel .. 2^20.
    EXPECT_EQ(summary.Levels(), 21U - CWaveSummary::kFirstLevel);
    // Both ends are odd, so neither falls on an edge of blocks of two or more frames, and the
    // range has to be pieced together from parts.
    const SampleRange r = summary.Range(s, 5, s.size() - 3);
    EXPECT_FALSE(r.empty);
    EXPECT_EQ(r.lo, 1.0F);
    EXPECT_EQ(r.hi, 1.0F);
}

} // namespace
} // namespace kestrin
