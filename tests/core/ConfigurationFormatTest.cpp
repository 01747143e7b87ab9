// The configuration readers: CamillaDSP YAML and miniDSP XML, on small documents that each
// show one rule, and on the fixtures in tests/fixtures/coeff.

#include "CamillaDspFormat.h"
#include "CoefficientFormat.h"
#include "CookbookFilter.h"
#include "MiniDspXmlFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using Stage = std::array<float, 5>;

// The order is that of kOne and its neighbours: three feedforward values a0, a1, a2, then feedback
// b1, b2. It reads the float copy of the section, whereas GainDb works from the doubles in exact,
// so a rounding fault can show here and not there.
Stage Single(const ConvertedStage& s) {
    return {s.single[0], s.single[1], s.single[2], s.single[3], s.single[4]};
}

// Keeps the cascade order, so a comparison with a list of Stage values checks the number of
// sections and their sequence as well as their coefficients.
std::vector<Stage> Singles(const CoeffTextResult& r) {
    std::vector<Stage> out;
    for (const ConvertedStage& s : r.stages) {
        out.push_back(Single(s));
    }
    return out;
}

// The cascade's gain in dB at f Hz, from the doubles.
double GainDb(const std::vector<ConvertedStage>& stages, double f, double fs) {
    // One sample of delay at f, as a point on the unit circle: 1000 Hz at 48000 Hz turns it by
    // -2π/48, which is -7.5 degrees. At 0 Hz it is exactly 1, so the result is then the DC gain
    // whatever fs is.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
    std::complex<double> h = 1.0;
    // Sections in series multiply, so their gains in dB add; the two-way fixture test relies on
    // this to split a cascade into parts. An empty list leaves h at 1, which is 0 dB.
    for (const ConvertedStage& s : stages) {
        // The denominator adds b1 and b2, so a Biquad holds its feedback terms with the sign they
        // have in the transfer function. The miniDSP test data has the opposite sign.
        const Biquad& c = s.exact;
        h *= (c.a0 + c.a1 * z1 + c.a2 * z1 * z1) / (1.0 + c.b1 * z1 + c.b2 * z1 * z1);
    }
    // The magnitude drops the sign: a section scaled by -2 and one scaled by 2 both give 6.02 dB.
    // A test of an inverted channel must look at a coefficient as well.
    return 20.0 * std::log10(std::abs(h));
}

// Binary mode keeps the bytes as they are on disk, line ends included. A file that cannot be
// opened yields an empty string, not an error, so it shows up as a failed check in the calling
// test.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(KESTRIN_SOURCE_DIR) + "/tests/fixtures/coeff/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Filters used by the pipeline cases below: values exact in binary, so what each channel
// gets can be read off.
const std::string kFilters = R"(filters:
  one:
    type: Biquad
    parameters: {type: Free, a1: -0.5, a2: 0.25, b0: 0.5, b1: 0.25, b2: 0.125}
  two:
    type: Biquad
    parameters: {type: Free, a1: 0.75, a2: 0.125, b0: 2, b1: -1, b2: 0.5}
  three:
    type: Biquad
    parameters: {type: Free, a1: 0, a2: -0.5, b0: 1, b1: 0, b2: 0}
  half:
    type: Gain
    parameters: {gain: 0.5, scale: linear}
)";
// The YAML names run the other way round: b0, b1, b2 of filter one come first here, then its a1
// and a2 with their signs unchanged. The values are sums of few powers of two, so the exact == on
// floats is sound.
const Stage kOne{0.5f, 0.25f, 0.125f, -0.5f, 0.25f};
const Stage kTwo{2.0f, -1.0f, 0.5f, 0.75f, 0.125f};
const Stage kThree{1.0f, 0.0f, 0.0f, 0.0f, -0.5f};

