#include "ViewPicture.h"
#include "AddressCap.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "CascadeReference.h"
#include "ChartTestSupport.h"
#include "CoefficientTable.h"
#include "ResponseChart.h"
#include "TestFiles.h"
#include "WaveBuilder.h"
#include "WaveChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Sanitizers.h"

namespace kestrin {
namespace {

using test::BuildWave;
using test::CAddressCap;
using test::Le16;
using test::WaveLayout;

constexpr double kSentinel = 12345.0;

// A 16-bit wave of the given frames; the second channel, when there is one, is the negated
// first.
std::string Wave16(int frames, int value, int channels = 1) {
    WaveLayout l;
    l.channels = static_cast<std::uint16_t>(channels);
    l.rate = 22050;
    for (int i = 0; i < frames; ++i) {
        l.data += Le16(static_cast<std::uint16_t>(value));
        if (channels == 2) {
            l.data += Le16(static_cast<std::uint16_t>(-value));
        }
    }
    return BuildWave(l);
}

void ReadWave(CAnalysisState& state, const std::string& bytes) {
    CMemoryByteSource source(bytes);
    const WaveReadResult r = state.ReadWave(source, "test.wav");
    ASSERT_TRUE(r.Ok()) << r.message;
}

void LoadCoefficients(CAnalysisState& state, const std::string& text) {
    CMemoryByteSource source(text);
    ASSERT_TRUE(state.LoadCoefficients(source, "coeff.txt").Ok());
    state.m_bCoeffLoaded = 1;
}

// What the view must draw for a state whose response and filtering are already current.
std::string ExpectedPicture(const CAnalysisState& state, int mode) {
    CRecordingSurface dc;
    if (mode == 0) {
        DrawResponse(dc, 100, 60, state.m_gainDb, state.m_phaseRad, state);
    } else if (mode == 1) {
        DrawCoefficients(dc, 60, 60, state);
    } else if (state.m_bWaveLoaded == 0) {
        dc.TextOut(50, 110, kReadWaveHint);
    } else {
        dc.TextOut(280, 70, "Input Wave");
        DrawWave(dc, 80, 160, state.m_pInL.span(), state);
        dc.TextOut(280, 320, "Output Wave");
        DrawWave(dc, 80, 410, state.m_pOutL.span(), state);
    }
    return dc.Dump();
}

struct Row {
    int coeffLoaded;
    int waveLoaded; // a wave is read before the paint
    int mode;
    const char* picture;
};

const Row kRows[] = {
    {0, 0, 0, "introduction"}, {0, 1, 2, "introduction"}, {0, 0, 1, "introduction"},
    {0, 1, 0, "introduction"}, {1, 0, 0, "response"},     {1, 0, 1, "table"},
    {1, 0, 2, "hint"},         {1, 0, 7, "hint"},         {1, 1, 0, "response"},
    {1, 1, 1, "table"},        {1, 1, 2, "waves"},        {1, 1, -1, "waves"},
};

TEST(ViewPicture, ThePictureFollowsTheFlagsAndTheDisplayMode) {
    const std::string wave = Wave16(600, 3000);
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.picture) + " for coeff " + std::to_string(row.coeffLoaded) +
                     ", wave " + std::to_string(row.waveLoaded) + ", mode " +
                     std::to_string(row.mode));
        CAnalysisState state;
        if (row.coeffLoaded) {
            LoadCoefficients(state, "0.5 0.5 0 0 0");
        }
        if (row.waveLoaded) {
            ReadWave(state, wave);
        }
        state.m_nDispMode = row.mode;
        state.m_gainDb[0] = kSentinel;

        CRecordingSurface dc;
        PaintAnalysisView(dc, state);

