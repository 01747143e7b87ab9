// Every path of the cascade filter against the plain stage-by-stage reference, bit for bit
// (the signs of zeros included, NaN wherever the reference has NaN): each length from 0 to 40 and a
// few thousand, every stage count, mono and stereo, 8 and 16 bits, and cascades that overflow into
// infinities and NaN.

#include "CascadeKernel.h"
#include "AnalysisState.h"
#include "ByteSource.h"
#include "CascadePaths.h"
#include "CascadeReference.h"
#include "SampleBits.h"
#include "WaveBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Sanitizers.h"

namespace kestrin {
namespace {

using test::Bits;
using test::BuildWave;
using test::Le16;
using test::WaveLayout;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads a wave of random samples; full-scale samples come often, to reach the clip.
void LoadRandomWave(CAnalysisState& s, std::uint16_t channels, std::uint16_t bits,
                    std::size_t frames, std::mt19937_64& rng) {
    WaveLayout l;
    l.channels = channels;
    l.bits = bits;
    for (std::size_t i = 0; i < frames * channels; ++i) {
        const std::uint64_t r = rng();
        if (bits == 16) {
            const int v = r % 8 == 0 ? (r % 16 == 0 ? 32767 : -32768) : static_cast<int>(r >> 48);
            l.data += Le16(static_cast<std::uint16_t>(v));
        } else {
            l.data += static_cast<char>(r % 8 == 0 ? (r % 16 == 0 ? 0xFF : 0x00) : r >> 56);
        }
    }
    const std::string bytes = BuildWave(l);
    CMemoryByteSource src(bytes);
    ASSERT_TRUE(s.ReadWave(src, "random.wav").Ok());
    ASSERT_EQ(s.m_nSampleCount, static_cast<std::int32_t>(frames));
}

// Stable resonant sections (poles inside the unit circle) with gains that may push the
// output past full scale.
void SetResonantStages(CAnalysisState& s, int count, std::mt19937_64& rng) {
    ResetToPassThrough(s);
    std::uniform_real_distribution<double> radius(0.5, 0.999);
    std::uniform_real_distribution<double> angle(0.01, 3.1);
    std::uniform_real_distribution<double> gain(-2.0, 2.0);
    for (int i = 0; i < count; ++i) {
        const double r = radius(rng);
        s.m_a0[i] = gain(rng);
        s.m_a1[i] = gain(rng);
        s.m_a2[i] = gain(rng);
        s.m_b1[i] = -2.0 * r * std::cos(angle(rng));
        s.m_b2[i] = r * r;
    }
    s.m_nStages = count;
}

// Coefficients of any kind, now and then an extreme one: zeros of both signs, huge values,
// infinities, NaN and subnormals.
void SetWildStages(CAnalysisState& s, int count, std::mt19937_64& rng) {
    ResetToPassThrough(s);
    std::uniform_real_distribution<double> coeff(-2.5, 2.5);
    const double specials[] = {0.0, -0.0, 1.0, -1.0, 1e300, -1e300, kInf, -kInf, kNaN, 1e-310};
    double* fields[5] = {s.m_a0, s.m_a1, s.m_a2, s.m_b1, s.m_b2};
    for (int i = 0; i < count; ++i) {
        for (double* f : fields) {
            f[i] = rng() % 6 == 0 ? specials[rng() % std::size(specials)] : coeff(rng);
        }
    }
    s.m_nStages = count;
}

// FilterWave on the path, which it must take.
void ExpectSameAsReference(CAnalysisState& s, CascadePath path) {
    std::optional<CascadePath> taken;
    s.SetCascadeOptions({path, &taken});
    const bool filtered = s.FilterWave();
    s.SetCascadeOptions({});
    ASSERT_TRUE(filtered);
    ASSERT_EQ(taken, path);
    const ReferenceOutput ref = FilterWaveReference(s);
    const std::size_t n = static_cast<std::size_t>(s.m_nSampleCount) + kOutputMargin;
    ASSERT_EQ(s.m_pOutL.size(), n);
    ASSERT_EQ(s.m_pOutR.size(), n);
    EXPECT_EQ(Bits(s.m_pOutL.data(), n), Bits(ref.left.data(), n));
    EXPECT_EQ(Bits(s.m_pOutR.data(), n), Bits(ref.right.data(), n));
}

// The state's cascade as a job on its input arrays, results into left and right.
CascadeJob JobFor(const CAnalysisState& s, double* left, double* right, int channels) {
    CascadeJob job;
    job.in[0] = s.m_pInL.data();
    job.in[1] = s.m_pInR.data();
    job.out[0] = left;
    job.out[1] = right;
    job.n = static_cast<std::size_t>(s.m_nSampleCount);
    job.count = s.m_nStages;
    for (int i = 0; i < job.count; ++i) {
        job.stages[i] = {s.m_a0[i], s.m_a1[i], s.m_a2[i], s.m_b1[i], s.m_b2[i]};
    }
    job.limit = s.m_nBitsPerSample == 8 ? 127.0 : 32767.0;
    job.channels = channels;
    return job;
}

// Block sizes that split n frames: single frames, the short sizes that meet the first two
// frames and the wavefront's edges in every way, or any sizes, empty blocks among them.
std::vector<std::size_t> Split(std::size_t n, int kind, std::mt19937_64& rng) {
    std::vector<std::size_t> sizes;
    std::size_t done = 0;
    while (done < n) {
        std::size_t size = 1;
        if (kind == 1) {
            size = rng() % 4; // 0, 1, 2 or 3
        } else if (kind == 2) {
            size = rng() % 5 == 0 ? 0 : 1 + rng() % (rng() % 2 == 0 ? 40 : 2000);
        }
        size = std::min(size, n - done);
        sizes.push_back(size);
        done += size;
    }
    sizes.push_back(0);
    return sizes;
}

// What this machine lacks for the path, asked of the processor here and not of the kernel;
// empty when it has everything.
std::string MissingFor(CascadePath path) {
    std::string missing;
#if defined(__x86_64__)
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool avx512 = __builtin_cpu_supports("avx512f") != 0 &&
                        __builtin_cpu_supports("avx512dq") != 0 &&
                        __builtin_cpu_supports("avx512vl") != 0;
#else
    const bool avx2 = false;
    const bool avx512 = false;
#endif
    const bool twoCores = std::thread::hardware_concurrency() >= 2;
    const bool wantsAvx2 = path != CascadePath::Scalar;
    const bool wantsAvx512 = path == CascadePath::Avx512 || path == CascadePath::Avx512TwoThreads;
    const bool wantsTwo =
        path == CascadePath::Avx2TwoThreads || path == CascadePath::Avx512TwoThreads;
    if (wantsAvx2 && !avx2) {
        missing += " AVX2";
    }
    if (wantsAvx512 && !avx512) {
        missing += " AVX-512 F/DQ/VL";
    }
    if (wantsTwo && !twoCores) {
        missing += " a second core";
    }
    return missing;
}

class CascadePathTest : public ::testing::TestWithParam<CascadePath> {
protected:
    void SetUp() override {
        const std::string missing = MissingFor(GetParam());
        ASSERT_EQ(CascadePathSupported(GetParam()), missing.empty());
        if (!missing.empty()) {
            GTEST_SKIP() << "this machine (or build) lacks" << missing << " for the path";
        }
        ASSERT_EQ(SelectedCascadePath({GetParam()}), GetParam());
    }
};

TEST_P(CascadePathTest, MatchesTheReferenceOnEveryShortLength) {
    std::mt19937_64 rng(7001);
    for (const std::uint16_t channels : {1, 2}) {
        for (const std::uint16_t bits : {8, 16}) {
            for (int count = 0; count <= kStageCount; ++count) {
                for (std::size_t frames = 0; frames <= 40; ++frames) {
                    SCOPED_TRACE(::testing::Message()
                                 << channels << " channels, " << bits << " bits, " << count
                                 << " stages, " << frames << " frames");
                    CAnalysisState s;
                    LoadRandomWave(s, channels, bits, frames, rng);
                    SetResonantStages(s, count, rng);
                    ExpectSameAsReference(s, GetParam());
                }
            }
        }
    }
}

TEST_P(CascadePathTest, MatchesTheReferenceOnLongWaves) {
    std::mt19937_64 rng(7002);
    for (const std::uint16_t channels : {1, 2}) {
        for (const std::size_t frames : {2000u, 4099u, 6007u}) {
            for (int count = 1; count <= kStageCount; ++count) {
                SCOPED_TRACE(::testing::Message() << channels << " channels, " << count
                                                  << " stages, " << frames << " frames");
                CAnalysisState s;
                LoadRandomWave(s, channels, 16, frames, rng);
                SetResonantStages(s, count, rng);
                ExpectSameAsReference(s, GetParam());
            }
        }
    }
}

// Waves long enough for the two-thread paths to start their second thread (and on the
// other paths, just long ones), whole and in blocks on either side of that length: the
// channels apart, and a mono wave's stages in two halves, odd counts and lengths that are
// no multiple of any block size included.
TEST_P(CascadePathTest, MatchesTheReferenceOnWavesLongEnoughForTwoThreads) {
    std::mt19937_64 rng(7009);
    const std::size_t least = CascadeTwoThreadFrames();
    for (const int channels : {1, 2}) {
        for (const int count : {1, 2, 3, 5, 8}) {
            const std::size_t frames = least + 5 + (count % 2 == 0 ? 0 : 8191 + rng() % 9000);
            for (const bool blocks : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << channels << " channels, " << count << " stages, " << frames
                             << " frames" << (blocks ? ", in blocks" : ""));
                CAnalysisState s;
                LoadRandomWave(s, static_cast<std::uint16_t>(channels), 16, frames, rng);
                if (count == 5) {
                    SetWildStages(s, count, rng);
                } else {
                    SetResonantStages(s, count, rng);
                }
                if (!blocks) {
                    ExpectSameAsReference(s, GetParam());
                    if (channels == 1) {
                        // A second channel that is not quite silent after all.
                        s.m_pInR[frames - 1] = -0.0;
                        ExpectSameAsReference(s, GetParam());
                    }
                    continue;
                }
                const ReferenceOutput ref = FilterWaveReference(s);
                std::vector<double> left(frames, 99.0);
                std::vector<double> right(frames, 99.0);
                CascadeJob job = JobFor(s, left.data(), right.data(), channels);
                CascadeState state;
                // A short block first, then one past the length for two threads, then the rest.
                const std::size_t sizes[] = {3, least + 1, frames - least - 4};
                for (const std::size_t size : sizes) {
                    CascadeJob block = job;
                    block.n = size;
                    RunCascadeBlock(GetParam(), block, state);
                    for (int c = 0; c < 2; ++c) {
                        job.in[c] += size;
                        job.out[c] += size;
                    }
                }
                EXPECT_EQ(state.frames, frames);
                EXPECT_EQ(Bits(left.data(), frames), Bits(ref.left.data(), frames));
                if (channels == 2) {
                    EXPECT_EQ(Bits(right.data(), frames), Bits(ref.right.data(), frames));
                } else {
                    EXPECT_EQ(right, std::vector<double>(frames, 99.0));
                }
            }
        }
    }
}

// Overflow into infinities and NaN, NaN and infinite coefficients, zeros of both signs.
TEST_P(CascadePathTest, MatchesTheReferenceOnWildCascades) {
    std::mt19937_64 rng(7003);
    for (int round = 0; round < 400; ++round) {
        const std::uint16_t channels = round % 2 == 0 ? 2 : 1;
        const std::uint16_t bits = round % 3 == 0 ? 8 : 16;
        const std::size_t frames = round % 4 == 0 ? 3000 : rng() % 60;
        const int count = round % (kStageCount + 1);
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << channels << " channels, "
                                          << count << " stages, " << frames << " frames");
        CAnalysisState s;
        LoadRandomWave(s, channels, bits, frames, rng);
        SetWildStages(s, count, rng);
        ExpectSameAsReference(s, GetParam());
    }
}