// The initialisers below fill these members by position. An empty stages list selects the refusal
// branch of the test, so a case cannot expect an accepted document with no sections.
struct PipelineCase {
    const char* name;
    std::string yaml; // after kFilters
    CamillaDspOptions options;
    std::vector<Stage> stages; // empty: refused
    std::string reason;        // part of the refusal
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of PipelineCase. Without it a failure would show the raw bytes of the struct
// instead of the case's name.
void PrintTo(const PipelineCase& c, std::ostream* os) {
    *os << c.name;
}

class CamillaDspPipeline : public testing::TestWithParam<PipelineCase> {};

TEST_P(CamillaDspPipeline, TakesTheFiltersOfTheChannel) {
    const PipelineCase& c = GetParam();
    const CamillaDspResult r = ParseCamillaDsp(kFilters + c.yaml, c.options);
    if (c.stages.empty()) {
        ASSERT_FALSE(r.coeff.Ok());
        EXPECT_NE(r.coeff.reason.find(c.reason), std::string::npos) << r.coeff.reason;
        // A refusal must not hand back the sections converted before the error: with names [one,
        // four], filter one is good but must not be returned.
        EXPECT_TRUE(r.coeff.stages.empty());
        return;
    }
    ASSERT_TRUE(r.coeff.Ok()) << r.coeff.reason;
    EXPECT_EQ(r.coeff.format, CoeffFormat::CamillaDsp);
    // The comparison is exact, without a tolerance, which the binary-exact coefficients and gains
    // of these cases allow.
    EXPECT_EQ(Singles(r.coeff), c.stages);
}

CamillaDspOptions Channel(int ch) {
    CamillaDspOptions o;
    o.channel = ch;
    return o;
}

// With filterNames set, the pipeline no longer decides which filters are taken; the case below
// asks for three and two although its pipeline runs only one.
CamillaDspOptions Names(std::vector<std::string> names) {
    CamillaDspOptions o;
    o.filterNames = std::move(names);
    return o;
}

// Filter one times 0.5: only the feedforward values scale, 0.5, 0.25, 0.125 becoming 0.25, 0.125,
// 0.0625. Scaling the feedback too would move the poles and change the response, not just the
// level.
const Stage kOneHalf{0.25f, 0.125f, 0.0625f, -0.5f, 0.25f};
// Filter two times -0.25, from gain 0.25 with inverted set: 2, -1, 0.5 becomes -0.5, 0.25, -0.125,
// and the feedback pair stays as it was.
const Stage kTwoNegQuarter{-0.5f, 0.25f, -0.125f, 0.75f, 0.125f};

// Output 1 has -6.020599913279624 dB, which is 20·log10(0.5), so the factor comes out as 0.5 and
// kOneHalf fits. Output 2 gives its gain as a linear factor instead. As this is a plain char
// pointer, the cases wrap it in std::string before adding a pipeline.
const char* const kSplit = R"(mixers:
  split:
    channels: {in: 2, out: 3}
    mapping:
      - dest: 0
        sources: [{channel: 0}]
      - dest: 1
        sources: [{channel: 1, gain: -6.020599913279624}]
      - dest: 2
        sources: [{channel: 0, gain: 0.25, scale: linear, inverted: true}]
)";

