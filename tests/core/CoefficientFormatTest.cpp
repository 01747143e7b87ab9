/*
 * Checks how text becomes filter stages and back. A table of texts feeds one parameterised test,
 * which compares each parse with exact stages or with fragments of a refusal. Further tests read
 * through byte sources, write stages and parse them again, and match the warnings on stability and
 * 32-bit rounding against poles worked out here. Expected stages stand as a0 a1 a2 b1 b2,
 * numerator first, over the denominator z^2 + b1 z + b2. Other formats may order, sign or scale
 * the same numbers differently, so two common stages recur through much of the table.
 */
#include "CoefficientFormat.h"
#include "ConversionWarnings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using Stage = std::array<float, 5>; // a0 a1 a2 b1 b2 as Kestrin holds them

// Every value below is exact in binary, so the stages a text must give are plain to read.
struct ReadCase {
    const char* name;
    std::optional<CoeffFormat> from; // none: recognise the format
    std::string text;
    std::optional<CoeffFormat> format; // the format read; none: the text is refused
    // Empty for a refused text, where the test demands that the result hold no stages either.
    std::vector<Stage> stages;
    std::vector<std::string> reason; // parts of the refusal
};

// gtest finds this by argument-dependent lookup, so a failing case is shown by its name instead of
// as raw bytes. It has to stay in the namespace of ReadCase.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

const CoeffFormat K = CoeffFormat::Kestrin;
const CoeffFormat S = CoeffFormat::Sos;
const CoeffFormat X = CoeffFormat::Sox;
const CoeffFormat M = CoeffFormat::MiniDsp;
const CoeffFormat C = CoeffFormat::Cmsis;

// These two stages are spelled in each format's own way below. An sos row puts a0 fourth, as in
// 0.25 0.5 0.25 1 -0.5 0.125, while CMSIS and miniDSP negate the last two numbers, giving 0.5 and
// -0.125. A slip in order, sign or scale therefore shows as a mismatch.
const Stage kLow{0.25f, 0.5f, 0.25f, -0.5f, 0.125f};
const Stage kHigh{0.75f, -1.5f, 0.75f, -1.25f, 0.5f};