TEST_P(CascadePathTest, MatchesTheReferenceOnTheEdgeCases) {
    struct Case {
        const char* name;
        int count;
        double a0;      // of every stage; the others are 0 but for b1
        double b1;      // of every stage
        double special; // put at input sample 5 of the first channel, unless 0
    };
    const Case cases[] = {
        {"no stage", 0, 1.0, 0.0, 0.0},
        {"pass-through", 1, 1.0, 0.0, 0.0},
        {"gain overflowing into infinity, then NaN", 3, 1e200, 0.0, 0.0},
        {"an unstable pole growing to infinity", 2, 1.0, -2.0, 0.0},
        {"a NaN input sample", 4, 0.5, -0.5, kNaN},
        {"an infinite input sample", 8, 0.5, 0.25, kInf},
        {"a negative zero input sample", 8, -1.0, 0.0, -0.0},
    };
    for (const Case& c : cases) {
        for (const std::size_t frames : {0u, 1u, 2u, 3u, 9u, 33u, 1500u}) {
            for (const int channels : {1, 2}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", " << frames << " frames, " << channels << " channels");
                CAnalysisState s;
                std::mt19937_64 rng(frames);
                LoadRandomWave(s, static_cast<std::uint16_t>(channels), 16, frames, rng);
                ResetToPassThrough(s);
                for (int i = 0; i < c.count; ++i) {
                    s.m_a0[i] = c.a0;
                    s.m_b1[i] = c.b1;
                }
                s.m_nStages = c.count;
                if (c.special != 0.0 || std::signbit(c.special)) {
                    if (frames > 5) {
                        s.m_pInL[5] = c.special;
                    }
                }
                ExpectSameAsReference(s, GetParam());
            }
        }
    }
}