// In each case the first {} stands for default options and a {} in the place of the stages means
// refusal. In the split case, output 1 is traced back to input 1, so filter one counts and three,
// on input 0, does not; the mixer's 0.5 lands in the first section although the mixer comes after
// it. In the mono case nothing precedes the mix, so its two -6 dB gains are left out and three
// comes back unscaled.
INSTANTIATE_TEST_SUITE_P(
    Cases, CamillaDspPipeline,
    testing::Values(
        PipelineCase{"channel 0 by default, steps in order",
                     "pipeline:\n  - {type: Filter, channels: [0], names: [one, two]}\n"
                     "  - {type: Filter, channels: [1], names: [three]}\n"
                     "  - {type: Filter, channels: [0, 1], names: [three]}\n",
                     {},
                     {kOne, kTwo, kThree},
                     ""},
        PipelineCase{"a chosen channel",
                     "pipeline:\n  - {type: Filter, channels: [0], names: [one, two]}\n"
                     "  - {type: Filter, channels: [1], names: [three]}\n",
                     Channel(1),
                     {kThree},
                     ""},
        PipelineCase{"no channels list: every channel; the older channel field",
                     "pipeline:\n  - {type: Filter, names: [two]}\n"
                     "  - {type: Filter, channel: 1, names: [one]}\n"
                     "  - {type: Filter, channel: 0, names: [three]}\n",
                     Channel(1),
                     {kTwo, kOne},
                     ""},
        PipelineCase{"bypassed steps are passed over",
                     "pipeline:\n  - {type: Filter, names: [one], bypassed: true}\n"
                     "  - {type: Filter, names: [two], bypassed: false}\n",
                     {},
                     {kTwo},
                     ""},
        PipelineCase{"a linear gain folds into the first section",
                     "pipeline:\n  - {type: Filter, names: [one, half, two]}\n",
                     {},
                     {kOneHalf, kTwo},
                     ""},
        PipelineCase{"through a mixer to its one source, the source's gain folded in",
                     std::string(kSplit) +
                         "pipeline:\n  - {type: Filter, channels: [1], names: [one]}\n"
                         "  - {type: Filter, channels: [0], names: [three]}\n"
                         "  - {type: Mixer, name: split}\n"
                         "  - {type: Filter, channels: [1], names: [two]}\n",
                     Channel(1),
                     {kOneHalf, kTwo},
                     ""},
        PipelineCase{"an inverted linear source",
                     std::string(kSplit) + "pipeline:\n  - {type: Mixer, name: split}\n"
                                           "  - {type: Filter, channels: [2], names: [two]}\n",
                     Channel(2),
                     {kTwoNegQuarter},
                     ""},
        PipelineCase{"a mix the cascade starts with",
                     "mixers:\n  mono:\n    channels: {in: 2, out: 1}\n    mapping:\n"
                     "      - dest: 0\n        sources: [{channel: 0, gain: -6}, {channel: 1, "
                     "gain: -6}]\n"
                     "pipeline:\n  - {type: Mixer, name: mono}\n"
                     "  - {type: Filter, names: [three]}\n",
                     {},
                     {kThree},
                     ""},
        PipelineCase{"a mix after filters is refused",
                     "mixers:\n  mono:\n    channels: {in: 2, out: 1}\n    mapping:\n"
                     "      - dest: 0\n        sources: [{channel: 0}, {channel: 1}]\n"
                     "pipeline:\n  - {type: Filter, names: [one]}\n"
                     "  - {type: Mixer, name: mono}\n",
                     {},
                     {},
                     "mixes 2 channels into channel 0 after filters"},
        PipelineCase{"a muted mixer output is refused",
                     "mixers:\n  m:\n    channels: {in: 1, out: 1}\n    mapping:\n"
                     "      - {dest: 0, mute: true, sources: [{channel: 0}]}\n"
                     "pipeline:\n  - {type: Mixer, name: m}\n  - {type: Filter, names: [one]}\n",
                     {},
                     {},
                     "mixer 'm' mutes channel 0"},
        PipelineCase{"named filters instead of the pipeline, in the order given",
                     "pipeline:\n  - {type: Filter, names: [one]}\n",
                     Names({"three", "two"}),
                     {kThree, kTwo},
                     ""},
        PipelineCase{"a name that is not defined",
                     "pipeline:\n  - {type: Filter, names: [one, four]}\n",
                     {},
                     {},
                     "line 15: no filter named 'four' is defined"},
        PipelineCase{"no pipeline and no names: the defined filters are listed",
                     "",
                     {},
                     {},
                     "no pipeline: name the filters to take (it defines one, two, three, half)"},
        PipelineCase{"a channel that no step filters",
                     "pipeline:\n  - {type: Filter, channels: [0], names: [one]}\n",
                     Channel(3),
                     {},
                     "runs channel 3 through no filter"},
        PipelineCase{"a processor step is refused with its line",
                     "pipeline:\n  - {type: Filter, names: [one]}\n"
                     "  - {type: Processor, name: comp}\n",
                     {},
                     {},
                     "line 16: a pipeline step of type 'Processor' cannot be converted"}));

