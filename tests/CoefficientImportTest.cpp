// The import's reading: which rate a text's sections take (the file's own, the one given, or
// none), the sections as a Kestrin file of them reads back, and the formats an ambiguous text
// fits.

#include "CoefficientImport.h"

#include "AnalysisState.h"
#include "ByteSource.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrin {
namespace {

// Reads a text from tests/fixtures/coeff in the source tree. ReadFileBytes gives an empty string
// for a path it cannot open, so a misspelt name shows up as a refused text and not as a file
// error.
std::string Fixture(const std::string& name) {
    return test::ReadFileBytes(
        (test::SourceDir() / "tests" / "fixtures" / "coeff" / name).string());
}

TEST(CoefficientImport, TheRateIsTheFilesOwnTheOneGivenOrNone) {
    // The third field is the rate handed to the import; those after it are what must come back.
    // Rows with a status other than Ok are compared by status alone, so their remaining fields are
    // placeholders.
    struct Case {
        std::string name;
        std::string text;
        std::optional<double> fs;
        CoeffTextStatus status;
        CoeffFormat format;
        std::optional<double> rate;
        bool fromFile;
        std::size_t sections;
    };
    // Which rate wins depends on the format. The CamillaDSP row is given 96000 and still expects
    // the file's 48000, with fromFile true. The SoX text yields 44100 when no rate is given but
    // 32000 when that one is. Plain numbers expect no rate even when 48000 is passed.
    const Case cases[] = {
        {"peq without a rate", Fixture("autoeq-10-filters.txt"), std::nullopt,
         CoeffTextStatus::NeedsSampleRate, CoeffFormat::Peq, std::nullopt, false, 0},
        {"peq at 48 kHz", Fixture("autoeq-10-filters.txt"), 48000.0, CoeffTextStatus::Ok,
         CoeffFormat::Peq, 48000.0, false, 10},
        {"REW at 44.1 kHz", Fixture("rew-filter-settings.txt"), 44100.0, CoeffTextStatus::Ok,
         CoeffFormat::Peq, 44100.0, false, 6},
        {"CamillaDSP's samplerate wins", Fixture("camilladsp-two-way.yml"), 96000.0,
         CoeffTextStatus::Ok, CoeffFormat::CamillaDsp, 48000.0, true, 7},
        {"SoX's -r", Fixture("sox-named-effects.txt"), std::nullopt, CoeffTextStatus::Ok,
         CoeffFormat::Sox, 44100.0, true, 4},
        {"SoX with a rate given", Fixture("sox-named-effects.txt"), 32000.0, CoeffTextStatus::Ok,
         CoeffFormat::Sox, 32000.0, false, 4},
        {"numbers need none", "1 0.5 0.25 1 -0.5 0.25\n", 48000.0, CoeffTextStatus::Ok,
         CoeffFormat::Sos, std::nullopt, false, 1},
        {"kestrin text", "0.5 0.5 0 0 0\n1 0 0 -0.5 0\n", std::nullopt, CoeffTextStatus::Ok,
         CoeffFormat::Kestrin, std::nullopt, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CoeffImportResult r = ImportCoefficientText(c.text, c.fs);
        EXPECT_EQ(r.status, c.status) << r.reason;
        if (r.status != CoeffTextStatus::Ok) {
            continue;
        }
        EXPECT_EQ(r.format, c.format);
        // Both sides are optionals, so an empty expectation matches only an empty result, not a
        // rate of 0.
        EXPECT_EQ(r.rate, c.rate);
        EXPECT_EQ(r.rateFromFile, c.fromFile);
        EXPECT_EQ(r.sections.size(), c.sections);
    }
}

// The sections are what convert --to kestrin writes and the loader reads back: the nearest
// floats, widened.
TEST(CoefficientImport, SectionsAreTheFloatsAKestrinFileOfThemHolds) {
    const std::string text = Fixture("rew-filter-settings.txt");
    const CoeffImportResult r = ImportCoefficientText(text, 48000.0);
    ASSERT_TRUE(r.Ok()) << r.reason;
    // The same text is parsed a second time to get stages the writer accepts; written as Kestrin
    // text and loaded, they give the independent side of the comparison.
    const CoeffTextResult parsed = ParseCoefficientText(text, CoeffFormat::Peq, 48000.0);
    ASSERT_TRUE(parsed.Ok());
    const std::string kestrin = WriteCoefficientText(CoeffFormat::Kestrin, parsed.stages, "t");
    CAnalysisState loaded;
    CMemoryByteSource source(kestrin);
    ASSERT_TRUE(loaded.LoadCoefficients(source, "k.txt").Ok());
    // Must stop the test on a mismatch, because the loop indexes r.sections by the loaded stage
    // count.
    ASSERT_EQ(static_cast<std::size_t>(loaded.m_nStages), r.sections.size());
    for (int s = 0; s < loaded.m_nStages; ++s) {
        SCOPED_TRACE(s);
        // The comparison is exact: sections kept in full double precision would differ from the
        // loaded, float-rounded ones.
        EXPECT_EQ(StageAt(loaded, s), r.sections[static_cast<std::size_t>(s)]);
    }
    EXPECT_FALSE(r.warnings.empty()) << "rounding to floats moves poles of these filters";
}

TEST(CoefficientImport, AmbiguousTextListsTheFormatsThatReadIt) {
    const CoeffImportResult teensy =
        ImportCoefficientText(Fixture("teensy-biquad.h"), std::nullopt);
    EXPECT_TRUE(teensy.Ambiguous());
    // Vector equality also fixes the order in which the fitting formats are listed.
    EXPECT_EQ(teensy.fits, (std::vector<CoeffFormat>{CoeffFormat::Cmsis, CoeffFormat::CBiquad}));
    EXPECT_NE(teensy.reason.find("--from cmsis"), std::string::npos);

    // A rate is given here, so the refusal cannot come from a missing one.
    const CoeffImportResult broken =
        ImportCoefficientText(Fixture("foreign-csv-rows.txt"), 48000.0);
    EXPECT_EQ(broken.status, CoeffTextStatus::Refused);
    EXPECT_FALSE(broken.Ambiguous());
    EXPECT_FALSE(broken.reason.empty());

    const CoeffImportResult empty = ImportCoefficientText("", std::nullopt);
    EXPECT_EQ(empty.status, CoeffTextStatus::Refused);
    EXPECT_TRUE(empty.fits.empty());
}

} // namespace
} // namespace kestrin