        if (row.coeffLoaded == 0) {
            const std::vector<RecordedText> intro = {
                {50, 50, "Kestrin.exe"},
                {50, 80, "IIRフィルタの係数を読み込んで描画します。"},
                {50, 110, "「IIRフィルタ」→「係数読み込み」を選択してください。"},
                {50, 140, kIntroLines[3]},
            };
            EXPECT_EQ(dc.Texts(), intro);
            EXPECT_EQ(dc.Calls().size(), 4u) << "texts only";
            EXPECT_EQ(state.m_gainDb[0], kSentinel) << "nothing is computed";
            EXPECT_EQ(state.m_bOutAlloc, 0) << "nothing is filtered";
            continue;
        }
        EXPECT_NE(state.m_gainDb[0], kSentinel) << "the response is computed in every mode";
        EXPECT_NEAR(state.m_gainDb[0], 0.0, 1e-5); // (1 + z^-1) / 2 at w = 0.001
        EXPECT_EQ(state.HasCurrentOutput(), row.waveLoaded == 1)
            << "a loaded wave is filtered in every mode";
        EXPECT_EQ(dc.Dump(), ExpectedPicture(state, row.mode));
    }
}

// A state that holds a cascade longer than its eight stages, as the window does.
class CLongCascadeState : public CAnalysisState {
public:
    explicit CLongCascadeState(std::vector<Biquad> sections) : m_sections(std::move(sections)) {}
    CascadeCoefficients Cascade() const override { return CascadeCoefficients::Of(m_sections); }

private:
    std::vector<Biquad> m_sections;
};

// Ten sections: the response chart and the table, which show eight, are one line and compute
// nothing; the wave is still filtered, through all ten, and the wave display draws it.
TEST(ViewPicture, ACascadeLongerThanEightIsOneLineInTheChartsOfEight) {
    std::vector<Biquad> ten(10, Biquad{0.5, 0.25, 0.0, -0.2, 0.0});
    const std::string wave = Wave16(600, 3000);
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        CLongCascadeState state(ten);
        LoadCoefficients(state, "0.5 0.25 0 -0.2 0");
        ReadWave(state, wave);
        state.m_nDispMode = mode;
        state.m_gainDb[0] = kSentinel;
        CRecordingSurface dc;
        PaintAnalysisView(dc, state);
        EXPECT_TRUE(state.HasCurrentOutput()) << "the writer takes this filtering's cascade";
        if (mode == 2) {
            EXPECT_EQ(dc.Dump(), ExpectedPicture(state, 2));
            // The first output samples: ten sections, each from rest at k = 2.
            CAnalysisState eight;
            LoadCoefficients(eight, "0.5 0.25 0 -0.2 0 0.5 0.25 0 -0.2 0 0.5 0.25 0 -0.2 0 "
                                    "0.5 0.25 0 -0.2 0 0.5 0.25 0 -0.2 0 0.5 0.25 0 -0.2 0 "
                                    "0.5 0.25 0 -0.2 0 0.5 0.25 0 -0.2 0");
            ReadWave(eight, wave);
            ASSERT_TRUE(eight.FilterWave());
            state.CompleteOutput();
            EXPECT_NE(state.m_pOutL[100], eight.m_pOutL[100]) << "ten are not eight";
            continue;
        }
        EXPECT_EQ(dc.Texts(), (std::vector<RecordedText>{{50, 50, LongCascadeLine(10)}}));
        EXPECT_EQ(dc.Calls().size(), 1u) << "the line only";
        EXPECT_EQ(state.m_gainDb[0], kSentinel) << "no response of eight computed";
    }
    EXPECT_EQ(LongCascadeLine(10).find("このフィルタは 10 段で"), 0u);
}

TEST(ViewPicture, TheHintIsTheOnlyTextWithoutAWave) {
    CAnalysisState state;
    LoadCoefficients(state, "1 0 0 0 0");
    state.m_nDispMode = 2;
    CRecordingSurface dc;
    PaintAnalysisView(dc, state);
    const std::vector<RecordedText> want = {
        {50, 110, "「Waveファイル」→「Waveみ込み」を選択してください。"}};
    EXPECT_EQ(dc.Texts(), want);
    EXPECT_EQ(dc.Calls().size(), 1u);
}