struct FilterCase {
    const char* name;
    std::string yaml;   // one filter named f, used by the pipeline
    std::string reason; // empty: accepted
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

// Kept apart from the pipeline cases because here the pipeline is fixed, one step with the filter
// f, and only the filter's definition varies.
class CamillaDspFilterRefusal : public testing::TestWithParam<FilterCase> {};

TEST_P(CamillaDspFilterRefusal, SaysWhichFilterAndWhy) {
    const FilterCase& c = GetParam();
    const std::string text = "devices:\n  samplerate: 48000\nfilters:\n  f:\n" + c.yaml +
                             "pipeline:\n  - {type: Filter, names: [f]}\n";
    const CamillaDspResult r = ParseCamillaDsp(text, {});
    ASSERT_FALSE(r.coeff.Ok());
    EXPECT_NE(r.coeff.reason.find(c.reason), std::string::npos) << r.coeff.reason;
    // The document states 48000 Hz, so a refusal here is never for want of a rate. The same rate
    // makes the cookbook case fail: 30000 Hz lies above half of it, 24000 Hz.
    EXPECT_FALSE(r.needsRate);
}

// Each reason is only a fragment, matched anywhere in the message. The cookbook and Linkwitz-Riley
// cases stop after the filter's name and type, so the wording that follows may change without
// breaking them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CamillaDspFilterRefusal,
    testing::Values(
        FilterCase{"a FIR filter", "    type: Conv\n    parameters: {type: Values, values: [1]}\n",
                   "line 5: filter 'f' is a 'Conv' filter, which cannot be converted"},
        FilterCase{"a delay", "    type: Delay\n    parameters: {delay: 1, unit: ms}\n",
                   "filter 'f' is a 'Delay' filter"},
        FilterCase{"a biquad type without a formula here",
                   "    type: Biquad\n    parameters:\n      type: LinkwitzTransform\n"
                   "      freq_act: 40\n      q_act: 0.9\n      freq_target: 25\n"
                   "      q_target: 0.6\n",
                   "line 7: filter 'f' is a Biquad of type 'LinkwitzTransform'"},
        FilterCase{"a combo type without a formula here",
                   "    type: BiquadCombo\n    parameters: {type: Tilt, gain: 3}\n",
                   "is a BiquadCombo of type 'Tilt'"},
        FilterCase{"both widths",
                   "    type: Biquad\n    parameters: {type: Peaking, freq: 100, gain: 2, q: 1, "
                   "bandwidth: 1}\n",
                   "gives both q and bandwidth"},
        FilterCase{"no width", "    type: Biquad\n    parameters: {type: Notch, freq: 100}\n",
                   "needs either q or bandwidth"},
        FilterCase{"an unknown parameter",
                   "    type: Biquad\n    parameters: {type: Lowpass, freq: 100, q: 1, gain: 3}\n",
                   "has an unknown parameter 'gain'"},
        FilterCase{"a missing parameter",
                   "    type: Biquad\n    parameters: {type: Free, a1: 0, a2: 0, b0: 1, b1: 0}\n",
                   "needs the parameter b2"},
        FilterCase{"not a number",
                   "    type: Biquad\n    parameters: {type: Lowpass, freq: 1k, q: 0.7}\n",
                   "freq '1k' is not a number"},
        FilterCase{"what the cookbook refuses",
                   "    type: Biquad\n    parameters: {type: Lowpass, freq: 30000, q: 0.7}\n",
                   "filter 'f' (Lowpass): "},
        FilterCase{"an odd Linkwitz-Riley order",
                   "    type: BiquadCombo\n    parameters: {type: LinkwitzRileyLowpass, freq: "
                   "100, order: 3}\n",
                   "(LinkwitzRileyLowpass): "},
        FilterCase{"a muting gain", "    type: Gain\n    parameters: {gain: 0, mute: true}\n",
                   "mutes the signal"}));

TEST(CamillaDsp, FreeCoefficientsKeepTheirSignAndAreRoundedOnceFromTheText) {
    // 0.1 is no float and no double: the float must be the one nearest 1/10, the double the
    // double nearest 1/10. a1 and a2 carry Kestrin's sign for b1 and b2.
    const CamillaDspResult r = ParseCamillaDsp(
        "filters:\n  f:\n    type: Biquad\n    parameters:\n      type: Free\n"
        "      a1: -1.8\n      a2: 0.81\n      b0: 0.1\n      b1: '0.2'\n      b2: 1e-1\n"
        "pipeline:\n  - type: Filter\n    names: [f]\n",
        {});
    ASSERT_TRUE(r.coeff.Ok()) << r.coeff.reason;
    ASSERT_EQ(r.coeff.stages.size(), 1u);
    // Comparing with float literals checks for a single rounding, since the compiler also rounds
    // 0.1f straight from the decimal text. The input mixes spellings on purpose: b1 is a quoted
    // '0.2' and b2 is 1e-1, and both have to be read as numbers.
    EXPECT_EQ(Single(r.coeff.stages[0]), (Stage{0.1f, 0.2f, 0.1f, -1.8f, 0.81f}));
    // The YAML a1 of -1.8 arrives as b1 with its sign kept, and b0 arrives as a0, so the letters
    // swap between the two notations.
    EXPECT_EQ(r.coeff.stages[0].exact.b1, -1.8);
    EXPECT_EQ(r.coeff.stages[0].exact.a0, 0.1);
    EXPECT_EQ(r.coeff.stages[0].line, 2); // where the filter's name is
    EXPECT_FALSE(r.rate);                 // nothing needed one
}

