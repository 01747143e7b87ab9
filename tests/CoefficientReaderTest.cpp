/*
 * Loads small coefficient files into CAnalysisState and compares every stage exactly with what the
 * numbers should give. Numbers are taken in file order, five to a stage (a0, a1, a2, b1, b2), and
 * reading stops at the first thing that is not a number. Files are written to a CScratchDir and
 * loaded by path, so opening and reading are exercised too. Numbers() and NumberAt() are a pair:
 * one writes a numbered sequence, the other gives the value expected at a position.
 */
#include "AnalysisState.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using test::CScratchDir;

// One section in the order its numbers stand in a file, so a braced list reads like the text that
// produced it.
struct Stage {
    double a0, a1, a2, b1, b2;
};
// The output equals the input. Stages that a file does not reach must hold this, not five zeros,
// which would silence the cascade.
constexpr Stage kPass{1.0, 0.0, 0.0, 0.0, 0.0};

Stage StageOf(const CAnalysisState& s, int i) {
    return {s.m_a0[i], s.m_a1[i], s.m_a2[i], s.m_b1[i], s.m_b2[i]};
}

// Compares with EXPECT_EQ, not a tolerance, since the expected values are written as the exact
// doubles that the stored floats widen to.
void ExpectStage(const CAnalysisState& s, int i, const Stage& want) {
    SCOPED_TRACE(::testing::Message() << "stage " << i);
    const Stage got = StageOf(s, i);
    EXPECT_EQ(got.a0, want.a0);
    EXPECT_EQ(got.a1, want.a1);
    EXPECT_EQ(got.a2, want.a2);
    EXPECT_EQ(got.b1, want.b1);
    EXPECT_EQ(got.b2, want.b2);
}

// Builds "1.5 2.5 3.5 " and so on, with the separator after the last number as well. Each value
// differs, so a number stored in the wrong place is noticed.
std::string Numbers(int count, const char* sep = " ") {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += std::to_string(n + 1) + ".5" + sep;
    }
    return text;
}

// Value n of Numbers(): every one is exact in single precision.
double NumberAt(int n) {
    return n + 1.5;
}

struct Case {
    const char* name;
    std::string text;
    CoeffStatus status;
    int stages;
    std::vector<Stage> leading; // the first stages; all later ones must be pass-through
};

// Seven numbers make two stages, the second filled up with zeros: 7 8 0 0 0. A text without any
// leading number still replaces the state, leaving one pass-through stage where a fresh state
// counts two. Decimal fractions are rounded to float first, so 0.1 is expected as 0.10000000149...
const Case kCases[] = {
    {"five numbers", "1 0 0 0 0", CoeffStatus::Ok, 1, {kPass}},
    {"seven numbers", "2 3 4 5 6 7 8", CoeffStatus::Ok, 2, {{2, 3, 4, 5, 6}, {7, 8, 0, 0, 0}}},
    {"one line or one a line",
     "0.5\n0.25\n\n0.125\t-1\r\n  2\n",
     CoeffStatus::Ok,
     1,
     {{0.5, 0.25, 0.125, -1, 2}}},
    {"single precision",
     "0.1 -1.8 0.2 0.3 0.7",
     CoeffStatus::Ok,
     1,
     {{0.100000001490116119384765625, -1.7999999523162841796875, 0.20000000298023223876953125,
       0.300000011920928955078125, 0.699999988079071044921875}}},
    {"a word ends the numbers", "1 2 3 4 5 word 6 7 8 9 10", CoeffStatus::Ok, 1, {{1, 2, 3, 4, 5}}},
    {"a comma ends the numbers", "1.0, 0.5", CoeffStatus::Ok, 1, {{1, 0, 0, 0, 0}}},
    {"a comment ends the numbers", "# lowpass\n1 2 3 4 5", CoeffStatus::NoNumber, 1, {}},
    {"empty file", "", CoeffStatus::NoNumber, 1, {}},
    {"only white space", " \n\t \n", CoeffStatus::NoNumber, 1, {}},
    {"exponents and signs",
     "+1e0 -2.5E-1 .5 5. 1e2",
     CoeffStatus::Ok,
     1,
     {{1, -0.25, 0.5, 5, 100}}},
    {"one number short of a stage",
     "1 2 3 4 5 6 7 8 9",
     CoeffStatus::Ok,
     2,
     {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 0}}},
};

TEST(CoefficientReader, ReadsTheNumbersOfAFile) {
    CScratchDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CAnalysisState s;
        const CoeffLoadResult r = s.LoadCoefficients(dir.Write("coeff.txt", c.text));
        EXPECT_EQ(r.status, c.status);
        // Ties the two together both ways: a success carries no message, and a failure must carry
        // one.
        EXPECT_EQ(r.Ok(), r.message.empty());
        EXPECT_EQ(s.m_nStages, c.stages);
        // Goes through the whole cascade and not just m_nStages, so leftovers in unused stages are
        // caught.
        for (int i = 0; i < kStageCount; ++i) {
            ExpectStage(s, i, i < static_cast<int>(c.leading.size()) ? c.leading[i] : kPass);
        }
    }
}