// The offset from the zero line of sample i of the chart whose zero line is y0.
int SampleY(const CRecordingSurface& dc, int y0, int i) {
    for (const RecordedLine& l : test::LinesIn(dc, Rgb(0, 0, 255), PS_SOLID)) {
        if (l.x1 == 80 + i && l.y1 >= y0 - 100 && l.y1 <= y0 + 100) {
            return l.y1 - y0;
        }
    }
    return 999;
}

TEST(ViewPicture, AStereoWaveShowsItsFirstChannelInBothCharts) {
    CAnalysisState state;
    LoadCoefficients(state, "1 0 0 0 0");
    ReadWave(state, Wave16(600, 5000, 2));
    state.m_nDispMode = 2;
    CRecordingSurface dc;
    PaintAnalysisView(dc, state);
    EXPECT_EQ(SampleY(dc, 160, 0), -50);
    EXPECT_EQ(SampleY(dc, 410, 2), -50) << "the output of the first channel, 5000";
    EXPECT_EQ(SampleY(dc, 410, 0), 0) << "the filter's first two outputs are 0";
}

TEST(ViewPicture, EachPaintFiltersWithTheCoefficientsOfTheMoment) {
    CAnalysisState state;
    LoadCoefficients(state, "1 0 0 0 0");
    ReadWave(state, Wave16(600, 8000));
    state.m_nDispMode = 2;
    {
        CRecordingSurface dc;
        PaintAnalysisView(dc, state);
        EXPECT_EQ(SampleY(dc, 410, 10), -80);
    }
    LoadCoefficients(state, "0.25 0 0 0 0");
    {
        CRecordingSurface dc;
        PaintAnalysisView(dc, state);
        EXPECT_EQ(SampleY(dc, 160, 10), -80) << "the input is as read";
        EXPECT_EQ(SampleY(dc, 410, 10), -20) << "the output follows the new coefficients";
    }
}