TEST(CamillaDsp, TheSamplingFrequencyComesFromTheFileElseTheCaller) {
    // The pipeline comes last so that a test can put a devices block in front of this text or
    // append another step to it, as is done below.
    const std::string filters = "filters:\n  p:\n    type: Biquad\n"
                                "    parameters: {type: Peaking, freq: 1000, gain: 6, q: 2}\n"
                                "pipeline:\n  - {type: Filter, names: [p]}\n";
    // Neither: refused for want of a rate only.
    const CamillaDspResult none = ParseCamillaDsp(filters, {});
    EXPECT_FALSE(none.coeff.Ok());
    EXPECT_TRUE(none.needsRate);
    EXPECT_NE(none.coeff.reason.find("filter 'p' (Peaking) is given by frequencies"),
              std::string::npos)
        << none.coeff.reason;

    // The caller's.
    CamillaDspOptions at44;
    at44.fs = 44100.0;
    const CamillaDspResult caller = ParseCamillaDsp(filters, at44);
    ASSERT_TRUE(caller.coeff.Ok()) << caller.coeff.reason;
    // A peaking filter has its full gain at its centre frequency, so 6 dB at 1000 Hz shows that
    // the caller's 44100 Hz went into the design. With another rate the peak would sit elsewhere.
    EXPECT_NEAR(GainDb(caller.coeff.stages, 1000.0, 44100.0), 6.0, 1e-9);
    EXPECT_TRUE(caller.warnings.empty());

    // The file's wins, with a warning when the caller's differs.
    const std::string withRate = "devices:\n  samplerate: 96000\n" + filters;
    const CamillaDspResult file = ParseCamillaDsp(withRate, at44);
    ASSERT_TRUE(file.coeff.Ok()) << file.coeff.reason;
    EXPECT_EQ(file.rate, 96000.0);
    ASSERT_EQ(file.warnings.size(), 1u);
    EXPECT_NE(file.warnings[0].find("96000 Hz is used, not 44100 Hz"), std::string::npos);
    // The same filter is designed directly at 96000 Hz and compared without tolerance. A design at
    // the caller's 44100 Hz would give other coefficients, so equality proves which rate was used.
    CookbookSpec request;
    request.shape = CookbookShape::Peaking;
    request.fs = 96000.0;
    request.f0 = 1000.0;
    request.gainDb = 6.0;
    request.width = 2.0;
    const SectionDesign d = DesignCookbook(request);
    ASSERT_TRUE(d.Ok());
    EXPECT_EQ(file.coeff.stages[0].exact.a0, d.section->a0);
    EXPECT_EQ(file.coeff.stages[0].exact.b2, d.section->b2);
    CamillaDspOptions at96;
    at96.fs = 96000.0;
    // A caller's rate that agrees with the file's is no conflict and must stay silent.
    EXPECT_TRUE(ParseCamillaDsp(withRate, at96).warnings.empty());

    // A file error outranks the missing rate: the command line cannot mend it.
    const CamillaDspResult both =
        ParseCamillaDsp(filters + "  - {type: Filter, names: [nowhere]}\n", {});
    // Filter p, which does lack a rate, comes first in the pipeline, and yet the undefined name in
    // the later step is what gets reported. The reader therefore cannot stop at the first filter
    // that needs a rate.
    EXPECT_FALSE(both.needsRate);
    EXPECT_NE(both.coeff.reason.find("no filter named 'nowhere'"), std::string::npos);
}

TEST(CamillaDsp, ShelfSlopesAreDecibelsPerOctaveAndCombosAreWholeCascades) {
    const CamillaDspResult r = ParseCamillaDsp(
        "devices: {samplerate: 48000}\n"
        "filters:\n"
        "  shelf: {type: Biquad, parameters: {type: Highshelf, freq: 3000, gain: -4, slope: 12}}\n"
        "  bw3: {type: BiquadCombo, parameters: {type: ButterworthHighpass, freq: 50, order: 3}}\n"
        "  lr4: {type: BiquadCombo, parameters: {type: LinkwitzRileyLowpass, freq: 2000, order: "
        "4}}\n"
        "pipeline:\n  - {type: Filter, names: [shelf, bw3, lr4]}\n",
        {});
    ASSERT_TRUE(r.coeff.Ok()) << r.coeff.reason;
    // One section for the shelf, two for the third-order Butterworth (a first-order and a
    // second-order part) and two for the fourth-order Linkwitz-Riley. The iterator offsets 1 and 3
    // below depend on these counts.
    ASSERT_EQ(r.coeff.stages.size(), 1u + 2u + 2u);
    // The field fs is not set, so the comparison holds only while its default equals the 48000 Hz
    // in the YAML.
    CookbookSpec s1;
    s1.shape = CookbookShape::HighShelf;
    s1.f0 = 3000.0;
    s1.gainDb = -4.0;
    s1.widthKind = WidthKind::Slope;
    s1.width = 1.0; // 12 dB per octave
    EXPECT_EQ(r.coeff.stages[0].exact.b1, DesignCookbook(s1).section->b1);
    const std::vector<ConvertedStage> lr(r.coeff.stages.begin() + 3, r.coeff.stages.end());
    // A fourth-order Linkwitz-Riley is two second-order Butterworth filters in series, each
    // -3.0103 dB at the corner, hence -6.0206 dB.
    EXPECT_NEAR(GainDb(lr, 2000.0, 48000.0), -6.0206, 1e-3); // LR: -6 dB at the crossover
    const std::vector<ConvertedStage> bw(r.coeff.stages.begin() + 1, r.coeff.stages.begin() + 3);
    EXPECT_NEAR(GainDb(bw, 50.0, 48000.0), -3.0103, 1e-3); // Butterworth: -3 dB
    // 5 Hz is one decade below the 50 Hz corner, and a third-order slope falls by 3 · 20 = 60 dB
    // per decade.
    EXPECT_NEAR(GainDb(bw, 5.0, 48000.0), -60.0, 0.1);     // 18 dB per octave below
}

