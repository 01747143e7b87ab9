/*
 * Turns coefficient text into a cascade plus messages that carry the given name. The version that
 * takes a source reads it into a string and hands that to the text version, which parses it,
 * narrows the stages to floats, builds the cascade and then gathers the warnings. When a step
 * fails, the result goes back at once with a reason and no cascade.
 */
#include "CoefficientImport.h"

#include "ConversionWarnings.h"
#include "FileMessage.h"

#include <cerrno>
#include <utility>

namespace kestrin {

CoefficientImport ImportCoefficientText(std::string_view text, std::string_view name,
                                        std::optional<CoeffFormat> from, std::optional<double> fs) {
    CoefficientImport out;
    CoeffTextResult r = ParseCoefficientText(text, from, fs);
    // Copied before the status is looked at, so that a refusal also tells the format and whether
    // the text was ambiguous; the rate and the warnings are filled in only on success.
    out.format = r.format;
    out.ambiguous = r.ambiguous;
    if (!r.Ok()) {
        out.needsFs = r.status == CoeffTextStatus::NeedsSampleRate;
        out.reason = FileMessage(name, r.reason);
        return out;
    }
    std::vector<Biquad> sections;
    sections.reserve(r.stages.size());
    for (const ConvertedStage& st : r.stages) {
        // The floats, as a Kestrin file of these sections holds them.
        sections.push_back({st.single[0], st.single[1], st.single[2], st.single[3], st.single[4]});
    }
    out.cascade = Cascade::FromSections(std::move(sections));
    if (!out.cascade) {
        // The readers refuse both already; kept so that no count slips through.
        out.reason =
            FileMessage(name, "no section, or more than " + std::to_string(Cascade::kMaxSections));
        return out;
    }
    out.rate = r.rate;
    for (const std::string& w : r.warnings) {
        out.warnings.push_back(FileMessage(name, "warning: " + w));
    }
    for (const std::string& w : ConversionWarnings(r.stages, true)) {
        out.warnings.push_back(FileMessage(name, "warning: " + w));
    }
    return out;
}

CoefficientImport ImportCoefficients(CByteSource& source, std::string_view name,
                                     std::optional<CoeffFormat> from, std::optional<double> fs) {
    std::string text;
    // Cleared first, so that a value other than 0 after a failed read does not stem from some
    // earlier call.
    errno = 0;
    const CoeffTextResult read = ReadWholeText(source, text);
    if (!read.Ok()) {
        // Taken before the messages are built, since allocating strings may change errno. If it is
        // 0, the reader's own reason stands in for the system's.
        const int err = errno;
        CoefficientImport out;
        out.reason = read.status == CoeffTextStatus::ReadError
                         ? StepFailureMessage(name, FileStep::Read,
                                              err != 0 ? SystemReason(err) : read.reason)
                         : FileMessage(name, read.reason);
        return out;
    }
    return ImportCoefficientText(text, name, from, fs);
}

} // namespace kestrin
