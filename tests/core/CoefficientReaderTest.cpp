/*
 * Checks the reader of plain coefficient files: numbers separated by white space, taken five to a
 * stage, up to eight stages. The tests load small files or byte sources, either into a
 * CAnalysisState or as a value of their own, and compare the stages, the count and the status.
 * Later ones check the diagnostic, which says where and why reading stopped and whether to warn,
 * and that looking past that point never alters the stages already read. A load replaces the whole
 * state, except for a path that cannot be opened, which leaves it as it was.
 */
#include "CoefficientReader.h"
#include "AnalysisState.h"
#include "ByteSource.h"
#include "Cascade.h"
#include "CoefficientDiagnostic.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using test::CScratchDir;

// The same as the five numbers 1 0 0 0 0. Stages that the file does not reach are expected to hold
// this.
constexpr Biquad kPass = Biquad::PassThrough();

// Compares field by field, so a failure names the coefficient, and the trace adds the stage.
void ExpectStage(const CAnalysisState& s, int i, const Biquad& want) {
    SCOPED_TRACE(::testing::Message() << "stage " << i);
    const Biquad got = StageAt(s, i);
    EXPECT_EQ(got.a0, want.a0);
    EXPECT_EQ(got.a1, want.a1);
    EXPECT_EQ(got.a2, want.a2);
    EXPECT_EQ(got.b1, want.b1);
    EXPECT_EQ(got.b2, want.b2);
}

// Gives 1.5, 2.5, 3.5 and so on. The separator follows the last number too, so a text built with
// newlines ends in one.
std::string Numbers(int count, const char* sep = " ") {
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += std::to_string(n + 1) + ".5" + sep;
    }
    return text;
}

// Value n of Numbers(): every one is exact in single precision.
double NumberAt(int n) {
    // Counts from 0, so NumberAt(11) is 12.5, the twelfth number.
    return n + 1.5;
}

struct Case {
    const char* name;
    std::string text;
    CoeffStatus status;
    // The number of stages in use. It is 1 even when the file holds no number.
    int stages;
    std::vector<Biquad> leading; // the first stages; all later ones must be pass-through
};

// A last stage that is cut short is filled with zeros: seven numbers give two stages, the second
// being 7 8 0 0 0. Text that is not a number ends the reading without an error as long as one
// number came before it.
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
        // The message has to be empty exactly when the load is Ok.
        EXPECT_EQ(r.Ok(), r.message.empty());
        EXPECT_EQ(s.m_nStages, c.stages);
        for (int i = 0; i < kStageCount; ++i) {
            // All eight stages are compared, also those beyond the count, since a load must leave
            // the unused ones as pass-through.
            ExpectStage(s, i, i < static_cast<int>(c.leading.size()) ? c.leading[i] : kPass);
        }
    }
}

// The reader's value on its own: the eight stages and the count as the state would get them,
// and nothing at all for a path that cannot be opened.
TEST(CoefficientReader, GivesTheStagesAsAValueWithoutAState) {
    CScratchDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CoeffLoadResult r = LoadCoefficients(dir.Write("coeff.txt", c.text));
        EXPECT_EQ(r.status, c.status);
        // A file without a number still counts as read: the status says NoNumber, yet the stages
        // and a count of 1 are there.
        ASSERT_TRUE(r.Read());
        EXPECT_EQ(r.count, c.stages);
        for (std::size_t i = 0; i < r.stages.size(); ++i) {
            EXPECT_EQ(r.stages[i], i < c.leading.size() ? c.leading[i] : kPass) << "stage " << i;
        }
        // Holds just the first count stages, while r.stages always has room for all eight.
        const Cascade inUse = r.InUse();
        ASSERT_EQ(inUse.Size(), static_cast<std::size_t>(c.stages));
        for (std::size_t i = 0; i < inUse.Size(); ++i) {
            EXPECT_EQ(inUse[i], r.stages[i]);
        }
    }
    const CoeffLoadResult missing = LoadCoefficients((dir.Path() / "missing.txt").string());
    EXPECT_EQ(missing.status, CoeffStatus::CannotOpen);
    EXPECT_FALSE(missing.Read());
    // Differs from the empty file, whose count is 1: here nothing was read at all.
    EXPECT_EQ(missing.count, 0);
    EXPECT_FALSE(missing.message.empty());
}