TEST(CamillaDsp, BrokenYamlIsRefusedWithItsLine) {
    const CamillaDspResult r =
        ParseCamillaDsp("filters:\n  f:\n    type: Biquad\n   parameters: [\n", {});
    ASSERT_FALSE(r.coeff.Ok());
    // Searching with rfind from position 0 can match only at the start, so this demands that the
    // message begin with the line number rather than just contain it.
    EXPECT_EQ(r.coeff.reason.rfind("line ", 0), 0u) << r.coeff.reason;
    EXPECT_NE(r.coeff.reason.find("not YAML"), std::string::npos);
    // Valid YAML is not enough: a list at the root is refused, and so is an empty document.
    EXPECT_FALSE(ParseCamillaDsp("- 1\n- 2\n", {}).coeff.Ok());
    EXPECT_FALSE(ParseCamillaDsp("", {}).coeff.Ok());
}

TEST(CamillaDsp, TheTwoWayFixture) {
    const std::string text = Fixture("camilladsp-two-way.yml");
    ASSERT_EQ(ConfigurationFormatOf(text), CoeffFormat::CamillaDsp);
    // The woofer: subsonic before the mixer, then the room EQ and the low half.
    const CamillaDspResult woofer = ParseCamillaDsp(text, Channel(0));
    ASSERT_TRUE(woofer.coeff.Ok()) << woofer.coeff.reason;
    EXPECT_EQ(woofer.coeff.stages.size(), 1u + 4u + 2u);
    EXPECT_EQ(woofer.rate, 48000.0);
    // Section 1 is left out of the right-hand side, between the range that ends at begin + 1 and
    // the one that starts at begin + 2. The equation thus says that this section alone gives -6.8
    // dB at 42.5 Hz, while the others may have gain of their own there.
    EXPECT_NEAR(
        GainDb(woofer.coeff.stages, 42.5, 48000.0),
        -6.8 +
            GainDb({woofer.coeff.stages.begin(), woofer.coeff.stages.begin() + 1}, 42.5, 48000.0) +
            GainDb({woofer.coeff.stages.begin() + 2, woofer.coeff.stages.end()}, 42.5, 48000.0),
        1e-9);
    // The tweeter on channel 3: the mixer's -2.5 dB from input 1, the inverted -1 dB trim
    // (a negative gain), the bypassed delay left out.
    const CamillaDspResult tweeter = ParseCamillaDsp(text, Channel(3));
    ASSERT_TRUE(tweeter.coeff.Ok()) << tweeter.coeff.reason;
    EXPECT_EQ(tweeter.coeff.stages.size(), 1u + 2u + 1u + 1u);
    // GainDb cannot see the inversion because it takes the magnitude, so the sign is checked on
    // the first section, where the gains are folded in.
    EXPECT_LT(tweeter.coeff.stages[0].exact.a0, 0.0);
    // The terms add up to -5.0 dB. The tolerance is wider than for the woofer because the filters
    // only approach their final level at 20 kHz.
    EXPECT_NEAR(GainDb(tweeter.coeff.stages, 20000.0, 48000.0), -2.5 - 1.0 - 1.5 - 0.0, 0.05);
    // Named filters: the delay is refused by name.
    const CamillaDspResult delay = ParseCamillaDsp(text, Names({"xo_high", "tweeter_delay"}));
    EXPECT_FALSE(delay.coeff.Ok());
    EXPECT_NE(delay.coeff.reason.find("filter 'tweeter_delay' is a 'Delay' filter"),
              std::string::npos)
        << delay.coeff.reason;
}