// The second channel of a mono wave is all +0.0 and takes a shortcut; one that is not all
// +0.0 (a -0.0, a value written in later) must not.
TEST_P(CascadePathTest, ASecondChannelOfZerosGivesTheSameBits) {
    std::mt19937_64 rng(7004);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        CAnalysisState s;
        LoadRandomWave(s, 1, 16, round % 3 == 0 ? 2500 : 40, rng);
        if (round % 2 == 0) {
            SetWildStages(s, 1 + round % kStageCount, rng);
        } else {
            SetResonantStages(s, 1 + round % kStageCount, rng);
        }
        ExpectSameAsReference(s, GetParam());
        if (round % 3 == 1) {
            s.m_pInR[s.m_pInR.size() - 1] = -0.0;
        } else if (round % 3 == 2) {
            s.m_pInR[s.m_pInR.size() / 2] = 1.0;
        }
        ExpectSameAsReference(s, GetParam());
    }
}

// Each path run alone, through the kernel's own interface, on one channel or two.
TEST_P(CascadePathTest, RunsOneChannelOrTwo) {
    std::mt19937_64 rng(7005);
    CAnalysisState s;
    LoadRandomWave(s, 2, 16, 777, rng);
    SetResonantStages(s, 5, rng);
    const ReferenceOutput ref = FilterWaveReference(s);
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<double> left(777, 99.0);
        std::vector<double> right(777, 99.0);
        CascadeJob job;
        job.in[0] = s.m_pInL.data();
        job.in[1] = s.m_pInR.data();
        job.out[0] = left.data();
        job.out[1] = right.data();
        job.n = 777;
        job.count = s.m_nStages;
        for (int i = 0; i < job.count; ++i) {
            job.stages[i] = {s.m_a0[i], s.m_a1[i], s.m_a2[i], s.m_b1[i], s.m_b2[i]};
        }
        job.limit = 32767.0;
        job.channels = channels;
        RunCascade(GetParam(), job);
        EXPECT_EQ(Bits(left.data(), 777), Bits(ref.left.data(), 777));
        if (channels == 2) {
            EXPECT_EQ(Bits(right.data(), 777), Bits(ref.right.data(), 777));
        } else {
            EXPECT_EQ(right, std::vector<double>(777, 99.0)) << "the second channel is left alone";
        }
    }
}