// What a paint filters, without timing it: the head its picture reads. The rest waits for
// CompleteOutput, which nothing in the program calls.
TEST(ViewPicture, APaintFiltersOnlyWhatItDraws) {
    struct Case {
        const char* name;
        int frames;
        int mode;
        int startPct;
        std::size_t head; // samples of the first channel filtered by the paint
        bool partial;     // the output holds only that head
    };
    const Case cases[] = {
        {"the wave display of a long wave: 500 samples", 100000, 2, 0, 500, true},
        {"another value also shows the waves", 100000, 5, 0, 500, true},
        {"the response display: none", 100000, 0, 0, 0, true},
        {"the coefficient table: none", 100000, 1, 0, 0, true},
        {"a wave no longer than the chart: all of it", 500, 2, 0, 500, false},
        {"a short wave in the response display: none either", 300, 0, 0, 0, true},
        {"a stretch further in: up to its end", 100000, 2, 10, 10500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnalysisState state;
        LoadCoefficients(state, "0.5 0.5 0 0 0 1 -1 0 0.5 0");
        ReadWave(state, Wave16(c.frames, 3000, 2));
        state.m_nDispMode = c.mode;
        state.m_nWaveStartPct = c.startPct;
        CRecordingSurface dc;
        PaintAnalysisView(dc, state);
        ASSERT_TRUE(state.HasCurrentOutput());
        EXPECT_EQ(state.FilteredHead().size(), c.head);
        EXPECT_EQ(!state.OutputComplete(), c.partial);
    }
}

// The write filters the input on its own road: it leaves the paint's head as it was, and its
// bytes are the reference's. Completing the output gives the reference's arrays; a paint
// then fills its head again, over anything written into it.
TEST(ViewPicture, TheWriteLeavesThePaintsHeadAndCompletingGivesTheWholeFiltering) {
    CAnalysisState state;
    LoadCoefficients(state, "0.5 0.5 0 0 0 1 -1 0 0.5 0");
    ReadWave(state, Wave16(50000, 3000, 2));
    state.m_nDispMode = 2;
    const auto paint = [&state] {
        CRecordingSurface dc;
        PaintAnalysisView(dc, state);
        return dc.Dump();
    };
    const std::string first = paint();
    ASSERT_FALSE(state.OutputComplete());

    CMemoryByteSink sink;
    ASSERT_TRUE(state.WriteWave(sink, "out.wav").Ok());
    EXPECT_FALSE(state.OutputComplete()) << "the writer reads the input, not the output";
    EXPECT_EQ(state.FilteredHead().size(), 500u);
    const ReferenceOutput ref = FilterWaveReference(state);
    ASSERT_EQ(sink.Bytes().size(), 44u + 50000u * 4u);
    for (std::size_t f = 0; f < 50000; f += 997) {
        const auto le16 = [&](std::size_t at) {
            return static_cast<std::int16_t>(
                static_cast<std::uint16_t>(static_cast<unsigned char>(sink.Bytes()[at])) |
                static_cast<std::uint16_t>(static_cast<unsigned char>(sink.Bytes()[at + 1])) << 8);
        };
        ASSERT_EQ(le16(44 + 4 * f), static_cast<std::int16_t>(ref.left[f])) << f;
        ASSERT_EQ(le16(46 + 4 * f), static_cast<std::int16_t>(ref.right[f])) << f;
    }

    EXPECT_EQ(paint(), first);
    state.CompleteOutput();
    EXPECT_TRUE(state.OutputComplete());
    EXPECT_EQ(state.FilteredHead().size(), 50000u);
    EXPECT_TRUE(std::equal(ref.left.begin(), ref.left.end(), state.m_pOutL.data()));
    EXPECT_TRUE(std::equal(ref.right.begin(), ref.right.end(), state.m_pOutR.data()));
    EXPECT_EQ(paint(), first);

    LoadCoefficients(state, "0.25 0 0 0 0");
    EXPECT_NE(paint(), first);
    EXPECT_FALSE(state.OutputComplete()) << "new coefficients: the head again";
    EXPECT_EQ(state.FilteredHead().size(), 500u);

    state.m_pOutL[10] = 1e9;
    paint();
    EXPECT_EQ(state.m_pOutL[10], 0.25 * 3000.0);
}

#ifndef KESTRIN_NO_ADDRESS_CAP

// A first wave is filtered; a second one fits in memory but its filtering does not. The
// output chart must not show the first wave's output as the second's.
int PaintWhenTheFilteringRunsOutOfMemory() {
    CAnalysisState state;
    LoadCoefficients(state, "1 0 0 0 0");
    state.m_nDispMode = 2;
    ReadWave(state, Wave16(600, 8000));
    {
        CRecordingSurface dc;
        PaintAnalysisView(dc, state);
        if (SampleY(dc, 410, 10) != -80) {
            return 2;
        }
    }
    ReadWave(state, Wave16(3 << 20, 4000)); // 48 MiB of input, 96 MiB of output and work
    CAddressCap::Set(24u << 20);
    CRecordingSurface dc;
    PaintAnalysisView(dc, state);
    bool ok = !state.HasCurrentOutput();
    ok &= SampleY(dc, 160, 10) == -40; // the new input is drawn
    for (int i = 0; i < 499; ++i) {
        ok &= SampleY(dc, 410, i) == 0; // and no output at all
    }
    return ok ? 0 : 1;
}

TEST(ViewPicture, AFilteringOutOfMemoryShowsNoStaleOutput) {
    EXPECT_EXIT(std::exit(PaintWhenTheFilteringRunsOutOfMemory()), ::testing::ExitedWithCode(0),
                "");
}

#else

TEST(ViewPicture, AFilteringOutOfMemoryShowsNoStaleOutput) {
    GTEST_SKIP() << "the sanitizer reserves address space that a cap would break";
}

#endif

} // namespace
} // namespace kestrin
