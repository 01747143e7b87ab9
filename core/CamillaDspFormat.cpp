/*
 * Converts a CamillaDSP configuration to coefficient stages and writes stages as such a
 * configuration. Read settles the sampling rate, collects the filters to use, either named by the
 * caller or traced through the pipeline, and has AddFilter gather them in a Build. ParseCamillaDsp
 * then turns errors in the Build into a refusal, or folds the gain into the first section and
 * rounds to floats. Errors travel as text in b.reason, so it has to be looked at before the
 * sections are used.
 */
#include "CamillaDspFormat.h"

#include "CamillaDspBuild.h"
#include "CamillaDspFilters.h"
#include "CamillaDspPipeline.h"
#include "CamillaDspYaml.h"
#include "Cascade.h"
#include "CoefficientTokens.h"
#include "PrintableText.h"

#include <yaml-cpp/yaml.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <utility>

namespace kestrin {
namespace {

using camilla::At;
using camilla::Build;
using camilla::FilterUse;
using camilla::IsAbsent;
using camilla::LineOf;
using camilla::NumberOf;
using camilla::Section;

// The double nearest each value as a float, or nothing beyond float range.
std::optional<std::array<float, 5>> FloatsOf(const Biquad& b) {
    // Half a float's spacing above the largest float: what still rounds to it.
    const double top =
        static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
    const double v[5] = {b.a0, b.a1, b.a2, b.b1, b.b2};
    std::array<float, 5> f{};
    for (int k = 0; k < 5; ++k) {
        // The bound is 2^128 - 2^103. A value exactly on it is a tie that rounds up to infinity,
        // hence the strict comparison; written negated, the test refuses NaN too.
        if (!(std::fabs(v[k]) < top)) {
            return std::nullopt;
        }
        f[static_cast<std::size_t>(k)] = static_cast<float>(v[k]);
    }
    return f;
}

// Clears the stages, so a refusal halfway through the output loop leaves no partial cascade. Rates
// and warnings gathered so far stay in the result.
CamillaDspResult Refused(CamillaDspResult r, std::string reason) {
    r.coeff.status = CoeffTextStatus::Refused;
    r.coeff.stages.clear();
    r.coeff.reason = std::move(reason);
    return r;
}

// Reports failure through b.reason alone: an early return without a reason would look like success
// to ParseCamillaDsp.
void Read(const YAML::Node& root, const CamillaDspOptions& options, CamillaDspResult& r, Build& b) {
    if (!root.IsMap()) {
        b.reason = "not a CamillaDSP configuration: the YAML is not a mapping";
        return;
    }
    const YAML::Node devices = root["devices"];
    if (devices.IsDefined() && devices.IsMap() && !IsAbsent(devices["samplerate"])) {
        const std::optional<double> fs = NumberOf(devices["samplerate"]);
        // The negated comparison refuses NaN along with zero and negative rates. A missing
        // samplerate is no error at this point.
        if (!fs || !(*fs > 0.0)) {
            b.reason =
                At(LineOf(devices["samplerate"])) + "devices: samplerate is not a positive number";
            return;
        }
        r.fileRate = fs;
    }
    // The file's rate wins over the caller's. With neither, b.rate stays empty, which matters only
    // to filters that have to be designed.
    b.rate = r.fileRate ? r.fileRate : options.fs;
    r.rate = b.rate;
    if (r.fileRate && options.fs && *options.fs != *r.fileRate) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "the file's samplerate %.17g Hz is used, not %.17g Hz",
                      *r.fileRate, *options.fs);
        r.warnings.emplace_back(buf);
    }

    const YAML::Node filters = root["filters"];
    if (filters.IsDefined() && !filters.IsNull() && !filters.IsMap()) {
        b.reason = At(LineOf(filters)) + "filters is not a mapping";
        return;
    }
    std::vector<FilterUse> uses;
    if (!options.filterNames.empty()) {
        for (const std::string& n : options.filterNames) {
            uses.push_back({n, 0});
        }
    } else {
        const YAML::Node pipeline = root["pipeline"];
        if (IsAbsent(pipeline)) {
            const std::string names = camilla::DefinedNames(filters);
            b.reason = names.empty()
                           ? "the configuration has neither a pipeline nor filters"
                           : "the configuration has no pipeline: name the filters to take "
                             "(it defines " +
                                 names + ")";
            return;
        }
        if (!pipeline.IsSequence()) {
            b.reason = At(LineOf(pipeline)) + "pipeline is not a list";
            return;
        }
        const int ch = options.channel.value_or(0);
        if (!camilla::TracePipeline(root, pipeline, ch, uses, b)) {
            return;
        }
        if (uses.empty()) {
            b.reason = "the pipeline runs channel " + std::to_string(ch) + " through no filter";
            return;
        }
    }
    for (const FilterUse& u : uses) {
        if (!camilla::AddFilter(filters, u.name, u.line, b)) {
            return;
        }
        // Checked after each filter, since one filter can add several sections. The reason set
        // here discards the sections already gathered.
        if (b.sections.size() > Cascade::kMaxSections) {
            b.reason = "more than " + std::to_string(Cascade::kMaxSections) +
                       " sections: Kestrin holds at most " + std::to_string(Cascade::kMaxSections) +
                       "; nothing converted";
            return;
        }
    }
}

} // namespace