// The byte order mark is a string literal of its own because a hex escape takes in every hex digit
// that follows: joined to "filters", the f would become part of \xBF. The mark must not hinder
// recognition either.
TEST(Configurations, AreRecognisedByTheirOwnMarksAndReportTheirOwnErrors) {
    // Broken YAML with braces and numbers: CamillaDSP's error, not another format's.
    const CoeffTextResult yaml =
        ParseCoefficientText("\xEF\xBB\xBF"
                             "filters:\n  f: {type: Biquad, parameters: {type: Free, a1: 0.5,\n",
                             std::nullopt);
    EXPECT_EQ(yaml.format, CoeffFormat::CamillaDsp);
    EXPECT_NE(yaml.reason.find("not YAML"), std::string::npos) << yaml.reason;
    // Recognised whole, at the caller's rate; without one, wanting a rate.
    const std::string text = Fixture("camilladsp-two-way.yml");
    // The caller's 44100 Hz differs from the rate in the file, and the parse still succeeds with
    // the 7 sections that the woofer test counts for channel 0.
    const CoeffTextResult found = ParseCoefficientText(text, std::nullopt, 44100.0);
    ASSERT_TRUE(found.Ok()) << found.reason;
    EXPECT_EQ(found.format, CoeffFormat::CamillaDsp);
    EXPECT_EQ(found.stages.size(), 7u); // channel 0, at the file's 48 kHz
    const CoeffTextResult peak = ParseCoefficientText(
        "filters:\n  p: {type: Biquad, parameters: {type: Notch, freq: 50, q: 9}}\n"
        "pipeline:\n  - {type: Filter, names: [p]}\n",
        CoeffFormat::CamillaDsp);
    // The general entry point turns a missing rate into a status of its own, so a caller can tell
    // it from a faulty document and ask for the rate.
    EXPECT_EQ(peak.status, CoeffTextStatus::NeedsSampleRate);
    const CoeffTextResult xml = ParseCoefficientText(Fixture("minidsp-2x4hd.xml"), std::nullopt);
    EXPECT_EQ(xml.format, CoeffFormat::MiniDspXml);
    EXPECT_NE(xml.reason.find("choose one with --channel"), std::string::npos) << xml.reason;
    // Bare coefficient rows belong to neither configuration format, and the word filters: inside a
    // # comment must not make such a text pass for CamillaDSP.
    EXPECT_FALSE(ConfigurationFormatOf("1 0 0 0 0\n0.5 0.25 0 0 0\n"));
    EXPECT_FALSE(ConfigurationFormatOf("# filters: none here\n1 0 0 0 0\n"));
}

// miniDSP -------------------------------------------------------------------------------

std::string Setting(const std::string& filters) {
    return "<?xml version=\"1.0\"?>\n<setting version=\"1.8a\">\n  <master_mute>0</master_mute>\n" +
           filters + "</setting>\n";
}

std::string Filter(const char* name, int bypass, const char* dec) {
    return std::string("  <filter name=\"") + name + "\" addr=\"1\">\n    <freq>1000</freq>\n" +
           "    <type>PK</type>\n    <bypass>" + std::to_string(bypass) + "</bypass>\n    <dec>" +
           dec + "</dec>\n    <hex>0</hex>\n  </filter>\n";
}

TEST(MiniDspXml, FlipsTheFeedbackSkipsBypassedFiltersAndReadsCrossoversWhole) {
    const std::string text = Setting(
        Filter("PEQ_1_1", 0, "0.5,0.25,0.125,0.5,-0.25,") + Filter("PEQ_1_2", 1, "1,0,0,0,0,") +
        Filter("BPF_1_1", 0, " 2, -1, 0.5, -0.75, -0.125, 1,0,0,0,0.5"));
    ASSERT_EQ(ConfigurationFormatOf(text), CoeffFormat::MiniDspXml);
    const CoeffTextResult r = ParseMiniDspXml(text, std::nullopt);
    ASSERT_TRUE(r.Ok()) << r.reason;
    EXPECT_EQ(r.format, CoeffFormat::MiniDspXml);
    // The dec values 0.5, -0.25 at the end of PEQ_1_1 become -0.5, 0.25 in kOne. The BPF element
    // holds ten numbers and gives two sections, kTwo and kThree. Flipping a zero may give -0,
    // which still compares equal to 0. Spaces after commas and a trailing comma are both accepted.
    EXPECT_EQ(Singles(r), (std::vector<Stage>{kOne, kTwo, kThree}));
    EXPECT_EQ(r.stages[0].line, 4);
    EXPECT_EQ(r.stages[2].line, 18);
}

