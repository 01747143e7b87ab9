/*
 * Checks what the state's cascade filter computes and when its output counts as current. Waves are
 * built in memory and read through ReadWave, stages are set directly in the state, and the result
 * is compared with hand-worked numbers or with FilterWaveReference. Later tests change
 * coefficients, waves or array pairs between filterings, to show which results go stale and which
 * must survive. A wave has to be loaded before filtering; the last test covers the call without
 * one.
 */
#include "AnalysisState.h"
#include "ByteSource.h"
#include "CascadeReference.h"
#include "SampleBits.h"
#include "WaveBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using test::Bits;
using test::BuildWave;
using test::Pcm16;
using test::Pcm8;
using test::WaveLayout;

// Its output equals its input from the third sample on, so expected values can be read straight
// off the samples.
constexpr Biquad kPass = Biquad::PassThrough();

// Resets every stage first, so a shorter cascade keeps nothing of a longer one set before. An
// empty list leaves m_nStages at 0, which is a case of its own: the output is then all zeros.
void SetStages(CAnalysisState& s, const std::vector<Biquad>& stages) {
    ResetToPassThrough(s);
    for (std::size_t i = 0; i < stages.size(); ++i) {
        SetStageAt(s, static_cast<int>(i), stages[i]);
    }
    s.m_nStages = static_cast<int>(stages.size());
}

// A failed assertion returns from this helper only; the calling test runs on with the failure
// recorded.
void Load(CAnalysisState& s, const WaveLayout& l) {
    const std::string bytes = BuildWave(l);
    CMemoryByteSource src(bytes);
    ASSERT_TRUE(s.ReadWave(src, "test.wav").Ok());
}

// The data are raw sample bytes, with the channels interleaved when there are two.
WaveLayout Wave(std::uint16_t channels, std::uint16_t bits, std::string data) {
    WaveLayout l;
    l.channels = channels;
    l.bits = bits;
    l.data = std::move(data);
    return l;
}

// Copies the first n entries; n must not exceed the array's size, margin included.
std::vector<double> Head(const CSampleArray& a, std::size_t n) {
    return {a.data(), a.data() + n};
}