TEST(CoefficientReader, TakesAtMostFortyNumbers) {
    CScratchDir dir;
    // Forty numbers fill the eight stages exactly. With 45 the last five are left out, and the
    // load still reports Ok.
    for (const int count : {40, 45}) {
        SCOPED_TRACE(count);
        CAnalysisState s;
        ASSERT_TRUE(s.LoadCoefficients(dir.Write("c.txt", Numbers(count, "\n"))).Ok());
        EXPECT_EQ(s.m_nStages, 8);
        for (int i = 0; i < kStageCount; ++i) {
            // Stage i takes the numbers from 5i to 5i + 4, so the last stage ends with
            // NumberAt(39), which is 40.5.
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
        // Adding 4 before the integer division rounds up: 5 numbers give 9 / 5 = 1 stage, and 6
        // give 10 / 5 = 2.
        EXPECT_EQ(s.m_nStages, (count + 4) / 5);
    }
}

TEST(CoefficientReader, ASecondFileLeavesNothingOfTheFirst) {
    CScratchDir dir;
    CAnalysisState s;
    // Fills every stage first, so that anything the second load fails to reset would show.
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
    // Twelve numbers make three stages, the last filled up with zeros. Its a1 is the twelfth
    // number, which is checked after the failed load.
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
    // A fresh state starts with a count of 2, which sets a failed load apart from an empty file,
    // where the count becomes 1.
    EXPECT_EQ(fresh.m_nStages, 2);
    ExpectStage(fresh, 0, kPass);
}

TEST(CoefficientReader, ADirectoryIsAReadErrorNotACrash) {
    CScratchDir dir;
    CAnalysisState s;
    // On Linux a directory can be opened and fails only when it is read, so the test asks for a
    // failure that names the path and leaves the exact status open.
    const CoeffLoadResult r = s.LoadCoefficients(dir.Path().string());
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.message.find(dir.Path().string()), std::string::npos) << r.message;
}

TEST(CoefficientReader, ReadsTheSameUnderACommaDecimalLocale) {
    CScratchDir dir;
    // The last number is written with a comma on purpose. A parser that follows the locale would
    // read 2,5 as 2.5 in German and misread 0.5 as 0.
    const std::string path = dir.Write("c.txt", "0.5 -1.8 1e-3 0.1 2,5");
    CAnalysisState inC;
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    ASSERT_TRUE(inC.LoadCoefficients(path).Ok());

    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is not generated on this machine (the test setup does it)";
    CAnalysisState inGerman;
    const CoeffLoadResult r = inGerman.LoadCoefficients(path);
    // The locale belongs to the whole process, so it is put back before the next assertion can
    // leave the test and pass it on to later ones.
    std::setlocale(LC_ALL, "C");
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(inGerman.m_nStages, 1);
    ExpectStage(inGerman, 0, StageAt(inC, 0));
    EXPECT_EQ(inGerman.m_a0[0], 0.5);
    EXPECT_EQ(inGerman.m_b2[0], 2.0); // "2,5": the comma ends the number, as in "C"
}