// The same wave filtered in blocks with the state carried across, on one channel or two,
// through RunCascadeBlock and FilterBlock alike.
TEST_P(CascadePathTest, MatchesTheReferenceInBlocksOfAnySize) {
    std::mt19937_64 rng(7007);
    for (const int channels : {1, 2}) {
        for (int count = 0; count <= kStageCount; ++count) {
            for (const std::size_t frames : {0u, 1u, 2u, 3u, 4u, 7u, 19u, 40u, 1000u, 4001u}) {
                for (int kind = 0; kind < 3; ++kind) {
                    if (kind == 0 && frames > 1000) {
                        continue;
                    }
                    SCOPED_TRACE(::testing::Message()
                                 << channels << " channels, " << count << " stages, " << frames
                                 << " frames, split " << kind);
                    CAnalysisState s;
                    LoadRandomWave(s, static_cast<std::uint16_t>(channels), 16, frames, rng);
                    if (rng() % 3 == 0) {
                        SetWildStages(s, count, rng);
                    } else {
                        SetResonantStages(s, count, rng);
                    }
                    const ReferenceOutput ref = FilterWaveReference(s);
                    std::vector<double> left(frames, 99.0);
                    std::vector<double> right(frames, 99.0);
                    const CascadeJob whole = JobFor(s, left.data(), right.data(), channels);
                    CascadeState state;
                    std::size_t done = 0;
                    const bool viaSelected = rng() % 2 == 0;
                    std::optional<CascadePath> taken;
                    for (const std::size_t size : Split(frames, kind, rng)) {
                        CascadeJob block = whole;
                        block.n = size;
                        for (int c = 0; c < 2; ++c) {
                            block.in[c] += done;
                            block.out[c] += done;
                        }
                        if (viaSelected) {
                            FilterBlock(block, state, {GetParam(), &taken});
                            ASSERT_EQ(taken, GetParam());
                        } else {
                            RunCascadeBlock(GetParam(), block, state);
                        }
                        done += size;
                        ASSERT_EQ(state.frames, done);
                    }
                    EXPECT_EQ(Bits(left.data(), frames), Bits(ref.left.data(), frames));
                    if (channels == 2) {
                        EXPECT_EQ(Bits(right.data(), frames), Bits(ref.right.data(), frames));
                    } else {
                        EXPECT_EQ(right, std::vector<double>(frames, 99.0));
                    }
                }
            }
        }
    }
}