// An empty second column leaves the format to be recognised, and an empty fourth column expects a
// refusal. In the second case the stages stay empty and the last column lists what the reason must
// contain.
const ReadCase kReadCases[] = {
    // kestrin
    {"kestrin one stage a line",
     K,
     "0.25 0.5 0.25 -0.5 0.125\n0.75 -1.5 0.75 -1.25 0.5\n",
     K,
     {kLow, kHigh},
     {}},
    {"kestrin on one line, recognised",
     {},
     "0.25 0.5 0.25 -0.5 0.125 0.75 -1.5 .75 -125e-2 5e-1",
     K,
     {kLow, kHigh},
     {}},
    {"kestrin stops at its comment",
     {},
     "0.25\t0.5 0.25 -0.5 0.125\n# converted by kestrin-cli\nanything at all: 1 2 3\n",
     K,
     {kLow},
     {}},
    {"kestrin truncated stage",
     K,
     "0.25 0.5 0.25 -0.5 0.125\n1 2 3\n",
     {},
     {},
     {"8 numbers", "3 of its five"}},
    {"kestrin word", K, "0.25 0.5 0.25 -0.5 0.125 word", {}, {}, {"line 1", "'word'"}},
    {"kestrin nine stages",
     K,
     [] {
         // Nine whole stages, one over the limit, so that the refusal can come from the count and
         // not from a truncated stage.
         std::string t;
         for (int i = 0; i < 9; ++i) {
             t += "1 0 0 0 0\n";
         }
         return t;
     }(),
     {},
     {},
     {"9 sections", "at most 8"}},

    // sos
    {"sos rows, every separator",
     S,
     "% comment\n# comment\n0.25, 0.5;0.25\t1 -0.5 0.125\n\n0.75 ,-1.5 ;; 0.75 1 -1.25 0.5 # row\n",
     S,
     {kLow, kHigh},
     {}},
    {"sos two rows on a line, recognised",
     {},
     "0.25 0.5 0.25 1 -0.5 0.125; 0.75 -1.5 0.75 1 -1.25 0.5\n",
     S,
     {kLow, kHigh},
     {}},
    {"sos divided by a0", {}, "1 2 1 4 -2 0.5\n-3 6 -3 -4 5 -2\n", S, {kLow, kHigh}, {}},
    {"sos truncated row",
     {},
     "0.25 0.5 0.25 1 -0.5 0.125\n0.25 0.5 0.25 1 -0.5\n",
     {},
     {},
     {"line 2", "5 numbers", "six"}},
    {"sos a0 = 0",
     S,
     "0.25 0.5 0.25 1 -0.5 0.125\n1 2 1 0.0e5 1 1\n",
     {},
     {},
     {"line 2", "section 2", "a0 = 0"}},
    {"sos word",
     {},
     "0.25 0.5 0.25 1 -0.5 0.125\n0.25 0.5 x 1 -0.5 0.125\n",
     {},
     {},
     {"sos", "line 2", "'x' is not a number"}},
    {"sos beyond float range", {}, "1 0 0 1e-39 0 0\n", {}, {}, {"beyond the range"}},

    // sox
    {"sox chain",
     X,
     "biquad 0.25 0.5 0.25 1 -0.5 0.125 biquad 1.5 -3 1.5 2 -2.5 1\n",
     X,
     {kLow, kHigh},
     {}},
    {"sox command line, recognised",
     {},
     "#!/bin/sh\nsox -V1 'my input.wav' -t wav \"out put.wav\" \\\n"
     "    biquad 0.25 0.5 0.25 1 -0.5 0.125 \\\n    biquad 3 -6 3 4 -5 2\n",
     X,
     {kLow, kHigh},
     {}},
    {"sox play", {}, "/usr/bin/play in.flac biquad 0.25 0.5 0.25 1 -0.5 0.125", X, {kLow}, {}},
    {"sox another effect",
     {},
     "sox in.wav out.wav biquad 0.25 0.5 0.25 1 -0.5 0.125 gain -3",
     {},
     {},
     {"'gain'", "only biquad"}},
    {"sox an effect before",
     {},
     "sox in.wav out.wav reverb 10 biquad 1 0 0 1 0 0",
     {},
     {},
     {"'reverb'"}},
    {"sox unknown effect",
     {},
     "biquad 1 0 0 1 0 0 frobnicate 3",
     {},
     {},
     {"'frobnicate'", "not a SoX effect"}},
    {"sox truncated effect",
     {},
     "biquad 1 0 0 1 0 biquad 1 0 0 1 0 0",
     {},
     {},
     {"biquad effect 1", "5 of its six"}},
    {"sox seven numbers", {}, "biquad 1 0 0 1 0 0 7", {}, {}, {"more than six"}},
    {"sox a0 = 0", {}, "biquad 1 0 0 1 0 0 biquad 1 0 0 0 0 0", {}, {}, {"section 2", "a0 = 0"}},
    {"sox no effect", {}, "sox in.wav out.wav", {}, {}, {"no effect"}},
    {"sox unclosed quote", {}, "sox 'in.wav biquad 1 0 0 1 0 0", {}, {}, {"unclosed quote"}},

    // minidsp
    {"minidsp export",
     M,
     "biquad1,\nb0=0.25,\nb1=0.5,\nb2=0.25,\na1=0.5,\na2=-0.125,\nbiquad2,\nb0=0.75,\n"
     "b1=-1.5,\nb2=0.75,\na1=1.25,\na2=-0.5\n",
     M,
     {kLow, kHigh},
     {}},
    {"minidsp any order, spaces, one line, recognised",
     {},
     "biquad1, A2 = -0.125, B0 = 0.25, b1=0.5, b2 =0.25, a1= 0.5\n",
     M,
     {kLow},
     {}},
    {"minidsp missing key",
     {},
     "biquad1,\nb0=1,\nb1=0,\nb2=0,\na1=0.5,\nbiquad2,\nb0=1\n",
     {},
     {},
     {"biquad1", "lacks a2"}},
    {"minidsp twice",
     {},
     "biquad1, b0=1, b1=0, b1=0, b2=0, a1=0, a2=0",
     {},
     {},
     {"biquad1", "b1 twice"}},
    {"minidsp before a heading",
     {},
     "b0=1,\nbiquad1, b0=1, b1=0, b2=0, a1=0, a2=0",
     {},
     {},
     {"line 1", "before the first biquad"}},
    {"minidsp unknown key", {}, "biquad1, b0=1, b1=0, b2=0, a1=0, a2=0, c0=2", {}, {}, {"'c0=2'"}},

    // cmsis
    {"cmsis array",
     C,
     "/* two stages */\n#define N 2\nconst float32_t c[5 * N] = {\n"
     "  0.25f, 0.5f, 0.25F, 0.5, -0.125f, // stage 1\n  0.75, -1.5, 0.75L, 1.25, -0.5,\n};\n",
     C,
     {kLow, kHigh},
     {}},
    {"cmsis nested braces, recognised by a CMSIS name",
     {},
     "arm_biquad_casd_df1_inst_f32 S; float c[] =\n"
     "{{0.25, 0.5, 0.25, 0.5, -0.125}, {0.75, -1.5, 0.75, 1.25, -0.5}}",
     C,
     {kLow, kHigh},
     {}},
    {"c array without a CMSIS name, refused",
     {},
     "{{0.25, 0.5, 0.25, 0.5, -0.125}, {0.75, -1.5, 0.75, 1.25, -0.5}}",
     {},
     {},
     {"cannot be told", "--from cmsis", "--from c-biquad"}},
    {"bare comma rows, refused",
     {},
     "0.25, 0.5, 0.25, 0.5, -0.125,\n",
     {},
     {},
     {"--from c-biquad"}},
    {"teensy array in the standard sign",
     {},
     "// lowpass for AudioFilterBiquad::setCoefficients\n"
     "double lowpass[5] = {0.25, 0.5, 0.25, -0.5, 0.125};\n",
     {},
     {},
     {"--from cmsis", "--from c-biquad"}},
    {"teensy array named",
     CoeffFormat::CBiquad,
     "double lowpass[5] = {0.25, 0.5, 0.25, -0.5, 0.125};\n",
     CoeffFormat::CBiquad,
     {kLow},
     {}},
    {"cmsis by its coefficient member",
     {},
     "S.pCoeffs = (float32_t[]){0.25f, 0.5f, 0.25f, 0.5f, -0.125f};",
     C,
     {kLow},
     {}},
    {"cmsis list without braces", C, "0.25, 0.5, 0.25, 0.5, -0.125,\n", C, {kLow}, {}},
    {"cmsis truncated",
     {},
     "{0.25f, 0.5f, 0.25f, 0.5f, -0.125f, 1.0f, 2.0f}",
     {},
     {},
     {"7 numbers", "2 of its five"}},
    {"cmsis two commas", {}, "{1, 0,, 0, 0, 0}", {}, {}, {"two commas"}},
    {"cmsis missing comma", {}, "{1, 0 0, 0, 0}", {}, {}, {"no comma before '0'"}},
    {"cmsis unclosed brace", {}, "float c[] = {1, 0, 0, 0, 0,", {}, {}, {"never closed"}},
    {"cmsis text after", {}, "{1, 0, 0, 0, 0}; int x;", {}, {}, {"text after the array"}},
    {"cmsis bad number", {}, "{1, 0, 0x10, 0, 0}", {}, {}, {"'0x10' is not a number"}},
    {"cmsis unclosed comment", {}, "{1, 0, 0, 0, 0} /* end", {}, {}, {"unclosed comment"}},

    // recognition
    {"ambiguous sos or kestrin",
     {},
     "1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n",
     {},
     {},
     {"more than one format", "kestrin", "sos", "--from"}},
    {"ambiguous with an error",
     {},
     "1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 0 0\n1 0 0 0 0\n",
     {},
     {},
     {"reads as kestrin", "could be sos", "line 6", "--from"}},
    {"the same with --from",
     K,
     "1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n1 0 0 1 0 0\n",
     K,
     [] {
         // Thirty numbers taken five at a time, whatever the lines say.
         std::vector<Stage> out(6);
         for (std::size_t n = 0; n < 30; ++n) {
             // The text repeats 1 0 0 1 0 0, so number n is 1 where n % 6 is 0 or 3. Number 6,
             // which opens the second line, lands in stage 1 at place 1 and becomes its a1.
             out[n / 5][n % 5] = (n % 6 == 0 || n % 6 == 3) ? 1.0f : 0.0f;
         }
         return out;
     }(),
     {}},
    {"a comment that mentions a biquad",
     {},
     "// CMSIS biquad coefficients, a1 = -a1 of the design\n{0.25, 0.5, 0.25, 0.5, -0.125}",
     C,
     {kLow},
     {}},
    {"nothing", {}, "", {}, {}, {"not coefficients in any of the formats"}},
    {"prose", {}, "Dear user,\nhello.\n", {}, {}, {"not coefficients"}},
    {"a format given, the text another",
     S,
     "biquad 1 0 0 1 0 0",
     {},
     {},
     {"'biquad' is not a number"}},
};