// What the reader says beside the numbers: where reading stopped, on which line, at which
// text, and whether that deserves a warning. Every case is read from a file and through a
// pipe, and the look beyond the stop must not change what was read.
struct StopCase {
    const char* name;
    std::string text;
    int numbers;
    CoeffStop stop;
    // For a stop at the end of the data this is the line of the last number. It is 0 where there
    // is nothing to point at: no number at all, or nothing but comments after the fortieth.
    std::uint64_t line;
    std::string shown; // the text kept, raw
    // True when the text was longer than what is kept of it.
    bool cut;
    bool warns;
};

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// A stop brings no warning when whole stages were read and only comments or nothing follow. At
// most 48 bytes of the text are kept, without splitting a character: "ab" and fifteen three-byte
// characters make 47 bytes, and a sixteenth would make 50. The byte-order mark stands in a literal
// of its own because a hex escape would otherwise swallow the digit behind it.
const StopCase kStops[] = {
    {"whole stages", "1 0 0 0 0\n0.5 0.5 0 0 0\n", 10, CoeffStop::End, 2, "", false, false},
    {"a comma after the first number", "1.0, 0.5", 1, CoeffStop::Text, 1, ", 0.5", false, true},
    {"decimal commas", "0,5 0,25 0 0 0\n", 1, CoeffStop::Text, 1, ",5 0,25 0 0 0", false, true},
    {"comma-separated rows", "1,0,0,0,0\n0.5,0.5,0,0,0\n", 1, CoeffStop::Text, 1, ",0,0,0,0", false,
     true},
    {"a header line", "a0 a1 a2 b1 b2\n0.5 0.5 0 0 0\n", 0, CoeffStop::Text, 1, "a0 a1 a2 b1 b2",
     false, true},
    {"a byte-order mark",
     "\xEF\xBB\xBF"
     "1 0 0 0 0\r\n",
     0, CoeffStop::Text, 1,
     "\xEF\xBB\xBF"
     "1 0 0 0 0",
     false, true},
    {"a hex array", "0x40000000, 0x20000000, 0, 0, 0\n", 1, CoeffStop::Text, 1,
     ", 0x20000000, 0, 0, 0", false, true},
    {"rows of six numbers", "0.2 0.4 0.2 1 -0.5 0.25\n0.3 0.6 0.3 1 -0.2 0.1\n1 2 1 1 0.1 0.3\n",
     18, CoeffStop::End, 3, "", false, true},
    {"seven numbers after blank lines", "\n\n  1 2 3 4 5 6 7\n", 7, CoeffStop::End, 3, "", false,
     true},
    {"a word on a later CR LF line", "1 2 3 4 5\r\nword 6\r\n", 5, CoeffStop::Text, 2, "word 6",
     false, true},
    {"a trailing comment", "1 2 3 4 5 # one stage\n\n", 5, CoeffStop::Text, 1, "# one stage", false,
     false},
    {"comment lines after the stages", "1 2 3 4 5\n# converted\n  # by hand\n", 5, CoeffStop::Text,
     2, "# converted", false, false},
    {"a comment before more stages", "1 2 3 4 5 # one\n6 7 8 9 10\n", 5, CoeffStop::Text, 1,
     "# one", false, true},
    {"a comment trailer after too few numbers", "1 2 3\n# three\n", 3, CoeffStop::Text, 2,
     "# three", false, true},
    {"only a comment", "# nothing else\n", 0, CoeffStop::Text, 1, "# nothing else", false, true},
    {"a sign alone", "1 2 3 4 5 -x", 5, CoeffStop::Text, 1, "-x", false, true},
    {"half a keyword", "1 2 3 4 5 nax 1", 5, CoeffStop::Text, 1, "nax 1", false, true},
    {"half a keyword at a line end", "1 2 3 4 5 in\n7", 5, CoeffStop::Text, 1, "in", false, true},
    {"a point alone", "1 2 3 4 5 .", 5, CoeffStop::Text, 1, ".", false, true},
    {"bytes that are no UTF-8", "1 2 3 4 5 \xFF\xFE", 5, CoeffStop::Text, 1, "\xFF\xFE", false,
     true},
    {"a long line", "1 2 3 4 5 " + std::string(100, 'x'), 5, CoeffStop::Text, 1,
     std::string(48, 'x'), true, true},
    {"a long line of Japanese", "1 2 3 4 5 ab" + Repeat("あ", 20), 5, CoeffStop::Text, 1,
     "ab" + Repeat("あ", 15), true, true},
    {"forty numbers", Numbers(40, "\n"), 40, CoeffStop::Limit, 0, "", false, false},
    {"forty numbers and a comment trailer", Numbers(40, "\n") + "# converted\n", 40,
     CoeffStop::Limit, 0, "", false, false},
    {"forty-five numbers", Numbers(45, "\n"), 40, CoeffStop::Limit, 41, "41.5", false, true},
    {"forty numbers, a comment, then more", Numbers(40) + "\n# ninth\n\n1 0 0 0 0\n", 40,
     CoeffStop::Limit, 4, "1 0 0 0 0", false, true},
    {"empty", "", 0, CoeffStop::End, 0, "", false, false},
    {"white space", " \n\t\n", 0, CoeffStop::End, 0, "", false, false},
};