// Longer cascades and more channels than the window's, through the block API: the loops take
// eight sections and two channels at a time, so 9, 17 and 64 sections meet the groups' seams
// and 3 to 8 channels the pairs' (an odd one alone), in blocks of any size and in place.
TEST_P(CascadePathTest, RunsUpTo64SectionsAnd8ChannelsInBlocks) {
    std::mt19937_64 rng(7013);
    std::uniform_real_distribution<double> radius(0.5, 0.99);
    std::uniform_real_distribution<double> angle(0.01, 3.1);
    std::uniform_real_distribution<double> gain(-1.2, 1.2);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    const double specials[] = {0.0, -0.0, 1e300, kInf, kNaN, 1e-310};
    for (const int count : {9, 17, 64}) {
        for (const int channels : {3, 4, 5, 8}) {
            for (const std::size_t frames : {2u, 3u, 41u, 1500u}) {
                const int kind = static_cast<int>(rng() % 3);
                const bool inPlace = rng() % 3 == 0;
                SCOPED_TRACE(::testing::Message()
                             << count << " sections, " << channels << " channels, " << frames
                             << " frames, split " << kind << (inPlace ? ", in place" : ""));
                std::vector<Biquad> sections;
                for (int i = 0; i < count; ++i) {
                    const double r = radius(rng);
                    Biquad q{gain(rng), gain(rng), gain(rng), -2.0 * r * std::cos(angle(rng)),
                             r * r};
                    if (rng() % 40 == 0) {
                        q.a1 = specials[rng() % std::size(specials)];
                    }
                    sections.push_back(q);
                }
                std::vector<std::vector<double>> in(static_cast<std::size_t>(channels));
                for (std::vector<double>& channel : in) {
                    const bool silent = rng() % 4 == 0; // as a mono wave's second channel
                    for (std::size_t k = 0; k < frames; ++k) {
                        channel.push_back(silent ? 0.0 : sample(rng));
                    }
                }
                const double limit = rng() % 2 == 0 ? 32767.0 : 127.0;
                const std::vector<std::vector<double>> ref = FilterReference(sections, in, limit);

                std::vector<std::vector<double>> out =
                    inPlace ? in
                            : std::vector<std::vector<double>>(in.size(),
                                                               std::vector<double>(frames, 99.0));
                CascadeJob whole = CascadeJob{};
                static_cast<CascadeCoefficients&>(whole) = CascadeCoefficients::Of(sections);
                whole.limit = limit;
                whole.channels = channels;
                for (int c = 0; c < channels; ++c) {
                    whole.in[c] = inPlace ? out[c].data() : in[c].data();
                    whole.out[c] = out[c].data();
                }
                CascadeState state;
                std::size_t done = 0;
                for (const std::size_t size : Split(frames, kind, rng)) {
                    CascadeJob block = whole;
                    block.n = size;
                    for (int c = 0; c < channels; ++c) {
                        block.in[c] += done;
                        block.out[c] += done;
                    }
                    RunCascadeBlock(GetParam(), block, state);
                    done += size;
                    ASSERT_EQ(state.frames, done);
                }
                for (int c = 0; c < channels; ++c) {
                    EXPECT_EQ(Bits(out[c].data(), frames), Bits(ref[c].data(), frames))
                        << "channel " << c;
                }
            }
        }
    }
}

