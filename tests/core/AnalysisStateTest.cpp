/*
 * Pins a newly built CAnalysisState to exact values, so that a changed type, array size or default
 * breaks the build or a test. The static asserts settle field widths and array sizes at compile
 * time. The tests read a const state on which nothing was loaded or filtered, so what they see
 * comes from construction alone.
 */
#include "AnalysisState.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace kestrin {
namespace {

// The header fields mirror a WAV header at its widths.
static_assert(std::is_same_v<decltype(CAnalysisState::m_nChannels), std::int16_t>);
static_assert(std::is_same_v<decltype(CAnalysisState::m_nSamplesPerSec), std::int32_t>);
static_assert(std::is_same_v<decltype(CAnalysisState::m_nBitsPerSample), std::int16_t>);
static_assert(std::is_same_v<decltype(CAnalysisState::m_nDataSize), std::int32_t>);
static_assert(std::is_same_v<decltype(CAnalysisState::m_nBlockAlign), std::int16_t>);
static_assert(std::is_same_v<decltype(CAnalysisState::m_nBytesPerSample), std::int16_t>);
static_assert(std::is_same_v<decltype(CAnalysisState::m_nAvgBytesPerSec), std::int32_t>);
static_assert(std::is_same_v<decltype(CAnalysisState::m_nSampleCount), std::int32_t>);
// The doubles must lie in the state itself: a pointer member would have only a pointer's size.
static_assert(sizeof(CAnalysisState::m_gainDb) == kResponseCapacity * sizeof(double));
static_assert(sizeof(CAnalysisState::m_a0) == kStageCount * sizeof(double));

TEST(AnalysisState, NewStateHoldsTheDefaults) {
    const CAnalysisState s;
    EXPECT_EQ(s.m_fs, 22050.0);
    EXPECT_EQ(s.m_fMax, 11025.0);
    EXPECT_EQ(s.m_nStages, 2);
    // Compared exactly, so a more precise pi would fail here.
    EXPECT_EQ(s.m_pi, 3.14159);
    EXPECT_EQ(s.m_gainRange, 100.0);
    EXPECT_EQ(s.m_gainOffset, 0.0);
    EXPECT_EQ(s.m_coeffRange, 1.0);
    EXPECT_EQ(s.m_nDispMode, 0);
    EXPECT_EQ(s.m_bCoeffLoaded, 0);
    EXPECT_EQ(s.m_bWaveLoaded, 0);
    EXPECT_EQ(s.m_bInAlloc, 0);
    EXPECT_EQ(s.m_bOutAlloc, 0);
    EXPECT_EQ(s.m_strCoeffFile, "coeff0.txt");

    // These defaults agree with each other: 1 channel of 1 byte gives blocks of 1 byte, 22050 of
    // them a second make 22050 bytes, and 22050 data bytes hold 22050 samples.
    EXPECT_EQ(s.m_nChannels, 1);
    EXPECT_EQ(s.m_nSamplesPerSec, 22050);
    EXPECT_EQ(s.m_nBitsPerSample, 8);
    EXPECT_EQ(s.m_nDataSize, 22050);
    EXPECT_EQ(s.m_nBlockAlign, 1);
    EXPECT_EQ(s.m_nBytesPerSample, 1);
    EXPECT_EQ(s.m_nAvgBytesPerSec, 22050);
    EXPECT_EQ(s.m_nSampleCount, 22050);

    EXPECT_EQ(s.m_nWavePoints, 500);
    EXPECT_EQ(s.m_nWaveStep, 1);
    EXPECT_EQ(s.m_nWaveStartPct, 0);
    EXPECT_EQ(s.m_nWaveAmp, 10000);

    // The sample count is already 22050 while no array exists, so the count alone does not show
    // that there are samples to read.
    EXPECT_FALSE(s.m_pInL.Allocated());
    EXPECT_FALSE(s.m_pInR.Allocated());
    EXPECT_FALSE(s.m_pOutL.Allocated());
    EXPECT_FALSE(s.m_pOutR.Allocated());
}

// Before any coefficient file is read the cascade is eight pass-through stages: the
// program's own neutral value, which a first load of an unreadable path then shows.
TEST(AnalysisState, CoefficientsStartAsPassThrough) {
    const CAnalysisState s;
    for (int i = 0; i < kStageCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.m_a0[i], 1.0);
        EXPECT_EQ(s.m_a1[i], 0.0);
        EXPECT_EQ(s.m_a2[i], 0.0);
        EXPECT_EQ(s.m_b1[i], 0.0);
        EXPECT_EQ(s.m_b2[i], 0.0);
    }
}

} // namespace
} // namespace kestrin