TEST(CoefficientReader, SaysWhereTheReadingStoppedAndWhetherToWarn) {
    CScratchDir dir;
    for (const StopCase& c : kStops) {
        SCOPED_TRACE(c.name);
        CAnalysisState fromFile;
        const CoeffLoadResult r = fromFile.LoadCoefficients(dir.Write("c.txt", c.text));
        const CoeffDiagnostic& d = r.diagnostic;
        EXPECT_EQ(d.numbers, c.numbers);
        EXPECT_EQ(d.stop, c.stop);
        EXPECT_EQ(d.line, c.line);
        EXPECT_EQ(d.text, c.shown);
        EXPECT_EQ(d.cut, c.cut);
        EXPECT_EQ(d.Warns(), c.warns);
        // The reason and the decision to warn must agree: there is a text exactly when Warns() is
        // true.
        EXPECT_EQ(CoeffWarningReason(d).empty(), !c.warns) << CoeffWarningReason(d);
        EXPECT_EQ(r.status, c.numbers > 0 ? CoeffStatus::Ok : CoeffStatus::NoNumber);

        // Through a pipe the same, and the state that of the reading alone.
        CAnalysisState fromPipe;
        // Serves the same bytes without a file, so the look past the stop cannot depend on going
        // back in the data.
        CMemoryPipeSource pipe(c.text);
        const CoeffLoadResult p = fromPipe.LoadCoefficients(pipe, "pipe");
        EXPECT_EQ(p.diagnostic.line, d.line);
        EXPECT_EQ(p.diagnostic.text, d.text);
        EXPECT_EQ(p.diagnostic.Warns(), d.Warns());
        EXPECT_EQ(fromPipe.m_nStages, fromFile.m_nStages);
        // The numbers over five, rounded up, or 1 when there are none. Eighteen numbers give 22 /
        // 5 = 4 stages.
        EXPECT_EQ(fromFile.m_nStages, c.numbers > 0 ? (c.numbers + 4) / 5 : 1);
        for (int i = 0; i < kStageCount; ++i) {
            ExpectStage(fromPipe, i, StageAt(fromFile, i));
        }
    }
}

// The command line's words: the line, the text escaped, the count and what it leaves.
TEST(CoefficientReader, WarningReasonsNameTheLineAndShowTheTextSafely) {
    CScratchDir dir;
    struct Want {
        std::string text;
        std::vector<std::string> parts;
    };
    // Characters that would not show are escaped. In the third text the byte C3 needs a
    // continuation byte, which 28 is not, so it appears as \xC3 while the parenthesis stands for
    // itself. Eighteen numbers fill three stages and leave three for the fourth, which lacks 2.
    const Want wants[] = {
        {"\xEF\xBB\xBF"
         "1 0 0 0 0\n",
         {"line 1: reading stopped at \"\\u{FEFF}1 0 0 0 0\", which is not a number",
          std::string(kForeignCoefficientsAdvice)}},
        {"0,5 0 0 0 0",
         {"line 1: reading stopped at \",5 0 0 0 0\"", "1 number read",
          "not a multiple of five: stage 1 lacks 4 of its five"}},
        {"1 2 3 4 5 bad\xC3\x28\t", {"line 1: reading stopped at \"bad\\xC3(\\t\""}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n18",
         {"18 numbers read", "stage 4 lacks 2 of its five", "the last one is on line 2"}},
        {Numbers(41, "\n"),
         {"line 41: reading stopped after 40 numbers (8 stages", "\"41.5\" and what follows"}},
        {"1 2 3 4 5 " + std::string(60, 'y'), {"\"" + std::string(48, 'y') + "\"..."}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.text);
        CAnalysisState s;
        const std::string why =
            CoeffWarningReason(s.LoadCoefficients(dir.Write("c.txt", w.text)).diagnostic);
        // A raw line break from the file must not reach the message.
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        for (const std::string& part : w.parts) {
            EXPECT_NE(why.find(part), std::string::npos) << why << "\nlacks: " << part;
        }
    }

    // A file with no number says where its text begins in the error itself.
    CAnalysisState s;
    const std::string path = dir.Write("header.txt", "b0 b1 b2 a1 a2\n1 0 0 0 0\n");
    const CoeffLoadResult r = s.LoadCoefficients(path);
    EXPECT_EQ(r.status, CoeffStatus::NoNumber);
    // Searching backwards from position 0 can match only at the start, so the message has to begin
    // with the path.
    EXPECT_EQ(r.message.rfind(path + ": holds no number: line 1: reading stopped at \"b0 b1", 0),
              0u)
        << r.message;
}