// The results may overwrite the input they come from, whole or in blocks.
TEST_P(CascadePathTest, FiltersInPlace) {
    std::mt19937_64 rng(7008);
    for (int round = 0; round < 40; ++round) {
        const int channels = 1 + round % 2;
        const int count = round % (kStageCount + 1);
        const std::size_t frames = round % 4 == 0 ? 3000 : rng() % 50;
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << channels << " channels, "
                                          << count << " stages, " << frames << " frames");
        CAnalysisState s;
        LoadRandomWave(s, 2, 16, frames, rng);
        SetResonantStages(s, count, rng);
        const ReferenceOutput ref = FilterWaveReference(s);
        std::vector<double> left(s.m_pInL.data(), s.m_pInL.data() + frames);
        std::vector<double> right(s.m_pInR.data(), s.m_pInR.data() + frames);
        CascadeJob job = JobFor(s, left.data(), right.data(), channels);
        job.in[0] = left.data();
        job.in[1] = right.data();
        if (round % 3 == 0) {
            RunCascade(GetParam(), job);
        } else {
            CascadeState state;
            for (const std::size_t size : Split(frames, 2, rng)) {
                CascadeJob block = job;
                block.n = size;
                RunCascadeBlock(GetParam(), block, state);
                for (int c = 0; c < 2; ++c) {
                    job.in[c] += size;
                    job.out[c] += size;
                }
            }
        }
        EXPECT_EQ(Bits(left.data(), frames), Bits(ref.left.data(), frames));
        if (channels == 2) {
            EXPECT_EQ(Bits(right.data(), frames), Bits(ref.right.data(), frames));
        }
    }
}

std::string PathName(CascadePath path) {
    switch (path) {
    case CascadePath::Scalar:
        return "Scalar";
    case CascadePath::Avx2:
        return "Avx2";
    case CascadePath::Avx2TwoThreads:
        return "Avx2TwoThreads";
    case CascadePath::Avx512:
        return "Avx512";
    case CascadePath::Avx512TwoThreads:
        return "Avx512TwoThreads";
    }
    return "unknown";
}