TEST(CoefficientReader, TakesAtMostFortyNumbers) {
    CScratchDir dir;
    // With 45 numbers the last five, 41.5 to 45.5, must be dropped without an error. Stage 7 then
    // holds numbers 35 to 39, which are 36.5 to 40.5, as it does with 40.
    for (const int count : {40, 45}) {
        SCOPED_TRACE(count);
        CAnalysisState s;
        ASSERT_TRUE(s.LoadCoefficients(dir.Write("c.txt", Numbers(count, "\n"))).Ok());
        EXPECT_EQ(s.m_nStages, 8);
        for (int i = 0; i < kStageCount; ++i) {
            ExpectStage(s, i,
                        {NumberAt(5 * i), NumberAt(5 * i + 1), NumberAt(5 * i + 2),
                         NumberAt(5 * i + 3), NumberAt(5 * i + 4)});
        }
    }
}

TEST(CoefficientReader, StageCountIsTheCeilingOfTheNumbersOverFive) {
    CScratchDir dir;
    for (int count = 1; count <= 40; ++count) {
        SCOPED_TRACE(count);
        CAnalysisState s;
        ASSERT_TRUE(s.LoadCoefficients(dir.Write("c.txt", Numbers(count))).Ok());
        // Integer division rounds down, so adding 4 first gives the ceiling: 5 numbers give 9 / 5
        // = 1 stage, 6 give 10 / 5 = 2, and 40 give 44 / 5 = 8.
        EXPECT_EQ(s.m_nStages, (count + 4) / 5);
    }
}

TEST(CoefficientReader, ASecondFileLeavesNothingOfTheFirst) {
    CScratchDir dir;
    CAnalysisState s;
    // Forty numbers fill all eight stages, so any stage the second load failed to reset would
    // show.
    ASSERT_TRUE(s.LoadCoefficients(dir.Write("big.txt", Numbers(40))).Ok());
    ASSERT_TRUE(s.LoadCoefficients(dir.Write("small.txt", "9 8 7 6 5")).Ok());
    EXPECT_EQ(s.m_nStages, 1);
    ExpectStage(s, 0, {9, 8, 7, 6, 5});
    for (int i = 1; i < kStageCount; ++i) {
        ExpectStage(s, i, kPass);
    }
}

TEST(CoefficientReader, AnUnreadablePathChangesNothing) {
    CScratchDir dir;
    CAnalysisState s;
    // Twelve numbers make three stages, the last one starting with 11.5 and 12.5. The checks after
    // the failed load look for these same values, with stage 3 still a pass-through.
    ASSERT_TRUE(s.LoadCoefficients(dir.Write("good.txt", Numbers(12))).Ok());
    const std::string missing = (dir.Path() / "missing.txt").string();
    const CoeffLoadResult r = s.LoadCoefficients(missing);
    EXPECT_EQ(r.status, CoeffStatus::CannotOpen);
    EXPECT_NE(r.message.find(missing), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("No such file"), std::string::npos) << r.message;
    EXPECT_EQ(s.m_nStages, 3);
    EXPECT_EQ(s.m_a0[0], NumberAt(0));
    EXPECT_EQ(s.m_a1[2], NumberAt(11));
    ExpectStage(s, 3, kPass);

    // A first load that fails leaves the initial pass-through cascade and the default count.
    CAnalysisState fresh;
    EXPECT_EQ(fresh.LoadCoefficients(missing).status, CoeffStatus::CannotOpen);
    EXPECT_EQ(fresh.m_nStages, 2);
    ExpectStage(fresh, 0, kPass);
}

TEST(CoefficientReader, ADirectoryIsAReadErrorNotACrash) {
    CScratchDir dir;
    CAnalysisState s;
    const CoeffLoadResult r = s.LoadCoefficients(dir.Path().string());
    // Only failure and a message with the path are required; which status a directory gives is
    // left open, unlike for the missing file.
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.message.find(dir.Path().string()), std::string::npos) << r.message;
}

TEST(CoefficientReader, ReadsTheSameUnderACommaDecimalLocale) {
    CScratchDir dir;
    const std::string path = dir.Write("c.txt", "0.5 -1.8 1e-3 0.1 2,5");
    CAnalysisState inC;
    // The locale belongs to the whole process, so the reference load sets "C" explicitly and does
    // not rely on what ran before.
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    ASSERT_TRUE(inC.LoadCoefficients(path).Ok());

    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is not generated on this machine (the test setup does it)";
    CAnalysisState inGerman;
    const CoeffLoadResult r = inGerman.LoadCoefficients(path);
    // Put back before the next ASSERT, which could otherwise leave the test early with the German
    // locale still set for later tests.
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(inGerman.m_nStages, 1);
    ExpectStage(inGerman, 0, StageOf(inC, 0));
    EXPECT_EQ(inGerman.m_a0[0], 0.5);
    EXPECT_EQ(inGerman.m_b2[0], 2.0); // "2,5": the comma ends the number, as in "C"
}

} // namespace
} // namespace kestrin