// Bytes, then a read error: a device that fails once its data is spent.
class CFailingSource final : public CByteSource {
public:
    explicit CFailingSource(const std::string& bytes) : m_bytes(bytes) {}
    // Passes the bytes on, then treats the first read that gets nothing as an error where a memory
    // source would simply end. The bytes handed out before it remain valid.
    std::size_t Read(void* dst, std::size_t n) override {
        const std::size_t got = m_bytes.Read(dst, n);
        m_failed = got == 0;
        return got;
    }
    void Skip(std::uint64_t n) override { SkipByReading(n); }
    std::uint64_t Position() const override { return m_bytes.Position(); }
    std::optional<std::uint64_t> Size() const override { return std::nullopt; }
    bool Failed() const override { return m_failed; }

private:
    CMemoryByteSource m_bytes;
    bool m_failed = false;
};

// The outcome is the reading's own: a read error that only the look beyond the stop meets
// changes neither the status nor the state, one that the reading meets is reported.
TEST(CoefficientReader, AReadErrorBeyondTheStopIsNotTheReadings) {
    // The comment sign settles the first text and the fortieth number the second, so the error
    // comes too late to count. In the third the reader still looks for a seventh number when the
    // device fails. The error is then its own, yet the six numbers make up two stages.
    const struct {
        std::string text;
        CoeffStatus status;
        int stages;
    } cases[] = {
        {"1 2 3 4 5 # the rest fails", CoeffStatus::Ok, 1},
        {Numbers(40), CoeffStatus::Ok, 8},
        {"1 2 3 4 5 6", CoeffStatus::ReadError, 2}, // fails while reading the numbers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CAnalysisState s;
        CFailingSource source(c.text);
        const CoeffLoadResult r = s.LoadCoefficients(source, "device");
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_EQ(s.m_nStages, c.stages);
    }
}

// The look beyond the stop is bounded: an endless run of comment lines after the 40th
// number ends the look, not the program, and is no warning.
TEST(CoefficientReader, LooksOnlySoFarBeyondTheStop) {
    CScratchDir dir;
    // The comment lines take 30 bytes each, 1.5 million in all. The stage behind them would call
    // for a warning if the look got that far, as the shorter table case with a comment shows.
    const std::string text =
        Numbers(40) + "\n" + Repeat("# a comment line that goes on\n", 50000) + "1 0 0 0 0\n";
    // Guards the test itself: if the bound were raised above the size of this text, the stage at
    // the end would come within reach.
    ASSERT_GT(text.size(), CoeffDiagnostic::kLookAheadBytes);
    CAnalysisState s;
    const CoeffLoadResult r = s.LoadCoefficients(dir.Write("c.txt", text));
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.diagnostic.stop, CoeffStop::Limit);
    EXPECT_FALSE(r.diagnostic.Warns());
    EXPECT_EQ(s.m_nStages, 8);
}

} // namespace
} // namespace kestrin