// One wave, one cascade and the exact results for both channels. The margin after the samples is
// not listed, as the test checks it for zeros itself.
struct FilterCase {
    const char* name;
    WaveLayout wave;
    std::vector<Biquad> stages;
    std::vector<double> left; // expected first-channel result, m_nSampleCount entries
    std::vector<double> right;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stage values stand in the order a0, a1, a2, b1, b2, with the b terms subtracted. For the
// difference equation case, y[2] = 0.5*3 + 0.25*2 + 0.125*1 = 2.125, as y[0] and y[1] are 0. Then
// y[3] = 2 + 0.75 + 0.25 + 0.5*2.125 = 4.0625, and y[4] = 3.875 + 0.5*4.0625 - 0.25*2.125 = 5.375.
// The numbers are exact in binary, so they can be compared without a tolerance.
std::vector<FilterCase> FilterCases() {
    // Four frames: the left channel is 100, 200, 300, 400 and the right one its negative, so
    // swapped channels would show.
    const WaveLayout stereo = Wave(2, 16, Pcm16({100, -100, 200, -200, 300, -300, 400, -400}));
    return {
        {"one pass-through stage: the input but for the first two samples",
         stereo,
         {kPass},
         {0, 0, 300, 400},
         {0, 0, -300, -400}},
        {"no stage: every result is 0, not the input", stereo, {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"one frame: no recursion step", Wave(1, 16, Pcm16({1234})), {kPass}, {0}, {0}},
        {"two frames: no recursion step",
         Wave(1, 16, Pcm16({1234, 4321})),
         {kPass},
         {0, 0},
         {0, 0}},
        {"no frame", Wave(1, 16, ""), {kPass}, {}, {}},
        {"the difference equation, left to right",
         Wave(1, 16, Pcm16({1, 2, 3, 4, 5})),
         {{0.5, 0.25, 0.125, -0.5, 0.25}},
         {0, 0, 2.125, 4.0625, 5.375},
         {0, 0, 0, 0, 0}},
        {"from the second stage on x[0] and x[1] are 0",
         Wave(1, 16, Pcm16({1000, 2000, 0, 0, 0})),
         {{0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}},
         {0, 0, 0, 0, 1000},
         {0, 0, 0, 0, 0}},
        {"delay by two in the first stage only",
         Wave(1, 16, Pcm16({1000, 2000, 0, 0, 0})),
         {{0, 0, 1, 0, 0}},
         {0, 0, 1000, 2000, 0},
         {0, 0, 0, 0, 0}},
        {"16-bit clip both ways",
         Wave(1, 16, Pcm16({0, 0, 20000, -20000, 16383})),
         {{2, 0, 0, 0, 0}},
         {0, 0, 32767, -32767, 32766},
         {0, 0, 0, 0, 0}},
        {"8-bit -128 clips to -127",
         Wave(1, 8, Pcm8({0x80, 0x80, 0x00, 0xFF, 0x80})),
         {kPass},
         {0, 0, -127, 127, 0},
         {0, 0, 0, 0, 0}},
        {"stages are not clipped in between",
         Wave(2, 16, Pcm16({0, 0, 0, 0, 30000, -32768, -30000, 32767})),
         {{4, 0, 0, 0, 0}, {0.25, 0, 0, 0, 0}},
         {0, 0, 30000, -30000},
         {0, 0, -32767, 32767}},
        {"mono: the second channel comes out zero",
         Wave(1, 16, Pcm16({5, 6, 7, 8})),
         {{3, 1, 0.5, 0.5, 0.25}},
         {0, 0, 29.5, 19.25},
         {0, 0, 0, 0}},
        {"an overflowing cascade gives NaN, which passes the clip",
         Wave(2, 16, Pcm16({0, 0, 0, 0, 30000, 1, 0, 0})),
         {{1e308, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
         {0, 0, kNaN, kNaN},
         {0, 0, 0, 0}},
        {"values beyond full scale, infinities included, clip to it",
         Wave(2, 16, Pcm16({0, 0, 0, 0, 1, -1, 30000, -30000})),
         {{1e308, 0, 0, 0, 0}},
         {0, 0, 32767, 32767},
         {0, 0, -32767, -32767}},
    };
}

void ExpectSame(const std::vector<double>& got, const std::vector<double>& want) {
    // Stops before the loop would index past the shorter vector.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        // NaN equals nothing, itself included, so an expected NaN needs its own check.
        if (std::isnan(want[k])) {
            EXPECT_TRUE(std::isnan(got[k])) << got[k];
        } else {
            // Equality takes 0.0 and -0.0 as the same; the signs of zeros are left to the tests
            // that compare Bits.
            EXPECT_EQ(got[k], want[k]);
        }
    }
}

TEST(CascadeFilter, FiltersTheCasesOfATable) {
    for (const FilterCase& c : FilterCases()) {
        SCOPED_TRACE(c.name);
        CAnalysisState s;
        Load(s, c.wave);
        SetStages(s, c.stages);
        ASSERT_TRUE(s.FilterWave());
        EXPECT_EQ(s.m_bOutAlloc, 1);
        EXPECT_TRUE(s.HasCurrentOutput());
        const auto n = static_cast<std::size_t>(s.m_nSampleCount);
        // The output is longer than the wave by kOutputMargin, even for a wave of no frames.
        ASSERT_EQ(s.m_pOutL.size(), n + kOutputMargin);
        ASSERT_EQ(s.m_pOutR.size(), n + kOutputMargin);
        ExpectSame(Head(s.m_pOutL, n), c.left);
        ExpectSame(Head(s.m_pOutR, n), c.right);
        for (std::size_t k = n; k < n + kOutputMargin; ++k) {
            ASSERT_EQ(s.m_pOutL[k], 0.0);
            ASSERT_EQ(s.m_pOutR[k], 0.0);
        }
        // The plain reference gives the same bits.
        const ReferenceOutput ref = FilterWaveReference(s);
        ExpectSame(ref.left, Head(s.m_pOutL, n + kOutputMargin));
        ExpectSame(ref.right, Head(s.m_pOutR, n + kOutputMargin));
    }
}

// Random waves and cascades, stable or not, against the plain reference, bit for bit
// (the signs of zeros included; any NaN where the reference has one).
TEST(CascadeFilter, MatchesThePlainReferenceBitForBit) {
    // The fixed seed repeats the same rounds on each run, so a failing round number can be run
    // again.
    std::mt19937_64 rng(20261222);
    std::uniform_real_distribution<double> coeff(-2.5, 2.5);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    const double specials[] = {
        0.0, -0.0, 1.0, -1.0, 1e300, -1e300, std::numeric_limits<double>::infinity(), kNaN, 1e-310};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const std::uint16_t channels = round % 2 == 0 ? 2 : 1;
        const std::uint16_t bits = round % 3 == 0 ? 8 : 16;
        // Rounds 0 to 9 use the round number as the length, which covers waves of 0, 1 and 2
        // frames, too short for any recursion step.
        const std::size_t frames =
            round < 10 ? round : std::uniform_int_distribution<std::size_t>(3, 3000)(rng);
        std::string data;
        for (std::size_t i = 0; i < frames * channels; ++i) {
            if (bits == 16) {
                data += Pcm16({sample(rng)});
            } else {
                // The low byte of an even 16-bit spread is itself even over all 256 values.
                data += static_cast<char>(sample(rng) & 0xFF);
            }
        }
        CAnalysisState s;
        Load(s, Wave(channels, bits, data));
        // Runs through 0 to 8 stages, the empty cascade included.
        std::vector<Biquad> stages(static_cast<std::size_t>(round % 9));
        for (Biquad& st : stages) {
            // Pointers to the five fields let one loop draw them all; about one in twelve becomes
            // a special value.
            double* f[5] = {&st.a0, &st.a1, &st.a2, &st.b1, &st.b2};
            for (double* v : f) {
                *v = rng() % 12 == 0 ? specials[rng() % std::size(specials)] : coeff(rng);
            }
        }
        SetStages(s, stages);
        ASSERT_TRUE(s.FilterWave());
        const ReferenceOutput ref = FilterWaveReference(s);
        const std::size_t n = frames + kOutputMargin;
        ASSERT_EQ(ref.left.size(), n);
        EXPECT_EQ(Bits(s.m_pOutL.data(), n), Bits(ref.left.data(), n));
        EXPECT_EQ(Bits(s.m_pOutR.data(), n), Bits(ref.right.data(), n));
    }
}

// Nothing is cached: each run follows the coefficients and the wave of the moment.
TEST(CascadeFilter, EveryRunFollowsTheStateOfTheMoment) {
    CAnalysisState s;
    Load(s, Wave(1, 16, Pcm16({10, 20, 30, 40})));
    SetStages(s, {kPass});
    ASSERT_TRUE(s.FilterWave());
    EXPECT_EQ(Head(s.m_pOutL, 4), (std::vector<double>{0, 0, 30, 40}));

    // Only the coefficients change, and the same input gives 2*30 = 60 and 2*40 = 80.
    SetStages(s, {{2, 0, 0, 0, 0}});
    ASSERT_TRUE(s.FilterWave());
    EXPECT_EQ(Head(s.m_pOutL, 4), (std::vector<double>{0, 0, 60, 80}));

    // A new wave: until it is filtered the output still belongs to the old one.
    Load(s, Wave(1, 16, Pcm16({1, 2, 3, 4, 5, 6})));
    EXPECT_FALSE(s.HasCurrentOutput());
    EXPECT_EQ(s.m_pOutL.size(), 4 + kOutputMargin);
    ASSERT_TRUE(s.FilterWave());
    EXPECT_TRUE(s.HasCurrentOutput());
    ASSERT_EQ(s.m_pOutL.size(), 6 + kOutputMargin);
    // Loading a wave leaves the coefficients alone, so the gain of 2 still applies: 3 becomes 6.
    EXPECT_EQ(Head(s.m_pOutL, 6), (std::vector<double>{0, 0, 6, 8, 10, 12}));

    // A wave of the same length again: the pair is reused, and its margin is zero again
    // even if someone wrote into it.
    Load(s, Wave(1, 16, Pcm16({-1, -2, -3, -4, -5, -6})));
    EXPECT_FALSE(s.HasCurrentOutput());
    // Spoils the first margin entry on the left and the last one on the right, so that clearing
    // only part of the margin would be noticed.
    s.m_pOutL[6] = 99.0;
    s.m_pOutR[6 + kOutputMargin - 1] = -99.0;
    const double* const left = s.m_pOutL.data();
    const double* const right = s.m_pOutR.data();
    ASSERT_TRUE(s.FilterWave());
    EXPECT_EQ(s.m_pOutL.data(), left);
    EXPECT_EQ(s.m_pOutR.data(), right);
    // Seven entries for six samples: the last is the margin entry that held 99.
    EXPECT_EQ(Head(s.m_pOutL, 7), (std::vector<double>{0, 0, -6, -8, -10, -12, 0}));
    EXPECT_EQ(s.m_pOutR[6 + kOutputMargin - 1], 0.0);
}

// Allocated and filtered are separate facts: m_bOutAlloc tells that the arrays exist,
// HasCurrentOutput that they hold the filtering of the present input.
TEST(CascadeFilter, AllocOutputGivesZerosThatAreNoFiltering) {
    CAnalysisState s;
    Load(s, Wave(1, 16, Pcm16({10, 20, 30})));
    ASSERT_TRUE(s.AllocOutput());
    EXPECT_EQ(s.m_bOutAlloc, 1);
    EXPECT_EQ(s.m_pOutL.size(), 3 + kOutputMargin);
    EXPECT_FALSE(s.HasCurrentOutput());
    ASSERT_TRUE(s.FilterWave());
    EXPECT_TRUE(s.HasCurrentOutput());
    // A new input pair comes zeroed and makes the finished output stale, just as reading a wave
    // does.
    ASSERT_TRUE(s.AllocInput());
    EXPECT_EQ(Head(s.m_pInL, 3), (std::vector<double>{0, 0, 0}));
    EXPECT_FALSE(s.HasCurrentOutput());
}

// A paint's filtering fills the head and owes the rest; whatever happens before the output
// is read, it reads as the whole filtering of the state the paint saw: its coefficients,
// stage count, limit and wave, even after that wave was replaced by a read.
TEST(CascadeFilter, OwedOutputReadsAsTheWholeFilteringOfItsMoment) {
    struct Case {
        const char* name;
        // Runs between the partial filtering and the reading of its output.
        std::function<void(CAnalysisState&)> meanwhile;
        bool current; // the output is still the filtering of the wave now loaded
    };
    const Case cases[] = {
        {"nothing", [](CAnalysisState&) {}, true},
        {"new coefficients",
         [](CAnalysisState& s) {
             // Still current: the flag follows the wave, not the coefficients, so changing them
             // does not clear it.
             SetStages(s, {{0.5, 0, 0, 0.1, 0}});
         },
         true},
        {"another stage count and depth",
         [](CAnalysisState& s) {
             // Were these read only when the rest is computed, two stages would be missing and the
             // clip would fall from 32767 to 127.
             s.m_nStages = 1;
             s.m_nBitsPerSample = 8;
         },
         true},
        {"a read of a longer wave",
         [](CAnalysisState& s) {
             // Four bytes make one 16-bit stereo frame, so this is 9000 frames against the 3000
             // painted.
             Load(s, Wave(2, 16, std::string(std::size_t{4} * 9000, '\x33')));
         },
         false},
        {"a read of a wave as long, then new coefficients",
         [](CAnalysisState& s) {
             // The same 3000 frames, so the length cannot tell the two waves apart.
             Load(s, Wave(2, 16, std::string(std::size_t{4} * 3000, '\x44')));
             SetStages(s, {kPass});
         },
         false},
        {"two reads",
         [](CAnalysisState& s) {
             Load(s, Wave(1, 8, std::string(700, '\x10')));
             Load(s, Wave(1, 16, std::string(std::size_t{2} * 100, '\x20')));
         },
         false},
        {"new input pairs, as the reader takes them",
         [](CAnalysisState& s) {
             // Replaces the input twice with no samples read, so the wave that the rest depends on
             // is gone either way.
             ASSERT_TRUE(s.AllocInput());
             ASSERT_TRUE(s.AllocInput());
         },
         false},
    };
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> noise(-32768, 32767);
    std::vector<int> frames;
    frames.reserve(std::size_t{2} * 3000);
    for (int i = 0; i < 2 * 3000; ++i) {
        frames.push_back(noise(rng));
    }
    std::string pcm;
    for (const int v : frames) {
        // Low byte first, as WAV stores samples: -2 becomes FE FF.
        pcm += static_cast<char>(v & 0xFF);
        pcm += static_cast<char>((v >> 8) & 0xFF);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnalysisState s;
        Load(s, Wave(2, 16, pcm));
        SetStages(s, {{0.3, 0.2, 0.1, -1.2, 0.5}, {1, -2, 1, -1.9, 0.95}, {2, 0, 0, 0, 0}});
        ASSERT_TRUE(s.FilterWaveForPicture(500));
        // With nothing owed, the changes below would prove nothing.
        ASSERT_FALSE(s.OutputComplete());
        // Taken before the change, since the reference reads the state as it stands when called.
        const ReferenceOutput want = FilterWaveReference(s);
        EXPECT_EQ(Bits(s.FilteredHead().data(), 500), Bits(want.left.data(), 500));

        c.meanwhile(s);
        EXPECT_EQ(s.HasCurrentOutput(), c.current);
        // With the paint's cascade and input, whatever changed since: a read completes the
        // output before its input goes.
        s.CompleteOutput();
        const CAnalysisState& look = s;
        ASSERT_EQ(look.m_pOutL.size(), want.left.size());
        EXPECT_EQ(Bits(look.m_pOutL.data(), want.left.size()),
                  Bits(want.left.data(), want.left.size()));
        EXPECT_EQ(Bits(look.m_pOutR.data(), want.right.size()),
                  Bits(want.right.data(), want.right.size()));
        EXPECT_TRUE(s.OutputComplete());
    }
}

TEST(CascadeFilter, FilteringWithoutAWaveIsMisuse) {
    CAnalysisState s;
    // Where assertions are compiled in, the call must die with this message, in a child process.
    // In a build with NDEBUG the statement simply runs, and the inner check wants false.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(s.FilterWave()), "needs the input arrays");
    // Without assertions, this shows that the refused call allocated no output.
    EXPECT_EQ(s.m_bOutAlloc, 0);
}

} // namespace
} // namespace kestrin
