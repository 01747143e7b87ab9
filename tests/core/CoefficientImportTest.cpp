/*
 * Checks the import of a coefficient or filter text into a cascade. A table pairs each text with
 * an optional format and the caller's optional sample rate, and one test compares the cascade's
 * size, the rate used, the two flags and the messages. A separate test reads through a pipe and
 * checks that the cascade holds values rounded to float. Filters described by frequency need a
 * rate, from the text or from the caller, while plain coefficients need none.
 */
#include "CoefficientImport.h"

#include "ByteSource.h"

#include <gtest/gtest.h>

#include <cctype>

#include <optional>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// What importing one text must give: the cascade's size (0: refused), the rate the sections
// were computed at, and parts of the reason or of the warnings.
struct ImportCase {
    const char* name;
    std::optional<CoeffFormat> from;
    std::optional<double> fs;
    std::string text;
    std::size_t sections;
    // Empty for a refusal, and also for plain coefficients, which are taken as they are and depend
    // on no rate.
    std::optional<double> rate;
    // Expected where the filters are given by frequency and neither the text nor the caller
    // supplies a rate.
    bool needsFs;
    // Expected where the numbers fit several formats and the caller has to name one.
    bool ambiguous;
    std::vector<std::string> said; // in the reason (refused) or in a warning (used)
};

void PrintTo(const ImportCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives frequencies but no sample rate, so the outcome depends on what the caller passes.
const std::string kPeq = "Preamp: -3 dB\nFilter 1: ON PK Fc 1000 Hz Gain 3 dB Q 1\n"
                         "Filter 2: ON LSC Fc 105 Hz Gain 4 dB Q 0.7\n";
// Carries its own rate of 48000 Hz, as kSox carries 44100 Hz. The cases pass a different rate
// beside them to see which one is used.
const std::string kCamilla = "devices:\n  samplerate: 48000\nfilters:\n  pk:\n    type: Biquad\n"
                             "    parameters: {type: Peaking, freq: 1000, gain: 3, q: 1}\n"
                             "pipeline:\n  - {type: Filter, channel: 0, names: [pk]}\n";
const std::string kSox = "sox -r 44100 in.wav out.wav equalizer 1k 2q -4.5\n";

// Each row is a valid section with a0 = 1 and its poles at 0.25 and 0, which leaves the number of
// rows to decide: 64 are accepted and 65 refused.
std::string ManyRows(int rows) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
        text += "0.5 0.25 0 1 -0.25 0\n";
    }
    return text;
}

class CoefficientImportCases : public testing::TestWithParam<ImportCase> {};

TEST_P(CoefficientImportCases, GivesTheCascadeOrTheReason) {
    const ImportCase& c = GetParam();
    const CoefficientImport r = ImportCoefficientText(c.text, "f.txt", c.from, c.fs);
    // A refused import has no cascade to ask, so its size counts as 0 and one comparison covers
    // both outcomes. The reason is printed when they differ.
    ASSERT_EQ(r.Ok() ? r.cascade->Size() : 0, c.sections) << r.reason;
    EXPECT_EQ(r.rate, c.rate);
    EXPECT_EQ(r.needsFs, c.needsFs);
    EXPECT_EQ(r.ambiguous, c.ambiguous);
    if (!r.Ok()) {
        EXPECT_EQ(r.reason.rfind("f.txt: ", 0), 0U) << r.reason;
    }
    for (const std::string& part : c.said) {
        // The reason is searched only after a refusal, the warnings in either case. A fragment may
        // turn up in any one of them.
        bool found = !r.Ok() && r.reason.find(part) != std::string::npos;
        for (const std::string& w : r.warnings) {
            // Every message has to begin with the name passed to the import, so that a user with
            // several files can tell which one is meant.
            EXPECT_EQ(w.rfind("f.txt: warning: ", 0), 0U) << w;
            found = found || w.find(part) != std::string::npos;
        }
        EXPECT_TRUE(found) << part << " in " << r.reason;
    }
}

