/*
 * Checks the drawn coefficient table by position. Each test fills a CAnalysisState, either through
 * a scratch text file or by writing m_a0 directly, lets DrawCoefficients draw it on a recording
 * surface, and looks up the recorded texts by their coordinates. The expected coordinates are
 * computed here from the origin and the stage index, so a shift in the layout fails these tests.
 */
#include "CoefficientTable.h"
#include "ChartTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kestrin {
namespace {

using test::TextAt;

constexpr int kX0 = 60;
constexpr int kY0 = 60;

// Where the block of stage i (0..7) has its first value line.
int BlockX(int i) {
    // Four blocks to a row: stage index 5 gives x = 60 + 160 * 1 = 220 and y = 60 + 130 = 190.
    return kX0 + 160 * (i % 4);
}
int BlockY(int i) {
    return kY0 + (i < 4 ? 0 : 130);
}

void Load(CAnalysisState& state, const std::string& text) {
    test::CScratchDir dir;
    const CoeffLoadResult r = state.LoadCoefficients(dir.Write("c.txt", text));
    // A failed expectation here does not stop the calling test, which goes on with whatever the
    // state then holds.
    EXPECT_TRUE(r.Ok()) << r.message;
}

TEST(CoefficientTable, EightBlocksInTwoRowsAndTheNote) {
    CAnalysisState state;
    Load(state, "1 0 0 0 0\n");
    ASSERT_EQ(state.m_nStages, 1);
    CRecordingSurface dc;
    DrawCoefficients(dc, kX0, kY0, state);

    // Vectors compare element by element, so the order of drawing counts as well as the positions.
    // The file gives one stage only; the other seven blocks must still show a0 = 1 and zeros.
    std::vector<RecordedText> want;
    for (int i = 0; i < 8; ++i) {
        const int x = BlockX(i), y = BlockY(i);
        want.push_back({x, y - 20, "IIR  " + std::to_string(i + 1)});
        want.push_back({x, y, "a0 =  1.000000000"});
        want.push_back({x, y + 20, "a1 =  0.000000000"});
        want.push_back({x, y + 40, "a2 =  0.000000000"});
        want.push_back({x, y + 60, "b1 =  0.000000000"});
        want.push_back({x, y + 80, "b2 =  0.000000000"});
    }
    want.push_back(
        {kX0 + 80, kY0 + 250, "Biquad回路（２次IIRフィルタ）の（最長）８段縦続接続です。"});
    EXPECT_EQ(dc.Texts(), want);
    // Stage 5's block stands directly below stage 1's.
    EXPECT_EQ(TextAt(dc, kX0, kY0 + 110), "IIR  5");
    // Texts only: no pen, no font, no mapping.
    EXPECT_EQ(dc.Calls().size(), want.size());
}

TEST(CoefficientTable, ValuesInSinglePrecisionNineDecimalsDrawnWhole) {
    struct Case {
        const char* file;
        int stage;
        int line; // 0 a0 .. 4 b2
        const char* text;
    };
    // Values pass through float: 0.1 becomes 0.10000000149, hence the final 1. The sixth and
    // seventh numbers of a file are a0 and a1 of the second stage, whose missing a2 reads 0.
    const Case cases[] = {
        {"0.1", 0, 0, "a0 =  0.100000001"},
        {"1 0 0 -1.8 0", 0, 3, "b1 = -1.799999952"},
        {"123456.5", 0, 0, "a0 =123456.500000000"},
        {"1 2 3 4 5 6 7", 1, 1, "a1 =  7.000000000"},
        {"1 2 3 4 5 6 7", 1, 2, "a2 =  0.000000000"},
        {"1e30", 0, 0, "a0 =1000000015047466219876688855040.000000000"},
        {"-0", 0, 0, "a0 = -0.000000000"},
        {"inf -inf nan", 0, 2, "a2 =          nan"},
        {"inf -inf nan", 0, 1, "a1 =         -inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CAnalysisState state;
        Load(state, c.file);
        CRecordingSurface dc;
        DrawCoefficients(dc, kX0, kY0, state);
        EXPECT_EQ(TextAt(dc, BlockX(c.stage), BlockY(c.stage) + 20 * c.line), c.text);
    }
}

TEST(CoefficientTable, AllEightStagesWhateverTheStageCount) {
    CAnalysisState state;
    for (int i = 0; i < 8; ++i) {
        state.m_a0[i] = i + 0.5;
    }
    state.m_nStages = 2;
    CRecordingSurface dc;
    DrawCoefficients(dc, kX0, kY0, state);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(TextAt(dc, BlockX(i), BlockY(i)), "a0 =  " + std::to_string(i) + ".500000000");
    }
}

TEST(CoefficientTable, DecimalPointUnderACommaLocale) {
    CAnalysisState state;
    Load(state, "0.5 -0.25");
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    CRecordingSurface dc;
    DrawCoefficients(dc, kX0, kY0, state);
    // The locale belongs to the whole process, so it goes back before the checks and later tests
    // do not inherit the comma.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(TextAt(dc, kX0, kY0), "a0 =  0.500000000");
    EXPECT_EQ(TextAt(dc, kX0, kY0 + 20), "a1 = -0.250000000");
}

} // namespace
} // namespace kestrin