INSTANTIATE_TEST_SUITE_P(Paths, CascadePathTest,
                         ::testing::Values(CascadePath::Scalar, CascadePath::Avx2,
                                           CascadePath::Avx2TwoThreads, CascadePath::Avx512,
                                           CascadePath::Avx512TwoThreads),
                         [](const ::testing::TestParamInfo<CascadePath>& info) {
                             return PathName(info.param);
                         });

TEST(CascadeKernel, TheAutomaticChoiceIsTheFastestSupportedPath) {
    CascadePath expected = CascadePath::Scalar;
    for (const CascadePath path : {CascadePath::Avx512TwoThreads, CascadePath::Avx512,
                                   CascadePath::Avx2TwoThreads, CascadePath::Avx2}) {
        if (MissingFor(path).empty()) {
            expected = path;
            break;
        }
    }
    EXPECT_EQ(SelectedCascadePath(), expected);
}

// Zero input through typical cascades repeats within a few samples.
TEST(CascadeKernel, ZeroInputTurnsPeriodicAndMatchesTheReference) {
    std::mt19937_64 rng(7006);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        CAnalysisState s;
        s.m_nSampleCount = 1200;
        ASSERT_TRUE(s.AllocInput());
        SetWildStages(s, 1 + round % kStageCount, rng);
        CascadeJob job;
        job.n = 1200;
        job.count = s.m_nStages;
        for (int i = 0; i < job.count; ++i) {
            job.stages[i] = {s.m_a0[i], s.m_a1[i], s.m_a2[i], s.m_b1[i], s.m_b2[i]};
        }
        job.limit = 127.0;
        s.m_nBitsPerSample = 8;
        std::vector<double> out(1200, 99.0);
        ASSERT_TRUE(FilterZeroInput(job, out.data()));
        const ReferenceOutput ref = FilterWaveReference(s);
        EXPECT_EQ(Bits(out.data(), 1200), Bits(ref.left.data(), 1200));
    }
}

#ifndef KESTRIN_NO_ADDRESS_CAP

// ----- no second thread to be had -----

void CapAddressSpace(std::optional<std::uint64_t> headroom) {
    rlim_t limit = RLIM_INFINITY;
    if (headroom) {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        limit = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + *headroom;
    }
    const rlimit l{limit, RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &l) != 0) {
        std::perror("setrlimit");
        std::exit(3);
    }
}

// Every block the allocator can still give, the largest first, kept in a list threaded
// through the blocks themselves (a container would need memory of its own). With the address
// space capped at what is mapped, nothing more can be allocated until Release.
class CHoard {
public:
    void TakeEverything() {
        for (bool took = true; took;) {
            took = false;
            for (std::size_t size = std::size_t{1} << 24; size >= 2048; size /= 2) {
                took |= Take(size);
            }
            // Each size class of the small bins and the per-thread cache, from the top.
            for (std::size_t size = 24 + 16 * 63; size >= 24; size -= 16) {
                took |= Take(size);
            }
        }
    }
    void Release() {
        while (m_head != nullptr) {
            void* next = *static_cast<void**>(m_head);
            std::free(m_head);
            m_head = next;
        }
    }

private:
    bool Take(std::size_t size) {
        bool took = false;
        for (void* p = std::malloc(size); p != nullptr; p = std::malloc(size)) {
            *static_cast<void**>(p) = m_head;
            m_head = p;
            took = true;
        }
        return took;
    }
    void* m_head = nullptr;
};

// One long run that a two-thread path gives a second thread: the channels apart, or one
// channel's stages as a pipeline; `path` empty: FilterCascade on the automatic path, which
// filters both channels (a mono wave's second one all zeros) as FilterWave does.
struct ThreadlessCase {
    std::optional<CascadePath> path;
    int channels; // of the wave
    int count;
    std::unique_ptr<CAnalysisState> wave;
    ReferenceOutput ref;
    std::vector<double> left;
    std::vector<double> right;
};

void RunCase(ThreadlessCase& c) {
    const int channels = c.path ? c.channels : 2;
    CascadeJob job = JobFor(*c.wave, c.left.data(), c.right.data(), channels);
    if (c.path) {
        RunCascade(*c.path, job);
    } else {
        FilterCascade(job);
    }
}