// A rate in the text wins over the caller's: 48000 Hz in the CamillaDSP text is used although
// 44100 is passed, and a warning says so. The caller's rate serves the text that has none.
INSTANTIATE_TEST_SUITE_P(
    Texts, CoefficientImportCases,
    testing::Values(
        ImportCase{
            "peq at the caller's rate", std::nullopt, 48000.0, kPeq, 2, 48000.0, false, false, {}},
        ImportCase{"peq without a rate",
                   std::nullopt,
                   std::nullopt,
                   kPeq,
                   0,
                   std::nullopt,
                   true,
                   false,
                   {"--fs"}},
        ImportCase{"camilladsp's own rate",
                   std::nullopt,
                   std::nullopt,
                   kCamilla,
                   1,
                   48000.0,
                   false,
                   false,
                   {}},
        ImportCase{"camilladsp's rate against the caller's",
                   std::nullopt,
                   44100.0,
                   kCamilla,
                   1,
                   48000.0,
                   false,
                   false,
                   {"samplerate 48000 Hz is used, not 44100 Hz"}},
        ImportCase{"sox -r against the caller's",
                   std::nullopt,
                   48000.0,
                   kSox,
                   1,
                   44100.0,
                   false,
                   false,
                   {"-r 44100 Hz is used, not 48000 Hz"}},
        ImportCase{
            "sox -r alone", CoeffFormat::Sox, std::nullopt, kSox, 1, 44100.0, false, false, {}},
        ImportCase{"bare C rows",
                   std::nullopt,
                   std::nullopt,
                   "{1, 0.5, 0.25, -0.5, 0.25};\n",
                   0,
                   std::nullopt,
                   false,
                   true,
                   {"--from cmsis", "--from c-biquad"}},
        ImportCase{"bare C rows named",
                   CoeffFormat::CBiquad,
                   std::nullopt,
                   "{1, 0.5, 0.25, -0.5, 0.25};\n",
                   1,
                   std::nullopt,
                   false,
                   false,
                   {}},
        ImportCase{"64 sos rows",
                   std::nullopt,
                   std::nullopt,
                   ManyRows(64),
                   64,
                   std::nullopt,
                   false,
                   false,
                   {}},
        ImportCase{"65 sos rows",
                   CoeffFormat::Sos,
                   std::nullopt,
                   ManyRows(65),
                   0,
                   std::nullopt,
                   false,
                   false,
                   {"65"}},
        ImportCase{"an unstable stage is warned of",
                   CoeffFormat::Sos,
                   std::nullopt,
                   "1 0 0 1 -2.5 1.5\n",
                   1,
                   std::nullopt,
                   false,
                   false,
                   {"stage 1"}}),
    [](const testing::TestParamInfo<ImportCase>& info) {
        // Reduced to what gtest accepts in a test name: "sox -r alone" becomes sox__r_alone. Names
        // must remain distinct after this.
        std::string name;
        for (const char ch : std::string(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(CoefficientImport, HoldsTheNearestFloatsAndReadsThroughASource) {
    const std::string text = "0.1 0.2 0.3 1 -0.4 0.05\n";
    CMemoryPipeSource pipe(text);
    // Neither a format nor a rate is passed, so the six numbers have to be recognised as an sos
    // row.
    const CoefficientImport r = ImportCoefficients(pipe, "standard input", std::nullopt, {});
    ASSERT_TRUE(r.Ok()) << r.reason;
    EXPECT_EQ(r.format, CoeffFormat::Sos);
    const Biquad& q = (*r.cascade)[0];
    // The float nearest to 0.1 is about 0.10000000149 once widened, which differs from the double
    // 0.1. The comparison would fail if the import kept the double.
    EXPECT_EQ(q.a0, static_cast<double>(0.1f));
    EXPECT_EQ(q.a2, static_cast<double>(0.3f));
    EXPECT_EQ(q.b1, static_cast<double>(-0.4f));
    EXPECT_EQ(q.b2, static_cast<double>(0.05f));
}

} // namespace
} // namespace kestrin