CamillaDspResult ParseCamillaDsp(std::string_view text, const CamillaDspOptions& options) {
    CamillaDspResult r;
    r.coeff.format = CoeffFormat::CamillaDsp;
    if (text.size() > kMaxCoeffTextBytes) {
        return Refused(r, "longer than " + std::to_string(kMaxCoeffTextBytes) + " bytes");
    }
    // A UTF-8 byte order mark is dropped before parsing.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    Build b;
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        Read(root, options, r, b);
    } catch (const YAML::Exception& e) {
        std::string what = e.msg;
        return Refused(r, At(e.mark.is_null() ? 0 : e.mark.line + 1) +
                              "not YAML: " + PrintableText(what));
    }
    if (!b.reason.empty()) {
        return Refused(r, b.reason);
    }
    // Tested after b.reason, so a real error in the file is reported ahead of the missing rate.
    // needsRate lets the caller tell this refusal from the others.
    if (!b.rateNeededBy.empty()) {
        r.needsRate = true;
        return Refused(r, b.rateNeededBy +
                              " is given by frequencies: it needs a sampling frequency "
                              "(devices: samplerate in the file, or --fs)");
    }
    // With Gain filters alone there is no section to carry the gain, so a pass-through one is
    // added for it. This must come before front() is used below.
    if (b.sections.empty()) {
        if (b.gainLine == 0) {
            return Refused(r, "no filter to convert");
        }
        b.sections.push_back({Biquad::PassThrough(), std::nullopt, b.gainLine});
    }
    if (b.gain != 1.0) {
        // Scaling the three feedforward coefficients scales the output, while the feedback b1 and
        // b2 must stay as they are. With a gain of 0.5, an a0 of 1.2 becomes 0.6. Floats kept from
        // a Free biquad would lack the gain, so they are dropped.
        Section& s = b.sections.front();
        s.exact.a0 *= b.gain;
        s.exact.a1 *= b.gain;
        s.exact.a2 *= b.gain;
        s.single.reset(); // rounded from the scaled doubles below
    }
    for (const Section& s : b.sections) {
        ConvertedStage out;
        out.line = s.line;
        // Floats rounded from the written decimals are preferred. Otherwise the doubles are
        // rounded here, which also catches a gain that pushed a coefficient out of range.
        const std::optional<std::array<float, 5>> f = s.single ? s.single : FloatsOf(s.exact);
        if (!f) {
            return Refused(r, At(s.line) + "a coefficient lies beyond the range of 32-bit floats");
        }
        out.exact = {s.exact.a0, s.exact.a1, s.exact.a2, s.exact.b1, s.exact.b2};
        for (int k = 0; k < 5; ++k) {
            // A zero is +0, whatever sign the arithmetic left on it.
            out.single[k] = (*f)[static_cast<std::size_t>(k)] + 0.0f;
        }
        double* e[5] = {&out.exact.a0, &out.exact.a1, &out.exact.a2, &out.exact.b1, &out.exact.b2};
        for (double* v : e) {
            *v += 0.0;
        }
        r.coeff.stages.push_back(out);
    }
    r.coeff.status = CoeffTextStatus::Ok;
    return r;
}

// Writes the doubles, not the floats, as Free biquads, which need no samplerate. Kestrin's b1 b2
// go out as a1 a2 with unchanged signs, the mapping FreeBiquad reads.
std::string WriteCamillaDsp(std::span<const ConvertedStage> stages, const std::string& from) {
    using coeff::ShortestDouble;
    std::string out;
    out += "# " + std::to_string(stages.size()) +
           " Free biquads (a1 a2 of the feedback as Kestrin's b1 b2); converted by "
           "kestrin-cli from " +
           from + "\nfilters:\n";
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const Biquad& c = stages[i].exact;
        out += "  section_" + std::to_string(i + 1) +
               ":\n    type: Biquad\n    parameters:\n      type: Free\n      a1: " +
               ShortestDouble(c.b1) + "\n      a2: " + ShortestDouble(c.b2) +
               "\n      b0: " + ShortestDouble(c.a0) + "\n      b1: " + ShortestDouble(c.a1) +
               "\n      b2: " + ShortestDouble(c.a2) + "\n";
    }
    // The names must match those defined above, and their order here is the order of the cascade.
    out += "pipeline:\n  - type: Filter\n    names:\n";
    for (std::size_t i = 0; i < stages.size(); ++i) {
        out += "      - section_" + std::to_string(i + 1) + "\n";
    }
    return out;
}

} // namespace kestrin
