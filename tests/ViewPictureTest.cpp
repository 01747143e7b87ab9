/*
 * Paints analysis states onto a CRecordingSurface and checks the recorded calls, so no window is
 * needed. The flags and the display mode choose between the introduction, the response, the
 * coefficient table, the waves and a hint to read one. ExpectedPicture redraws the expected view
 * with the drawing functions themselves, while SampleY picks single samples out of the charts.
 * PaintAnalysisView also computes the response and filters the wave, so the tests check what a
 * paint leaves in the state as well. The last test limits the process's memory to make the
 * filtering fail.
 */
#include "ViewPicture.h"
#include "ByteSource.h"
#include "ChartTestSupport.h"
#include "CoefficientTable.h"
#include "ResponseChart.h"
#include "TestFiles.h"
#include "WaveBuilder.h"
#include "WaveChart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "Sanitizers.h"

namespace kestrin {
namespace {

using test::BuildWave;
using test::Le16;
using test::WaveLayout;

// Put into m_gainDb[0] before a paint; if it is still there afterwards, the response was not
// computed.
constexpr double kSentinel = 12345.0;

// A 16-bit wave of the given frames; the second channel, when there is one, is the negated
// first.
std::string Wave16(int frames, int value, int channels = 1) {
    WaveLayout l;
    l.channels = static_cast<std::uint16_t>(channels);
    l.rate = 22050;
    for (int i = 0; i < frames; ++i) {
        // The cast keeps the two's complement bits of a negative value, so the second channel's
        // -5000 is stored as 60536 and reads back as -5000.
        l.data += Le16(static_cast<std::uint16_t>(value));
        if (channels == 2) {
            l.data += Le16(static_cast<std::uint16_t>(-value));
        }
    }
    return BuildWave(l);
}

// An ASSERT in a helper leaves the helper alone, so the calling test goes on after a failed read.
// The same holds for LoadCoefficients below.
void ReadWave(CAnalysisState& state, const std::string& bytes) {
    CMemoryByteSource source(bytes);
    const WaveReadResult r = state.ReadWave(source, "test.wav");
    ASSERT_TRUE(r.Ok()) << r.message;
}

void LoadCoefficients(CAnalysisState& state, const std::string& text) {
    CMemoryByteSource source(text);
    ASSERT_TRUE(state.LoadCoefficients(source, "coeff.txt").Ok());
    // The view shows the introduction while this flag is 0, so the helper sets it along with the
    // numbers.
    state.m_bCoeffLoaded = 1;
}

// What the view must draw for a state whose response and filtering are already current.
std::string ExpectedPicture(const CAnalysisState& state, int mode) {
    CRecordingSurface dc;
    // Modes 0 and 1 are the only special ones. Any other value falls through to the waves or the
    // hint, which is why the table below also has rows with 7 and -1.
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

// The picture's name goes into the failure trace only; what is checked follows from the first
// three fields.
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
            // Spelled out in place, so a changed text or position fails here even though the other
            // pictures are compared through shared drawing code.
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
            // Without coefficients there is no response or filtering to compare, so the row ends
            // here, even when a wave was read.
            continue;
        }
        EXPECT_NE(state.m_gainDb[0], kSentinel) << "the response is computed in every mode";
        EXPECT_NEAR(state.m_gainDb[0], 0.0, 1e-5); // (1 + z^-1) / 2 at w = 0.001
        EXPECT_EQ(state.HasCurrentOutput(), row.waveLoaded == 1)
            << "a loaded wave is filtered in every mode";
        // Has to come after the paint, since ExpectedPicture draws from the gain, phase and output
        // that the paint has just filled in.
        EXPECT_EQ(dc.Dump(), ExpectedPicture(state, row.mode));
    }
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
        // Sample i starts at x = 80 + i. Both charts use the same columns and pen, so the line is
        // told apart by height: 60 to 260 belongs to the input around 160, and 310 to 510 to the
        // output around 410.
        if (l.x1 == 80 + i && l.y1 >= y0 - 100 && l.y1 <= y0 + 100) {
            return l.y1 - y0;
        }
    }
    // Outside the possible -100 to 100, so a sample without a line cannot pass for a real offset.
    return 999;
}

TEST(ViewPicture, AStereoWaveShowsItsFirstChannelInBothCharts) {
    CAnalysisState state;
    LoadCoefficients(state, "1 0 0 0 0");
    ReadWave(state, Wave16(600, 5000, 2));
    state.m_nDispMode = 2;
    CRecordingSurface dc;
    PaintAnalysisView(dc, state);
    // One pixel stands for 100 units and y grows downwards, so 5000 gives -50. The second channel
    // holds -5000 and would give +50.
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
    // The wave is not read again: the next paint alone must bring the output up to date. 8000
    // times 0.25 is 2000, hence -20.
    LoadCoefficients(state, "0.25 0 0 0 0");
    {
        CRecordingSurface dc;
        PaintAnalysisView(dc, state);
        EXPECT_EQ(SampleY(dc, 160, 10), -80) << "the input is as read";
        EXPECT_EQ(SampleY(dc, 410, 10), -20) << "the output follows the new coefficients";
    }
}

#ifndef KESTRIN_ASAN

// Limits the process to its present address space plus headroom. The first number in statm is the
// total size in pages, so it is multiplied by the page size. Exit code 3 tells a failed setup from
// a failed check.
void CapAddressSpace(std::uint64_t headroom) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlimit limit{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + headroom,
                       RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        std::exit(3);
    }
}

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
        // Makes sure the first wave's output was really drawn; otherwise there would be nothing
        // stale to find later, and the test would prove nothing.
        if (SampleY(dc, 410, 10) != -80) {
            return 2;
        }
    }
    ReadWave(state, Wave16(3 << 20, 4000)); // 48 MiB of input, 96 MiB of output and work
    // The order matters: the cap comes after the second read, so the input is already in memory
    // and the 96 MiB for the filtering no longer fits into 24.
    CapAddressSpace(24u << 20);
    CRecordingSurface dc;
    PaintAnalysisView(dc, state);
    bool ok = !state.HasCurrentOutput();
    ok &= SampleY(dc, 160, 10) == -40; // the new input is drawn
    for (int i = 0; i < 499; ++i) {
        // A missing line would give 999, so this asks for a flat line at zero in each column, not
        // for an empty chart.
        ok &= SampleY(dc, 410, i) == 0; // and no output at all
    }
    return ok ? 0 : 1;
}

TEST(ViewPicture, AFilteringOutOfMemoryShowsNoStaleOutput) {
    // EXPECT_EXIT runs the statement in a child process, so the memory cap ends with it and does
    // not reach the other tests.
    EXPECT_EXIT(std::exit(PaintWhenTheFilteringRunsOutOfMemory()), ::testing::ExitedWithCode(0),
                "");
}

#else

// Keeps the same test name, so a sanitizer build reports it as skipped instead of lacking it.
TEST(ViewPicture, AFilteringOutOfMemoryShowsNoStaleOutput) {
    GTEST_SKIP() << "the sanitizer reserves address space that a cap would break";
}

#endif

} // namespace
} // namespace kestrin