TEST(MiniDspXml, ChannelsAreChosenNeverGuessed) {
    const std::string one = Filter("PEQ_1_1", 0, "0.5,0.25,0.125,0.5,-0.25,");
    // The same values as in PEQ_1_1 in another spelling, 0.50 and 1.25e-1, so channels have to be
    // compared as numbers, not as text.
    const std::string two = Filter("PEQ_2_1", 0, "0.50,0.25,1.25e-1,0.5,-0.25,");
    const std::string other = Filter("PEQ_3_1", 0, "1,0,0,0,0.5,");
    // Linked channels holding the same values give that cascade once.
    const CoeffTextResult linked = ParseMiniDspXml(Setting(one + two), std::nullopt);
    ASSERT_TRUE(linked.Ok()) << linked.reason;
    EXPECT_EQ(Singles(linked), (std::vector<Stage>{kOne}));
    // Different ones need a choice.
    const CoeffTextResult differ = ParseMiniDspXml(Setting(one + other), std::nullopt);
    ASSERT_FALSE(differ.Ok());
    EXPECT_NE(differ.reason.find("channels 1, 3 hold different filters: choose one with "
                                 "--channel"),
              std::string::npos)
        << differ.reason;
    const CoeffTextResult chosen = ParseMiniDspXml(Setting(one + other), 3);
    ASSERT_TRUE(chosen.Ok()) << chosen.reason;
    EXPECT_EQ(Singles(chosen), (std::vector<Stage>{kThree}));
    // Channel 2 has no filter in this document, so choosing it is refused instead of giving an
    // empty cascade.
    EXPECT_FALSE(ParseMiniDspXml(Setting(one + other), 2).Ok());
    const CoeffTextResult bypassed =
        ParseMiniDspXml(Setting(one + Filter("PEQ_4_1", 1, "1,0,0,0,0,")), 4);
    // A chosen channel with nothing active gets its own message, even though channel 1 of the same
    // document has a usable filter.
    EXPECT_NE(bypassed.reason.find("every filter of channel 4 is bypassed"), std::string::npos);
}

TEST(MiniDspXml, RefusesWhatItCannotRead) {
    // Each text breaks one rule. An empty field between commas is an error although a trailing
    // comma is not, and 1e39 is a valid double but exceeds the largest float, about 3.4e38.
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"<setting><filter name=\"PEQ_1_1\"><bypass>0</bypass><dec>1,0,0,0</dec></filter>"
         "</setting>",
         "dec holds 4 numbers"},
        {Setting(Filter("PEQ_1_1", 0, "1,0,0,0,x,")), "line 8: filter 'PEQ_1_1': 'x' in dec"},
        {Setting(Filter("PEQ_1_1", 0, "1,,0,0,0,0")), "'' in dec is not a number"},
        {Setting(Filter("PEQ_1_1", 2, "1,0,0,0,0,")), "bypass '2' is neither 0 nor 1"},
        {Setting(Filter("Input", 0, "1,0,0,0,0,")), "filter 'Input' is not named"},
        {Setting("  <filter name=\"PEQ_1_1\"><dec>1,0,0,0,0</dec></filter>\n"), "has no bypass"},
        {Setting(Filter("PEQ_1_1", 1, "1,0,0,0,0,")), "every filter is bypassed"},
        {Setting(""), "holds no filter element"},
        {"<config><filter/></config>", "the root element is 'config'"},
        {"<setting><filter name=\"PEQ_1_1\">", "not XML"},
        {Setting(Filter("PEQ_1_1", 0, "1e39,0,0,0,0,")), "beyond the range of 32-bit floats"},
    };
    for (const auto& c : cases) {
        // The loop shares one test, so the trace adds the offending document to a failure message.
        // A document that is wrongly accepted ends the test there, and the cases after it do not
        // run.
        SCOPED_TRACE(c.text);
        const CoeffTextResult r = ParseMiniDspXml(c.text, std::nullopt);
        ASSERT_FALSE(r.Ok());
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        // Reasons must stay on one line, even when the document they describe has many.
        EXPECT_EQ(r.reason.find('\n'), std::string::npos);
    }
}

TEST(MiniDspXml, TheFixture) {
    const std::string text = Fixture("minidsp-2x4hd.xml");
    const CoeffTextResult in = ParseMiniDspXml(text, std::nullopt);
    ASSERT_FALSE(in.Ok()); // inputs and an output in use, with different filters
    const CoeffTextResult input = ParseMiniDspXml(text, 1);
    ASSERT_TRUE(input.Ok()) << input.reason;
    ASSERT_EQ(input.stages.size(), 3u); // PEQ_1_3 and PEQ_1_5 are bypassed
    // The float is compared with a float literal and the double with a double literal, so both
    // copies of the section must match the text in the fixture to their own precision.
    EXPECT_EQ(input.stages[1].single[3], -1.9980871903203952f);
    EXPECT_EQ(input.stages[1].exact.b2, 0.998091601336653);
    const CoeffTextResult output = ParseMiniDspXml(text, 3);
    ASSERT_TRUE(output.Ok()) << output.reason;
    EXPECT_EQ(output.stages.size(), 2u);
    // At 0 Hz the sections are evaluated at z = 1, so this checks for unity gain at DC and would
    // give the same result with any rate.
    EXPECT_NEAR(GainDb(output.stages, 0.0, 96000.0), 0.0, 0.01);
}

} // namespace
} // namespace kestrin