bool SameAsReference(const ThreadlessCase& c, const char* how) {
    const std::size_t n = c.left.size();
    bool same = Bits(c.left.data(), n) == Bits(c.ref.left.data(), n);
    if (c.channels == 2 || !c.path) {
        same &= Bits(c.right.data(), n) == Bits(c.ref.right.data(), n);
    }
    if (!same) {
        std::fprintf(stderr, "%s: path %d, %d channels, %d stages: not the reference's bits\n", how,
                     c.path ? static_cast<int>(*c.path) : -1, c.channels, c.count);
    }
    return same;
}

// Neither callable ran, and no thread was started.
bool RefusedBeside(const char* how) {
    int ran = 0;
    const bool started = detail::RunBeside([&] { ran += 1; }, [&] { ran += 2; });
    if (started || ran != 0) {
        std::fprintf(stderr, "%s: the second thread started anyway (ran %d)\n", how, ran);
        return false;
    }
    return true;
}

int TwoThreadPathsWithoutASecondThread() {
    std::mt19937_64 rng(7011);
    const std::size_t frames = CascadeTwoThreadFrames() + 1237;
    std::vector<ThreadlessCase> cases;
    const auto add = [&](std::optional<CascadePath> path, int channels, int count) {
        if (path && !CascadePathSupported(*path)) {
            return;
        }
        ThreadlessCase c{path, channels, count, std::make_unique<CAnalysisState>(), {}, {}, {}};
        LoadRandomWave(*c.wave, static_cast<std::uint16_t>(channels), 16, frames, rng);
        SetResonantStages(*c.wave, count, rng);
        c.ref = FilterWaveReference(*c.wave);
        cases.push_back(std::move(c));
    };
    add(std::nullopt, 2, 8);
    add(std::nullopt, 1, 6); // a mono wave: the second thread would look for its silence
    add(CascadePath::Avx512TwoThreads, 2, 5);
    add(CascadePath::Avx2TwoThreads, 2, 3);
    add(CascadePath::Avx2TwoThreads, 1, 7);
    for (const ThreadlessCase& c : cases) {
        if (c.wave->m_nSampleCount != static_cast<std::int32_t>(frames)) {
            std::fprintf(stderr, "the wave was not read\n");
            return 1;
        }
    }

    bool ok = true;
    // No room for a thread's stack (no thread has run in this process, so none is cached).
    // Then no memory at all beyond what the filtering itself holds.
    for (const bool heapToo : {false, true}) {
        const char* how = heapToo ? "no memory left" : "no room for a stack";
        for (ThreadlessCase& c : cases) {
            c.left.assign(frames, 99.0);
            c.right.assign(frames, 99.0);
        }
        CHoard hoard;
        CapAddressSpace(heapToo ? 0 : std::uint64_t{1} << 20);
        if (heapToo) {
            hoard.TakeEverything();
        }
        const bool refused = RefusedBeside(how);
        for (ThreadlessCase& c : cases) {
            RunCase(c);
        }
        hoard.Release();
        CapAddressSpace(std::nullopt);
        ok &= refused;
        for (const ThreadlessCase& c : cases) {
            ok &= SameAsReference(c, how);
        }
    }

    // Uncapped, the same calls do start their thread.
    int ran = 0;
    ok &= detail::RunBeside([&] { ran += 1; }, [&] { ran += 2; }) && ran == 3;
    return ok ? 0 : 1;
}

// The cascade's second thread cannot be started under a capped address space; every
// two-thread path then filters on the calling thread alone, to the same bits.
TEST(CascadeKernel, WithoutASecondThreadEveryPathGivesTheSameBits) {
    // A fresh process: none of the other tests' threads has left a stack to reuse.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(TwoThreadPathsWithoutASecondThread()), ::testing::ExitedWithCode(0), "");
}

#else

TEST(CascadeKernel, WithoutASecondThreadEveryPathGivesTheSameBits) {
    GTEST_SKIP() << "the sanitizer reserves address space that a cap would break";
}

#endif

} // namespace
} // namespace kestrin