class CoefficientFormatRead : public ::testing::TestWithParam<ReadCase> {};

// Takes one of two paths, chosen by whether the case names an expected format. A refusal must come
// without stages and with a reason on one line; an accepted text must give the format, the number
// of stages and the coefficients in both precisions.
TEST_P(CoefficientFormatRead, TakesTheTextApart) {
    const ReadCase& c = GetParam();
    const CoeffTextResult r = ParseCoefficientText(c.text, c.from);
    if (!c.format) {
        EXPECT_EQ(r.status, CoeffTextStatus::Refused);
        EXPECT_TRUE(r.stages.empty());
        for (const std::string& part : c.reason) {
            // Fragments are looked for one by one, so the wording around them and their order may
            // change without breaking the case.
            EXPECT_NE(r.reason.find(part), std::string::npos) << r.reason;
        }
        // The reason has to stay on one line even when the text it quotes from has several.
        EXPECT_EQ(r.reason.find('\n'), std::string::npos) << r.reason;
        return;
    }
    ASSERT_TRUE(r.Ok()) << r.reason;
    EXPECT_EQ(r.format, *c.format);
    // An assertion that ends the test, because the loop below indexes r.stages by the expected
    // count.
    ASSERT_EQ(r.stages.size(), c.stages.size());
    for (std::size_t i = 0; i < c.stages.size(); ++i) {
        SCOPED_TRACE("stage " + std::to_string(i + 1));
        for (int k = 0; k < 5; ++k) {
            // Exact equality is meant. The table values are binary fractions, and the rows scaled
            // by a0 divide without a remainder: 1 2 1 4 -2 0.5 over 4 gives 0.25 0.5 0.25 -0.5
            // 0.125.
            EXPECT_EQ(r.stages[i].single[k], c.stages[i][static_cast<std::size_t>(k)]) << k;
        }
        const Biquad& e = r.stages[i].exact;
        // Laid out in the order of Stage, so that one index serves both sides of the comparison.
        const double exact[5] = {e.a0, e.a1, e.a2, e.b1, e.b2};
        for (int k = 0; k < 5; ++k) {
            // Widening a float to double loses nothing, and the values here fit a float exactly,
            // so the double-precision stage must equal the single one.
            EXPECT_EQ(exact[k], static_cast<double>(c.stages[i][static_cast<std::size_t>(k)]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoefficientFormatRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             // gtest takes only letters, digits and underscores in these names, so
                             // "sos a0 = 0" becomes sos_a0___0. The names must also be unique: two
                             // rows that differ in punctuation alone would clash.
                             std::string n = info.param.name;
                             std::replace_if(
                                 n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); },
                                 '_');
                             return n;
                         });

// Going from format to name and back must end at the start, which also rules out two formats that
// share a name. Upper-case SOS and the empty string must find no format.
TEST(CoefficientFormat, NamesOfTheFormats) {
    for (const CoeffFormat f : kCoeffFormats) {
        EXPECT_EQ(CoeffFormatFromName(CoeffFormatName(f)), f);
    }
    EXPECT_FALSE(CoeffFormatFromName("SOS"));
    EXPECT_FALSE(CoeffFormatFromName(""));
}

// A pipe: no size, a few bytes a read, and optionally a failure part-way.
class CTrickleSource final : public CByteSource {
public:
    CTrickleSource(std::string bytes, bool fail) : m_bytes(std::move(bytes)), m_fail(fail) {}
    // With a buffer of four bytes or more, the pieces are 1, 2 and 4 bytes long in turn: position
    // 0 gives 1, position 1 gives 2, position 3 gives 4, and position 7 starts over. The caller
    // has to keep reading until it gets 0.
    std::size_t Read(void* dst, std::size_t n) override {
        // The failure sets in once half of the bytes are out. It returns 0 just as the end of the
        // data does, so Failed() is what tells the two apart.
        if (m_fail && m_pos * 2 >= m_bytes.size()) {
            m_failed = true;
            return 0;
        }
        // At the end the remaining size is 0, which makes the count 0 and signals the end. All
        // three values are std::size_t, as std::min over a list needs one common type.
        const std::size_t count = std::min({n, m_bytes.size() - m_pos, 1 + m_pos % 7});
        std::copy_n(m_bytes.data() + m_pos, count, static_cast<char*>(dst));
        m_pos += count;
        return count;
    }
    void Skip(std::uint64_t) override {}
    std::uint64_t Position() const override { return m_pos; }
    std::optional<std::uint64_t> Size() const override { return std::nullopt; }
    bool Failed() const override { return m_failed; }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
    bool m_fail;
    // Set by the read that fails and not cleared again, so Failed() stays false until the caller
    // has come that far.
    bool m_failed = false;
};

// Reads the same text from a whole pipe and from one that breaks, then tries the size limit from
// both sides.
TEST(CoefficientFormat, ReadsThroughAByteSource) {
    const std::string text = "sox in.wav out.wav biquad 0.25 0.5 0.25 1 -0.5 0.125\n";
    CTrickleSource pipe(text, false);
    const CoeffTextResult r = ReadCoefficientText(pipe, std::nullopt);
    ASSERT_TRUE(r.Ok()) << r.reason;
    EXPECT_EQ(r.format, CoeffFormat::Sox);
    ASSERT_EQ(r.stages.size(), 1u);
    // This is b2, the last number of the text, so it arrives intact only if the small reads were
    // joined up to the end.
    EXPECT_EQ(r.stages[0].single[4], 0.125f);

    // With a read buffer of at least four bytes, the 53 bytes break off after 28, just behind
    // "biquad 0.". The outcome must be the read error and not a refusal of the fragment.
    CTrickleSource broken(text, true);
    const CoeffTextResult b = ReadCoefficientText(broken, std::nullopt);
    EXPECT_EQ(b.status, CoeffTextStatus::ReadError);

    // Too long to be coefficients: refused before it is taken apart.
    const std::string huge(kMaxCoeffTextBytes + 1, ' ');
    CMemoryByteSource big(huge);
    const CoeffTextResult h = ReadCoefficientText(big, CoeffFormat::Sos);
    EXPECT_EQ(h.status, CoeffTextStatus::Refused);
    EXPECT_NE(h.reason.find("MiB"), std::string::npos) << h.reason;
    // The row appended next takes 12 bytes, 11 characters and a newline. The text is then exactly
    // kMaxCoeffTextBytes long, the largest size that must still be accepted.
    const std::string fits(kMaxCoeffTextBytes - 12, ' ');
    const std::string full = fits + "1 0 0 1 0 0\n";
    CMemoryByteSource edge(full);
    EXPECT_TRUE(ReadCoefficientText(edge, CoeffFormat::Sos).Ok());
}

// Values that no format spells exactly in few digits: a third, tiny and huge numbers, zeros
// of either sign.
std::vector<ConvertedStage> AwkwardStages() {
    // The first row is divided by 3, which leaves thirds without a finite binary form, and its
    // last number is a negative zero. The second is divided by 1e10, so 2.5e30 becomes 2.5e20 and
    // -7 becomes -7e-10 within one stage.
    const CoeffTextResult r = ParseCoefficientText(
        "1 -1 1e-30 3 1 -0.0\n2.5e30 0 -7 1e10 0.1 -0.3\n1 2 1 1 -1.9 0.95\n", CoeffFormat::Sos);
    // The fatal ASSERT_TRUE returns without a value, so it cannot stand in a function that returns
    // one. The check here records the failure and goes on.
    EXPECT_TRUE(r.Ok()) << r.reason;
    return r.stages;
}

// Sends the awkward stages through each writable format and back. Without a named format the parse
// must also recognise the text, so the writer is held to leaving enough marks of the format.
TEST(CoefficientFormat, WritesEveryFormatSoThatItReadsBack) {
    const std::vector<ConvertedStage> stages = AwkwardStages();
    ASSERT_EQ(stages.size(), 3u);
    for (const CoeffFormat f : kCoeffFormats) {
        if (!CoeffFormatWritable(f)) {
            continue;
        }
        SCOPED_TRACE(CoeffFormatName(f));
        const std::string text = WriteCoefficientText(f, stages, "sos: in.txt");
        // Recognised as what it is, and read back to the same values. A C array in the
        // standard sign carries no sign of it: it is refused unless named.
        const bool named = f == CoeffFormat::CBiquad;
        if (named) {
            // The refusal has to name the option that settles the question, or a user could not
            // read back a file the program wrote.
            const CoeffTextResult guess = ParseCoefficientText(text, std::nullopt);
            EXPECT_FALSE(guess.Ok());
            EXPECT_NE(guess.reason.find("--from c-biquad"), std::string::npos) << guess.reason;
        }
        const CoeffTextResult r =
            ParseCoefficientText(text, named ? std::optional<CoeffFormat>(f) : std::nullopt);
        ASSERT_TRUE(r.Ok()) << r.reason << "\n" << text;
        EXPECT_EQ(r.format, f);
        ASSERT_EQ(r.stages.size(), stages.size());
        // For these three formats the comparison stops at the floats. The remaining ones must also
        // return the doubles unchanged.
        const bool single =
            f == CoeffFormat::Kestrin || f == CoeffFormat::Cmsis || f == CoeffFormat::CBiquad;
        for (std::size_t i = 0; i < stages.size(); ++i) {
            SCOPED_TRACE(i);
            for (int k = 0; k < 5; ++k) {
                // Zeros of either sign compare equal here, so the negative zero may come back as a
                // plain 0.
                EXPECT_EQ(r.stages[i].single[k], stages[i].single[k]) << k;
            }
            if (!single) {
                EXPECT_EQ(r.stages[i].exact.a0, stages[i].exact.a0);
                EXPECT_EQ(r.stages[i].exact.a2, stages[i].exact.a2);
                EXPECT_EQ(r.stages[i].exact.b1, stages[i].exact.b1);
                EXPECT_EQ(r.stages[i].exact.b2, stages[i].exact.b2);
            }
        }
        // The space in the pattern keeps numbers such as -0.3 from matching.
        EXPECT_EQ(text.find("-0 "), std::string::npos) << "a negative zero written: " << text;
    }
}

TEST(CoefficientFormat, TheKestrinTextForTheReader) {
    const std::vector<ConvertedStage> stages = AwkwardStages();
    // The label holds a tab and a newline, which must come out as question marks. A raw newline
    // would end the comment line and leave "c" on a line of its own, where a reader could meet it
    // as text.
    const std::string text = WriteCoefficientText(CoeffFormat::Kestrin, stages, "sos: a\tb\nc");
    // One stage a line of five numbers of at most nine significant digits, then the comment.
    std::vector<std::string> lines;
    // Each line, the last included, has to end in a newline: q is then always found, and p = q + 1
    // reaches text.size() behind the last line and ends the loop.
    for (std::size_t p = 0, q; p < text.size(); p = q + 1) {
        q = text.find('\n', p);
        lines.push_back(text.substr(p, q - p));
    }
    // Three stages and the comment; the indexing below depends on this count.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "# converted by kestrin-cli from sos: a?b?c");
    // Nine significant digits are enough to identify any float. The float nearest to a third is
    // 0.33333334327 and so is written 0.333333343. The 24 characters cover both numbers and the
    // space between them.
    EXPECT_EQ(lines[0].substr(0, 24), "0.333333343 -0.333333343");
    for (std::size_t i = 0; i < 3; ++i) {
        int fields = 0;
        // Unlike the loop over lines, this one must handle a last field with nothing behind it.
        // The search then gives npos, std::min turns that into the line's length, and the next p
        // lies beyond it.
        for (std::size_t p = 0, q; p <= lines[i].size(); p = q + 1) {
            q = std::min(lines[i].find(' ', p), lines[i].size());
            const std::string t = lines[i].substr(p, q - p);
            std::string digits;
            // Digits of the exponent are not significant, so the text is cut at 'e'. Without an
            // 'e' the length is npos and the whole number is taken.
            for (const char ch : t.substr(0, t.find('e'))) {
                if (std::isdigit(static_cast<unsigned char>(ch))) {
                    digits.push_back(ch);
                }
            }
            // Leading zeros are dropped before counting: 0.333333343 collects ten digits and keeps
            // nine. A zero has no other digit, so npos is limited to the size and nothing remains.
            digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
            EXPECT_LE(digits.size(), 9u) << t;
            // Few digits alone would not do: they must also lead back to the very same float.
            EXPECT_EQ(std::strtof(t.c_str(), nullptr), stages[i].single[fields]) << t;
            ++fields;
        }
        EXPECT_EQ(fields, 5);
    }
    const std::string c = WriteCoefficientText(CoeffFormat::Cmsis, stages, "x */ y");
    EXPECT_NE(c.find("x * / y"), std::string::npos) << c;
    EXPECT_NE(c.find(" 1.0f,"), std::string::npos) << c; // "1f" is no C literal
}

// The poles of z^2 + b1 z + b2 the plain way, in long double.
std::array<std::complex<long double>, 2> PlainRoots(long double b1, long double b2) {
    // The root is taken as a complex number, so a negative discriminant needs no case of its own.
    // For b1 = -0.5 and b2 = 0.25 it is -0.75, and the poles are 0.25 plus and minus 0.433i.
    const std::complex<long double> s = std::sqrt(std::complex<long double>(b1 * b1 - 4 * b2));
    return {(-b1 + s) / 2.0L, (-b1 - s) / 2.0L};
}

// The expected warnings are derived and not listed: the poles before and after rounding to float
// are computed by the plain formula, and ConversionWarnings must agree with what they show, both
// where it warns and where it stays silent.
TEST(CoefficientFormat, WarnsWhere32BitsChangeTheFilter) {
    struct Case {
        const char* name;
        // Kept as text so that the parser and strtold both start from the decimal digits and not
        // from a double that is already rounded.
        const char* b1;
        const char* b2;
    };
    // Floats just below 1 lie 2^-24 apart, about 6e-8. That is why 0.99999998, only 2e-8 short of
    // 1, becomes 1 in 32 bits and puts its complex pair of poles on the unit circle.
    const Case cases[] = {
        {"exact in 32 bits", "-0.5", "0.25"},
        {"a resonator at 20 Hz of 48 kHz", "-1.99629", "0.99630999"},
        {"b2 rounds to 1", "-1.2", "0.99999998"},
        {"a real pole pushed out", "-1.099999998", "0.0999999998"},
        {"low-pass at 1 kHz", "-1.8226949", "0.83718165"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("1 0 0 1 ") + c.b1 + " " + c.b2 + "\n";
        const CoeffTextResult r = ParseCoefficientText(text, CoeffFormat::Sos);
        ASSERT_TRUE(r.Ok()) << r.reason;
        const std::vector<std::string> warnings = ConversionWarnings(r.stages, true);

        const auto exact = PlainRoots(std::strtold(c.b1, nullptr), std::strtold(c.b2, nullptr));
        const auto single = PlainRoots(r.stages[0].single[3], r.stages[0].single[4]);
        // The two roots have no fixed order between the exact and the rounded pair, so both ways
        // of matching them are measured and the closer one is used below.
        const long double straight =
            std::max(std::abs(exact[0] - single[0]), std::abs(exact[1] - single[1]));
        const long double crossed =
            std::max(std::abs(exact[0] - single[1]), std::abs(exact[1] - single[0]));
        const bool moves = std::min(straight, crossed) > 1e-6L;
        // The outermost pole decides: the stage is stable when the larger of the two distances
        // from zero is below 1.
        const auto radius = [](const std::array<std::complex<long double>, 2>& p) {
            return std::max(std::abs(p[0]), std::abs(p[1]));
        };
        // Stable before rounding but not after. The margin of 1e-9 counts a pole as on the circle
        // when arithmetic leaves it a hair inside. The real pole of the fourth case lies about
        // 2e-9 inside and so still counts as stable before rounding.
        const bool lost = radius(exact) < 1 - 1e-9L && radius(single) >= 1 - 1e-9L;

        const auto has = [&](const char* part) {
            return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
                return w.rfind("stage 1: ", 0) == 0 && w.find(part) != std::string::npos;
            });
        };
        EXPECT_EQ(has("moves a pole"), moves);
        EXPECT_EQ(has("stable as given"), lost);
        // Each bool adds 0 or 1, so an unexpected extra warning fails as well.
        EXPECT_EQ(warnings.size(), static_cast<std::size_t>(moves) + lost);
    }
}

} // namespace
// Every stage that is not stable as written is warned of, whatever made it so, in 32 and in
// 64 bits; stable stages are not.
TEST(CoefficientFormat, WarnsOfEveryStageThatIsNotStable) {
    // The third row has a pole near -2.21; with both signs turned, z^2 - 1.8z + 0.9 has its poles
    // at a radius of about 0.949, hence the hint. The fourth is (z - 1)(z - 1.5), and negating it
    // gives poles at 0.5 and -3, which is no better. The last becomes z^2 - 0.5z + 1 after
    // division by 4, with both poles on the circle.
    const struct {
        const char* row; // b0 b1 b2 a0 a1 a2
        // The start of the expected warning, with N in place of the stage number; nullptr marks a
        // stable stage, which must bring no warning.
        const char* verdict;
        const char* hint; // nullptr: none
    } cases[] = {
        {"0.0125 0.025 0.0125 1 -1.7 0.75", nullptr, nullptr},
        // A row saved as a0 a1 a2 b0 b1 b2: a double pole at -1.
        {"1 -1.7 0.75 0.0125 0.025 0.0125", "stage N: marginal: a pole lies on the unit circle",
         "numerator and denominator swapped"},
        {"1 0 0 1 1.8 -0.9", "stage N: unstable: a pole lies outside", "b1 and b2 negated"},
        {"1 0 0 1 -2.5 1.5", "stage N: unstable: a pole lies outside", nullptr},
        {"2 0 0 4 -2 4", "stage N: marginal", nullptr},
    };
    // The rows share one text, so the row at index i becomes stage i + 1 in the warnings.
    std::string text;
    for (const auto& c : cases) {
        text += std::string(c.row) + "\n";
    }
    const CoeffTextResult r = ParseCoefficientText(text, CoeffFormat::Sos);
    ASSERT_TRUE(r.Ok()) << r.reason;
    ASSERT_EQ(r.stages.size(), std::size(cases));
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "32 bits" : "64 bits");
        const std::vector<std::string> warnings = ConversionWarnings(r.stages, single);
        // Moves on only at rows that expect a warning. The warnings must therefore come in stage
        // order, one for each such row.
        std::size_t next = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].row);
            if (cases[i].verdict == nullptr) {
                continue;
            }
            ASSERT_LT(next, warnings.size());
            const std::string& w = warnings[next++];
            std::string want = cases[i].verdict;
            // The first capital N is the placeholder: the second row looks for "stage 2:
            // marginal".
            want.replace(want.find('N'), 1, std::to_string(i + 1));
            EXPECT_EQ(w.rfind(want, 0), 0u) << w;
            EXPECT_NE(w.find("grow"), std::string::npos) << w;
            if (cases[i].hint != nullptr) {
                EXPECT_NE(w.find(cases[i].hint), std::string::npos) << w;
            } else {
                // With no hint expected, the warning must not offer a change that would make the
                // stage stable.
                EXPECT_EQ(w.find("stable with"), std::string::npos) << w;
            }
        }
        EXPECT_EQ(next, warnings.size()) << "a warning for a stable stage";
    }
}

} // namespace kestrin
