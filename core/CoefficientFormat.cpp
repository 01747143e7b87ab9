/*
 * Takes coefficient text from a byte source to stages and from stages back to text, leaving each
 * format's grammar to its own reader and writer. Reading gathers the whole source under a size
 * limit, drops a byte-order mark, finds the markers, then either runs the reader of the named
 * format or leaves the choice to recognition. Failures come back as a status and a reason in
 * CoeffTextResult. Writing cleans the origin text and hands the stages to one writer.
 */
#include "CoefficientFormat.h"

#include "CArrayFormat.h"
#include "CamillaDspFormat.h"
#include "Cascade.h"
#include "CoefficientDetection.h"
#include "CoefficientReaders.h"
#include "CoefficientTokens.h"
#include "KestrinTextFormat.h"
#include "MiniDspFormat.h"
#include "MiniDspXmlFormat.h"
#include "SosFormat.h"
#include "SoxFormat.h"

#include <utility>

namespace kestrin {

const char* CoeffFormatName(CoeffFormat f) {
    switch (f) {
    case CoeffFormat::Kestrin:
        return "kestrin";
    case CoeffFormat::Sos:
        return "sos";
    case CoeffFormat::Sox:
        return "sox";
    case CoeffFormat::MiniDsp:
        return "minidsp";
    case CoeffFormat::Peq:
        return "peq";
    case CoeffFormat::SosLiteral:
        return "sos-literal";
    case CoeffFormat::Polynomial:
        return "ba";
    case CoeffFormat::CBiquad:
        return "c-biquad";
    case CoeffFormat::Cmsis:
        break;
    case CoeffFormat::CamillaDsp:
        return "camilladsp";
    case CoeffFormat::MiniDspXml:
        return "minidsp-xml";
    }
    // Cmsis leaves the switch to arrive here, so the function returns a name on every path.
    return "cmsis";
}

std::optional<CoeffFormat> CoeffFormatFromName(std::string_view name) {
    // Searching through CoeffFormatName keeps one table of names for both directions. The match is
    // exact, case included, and a format missing from kCoeffFormats cannot be found by name.
    for (const CoeffFormat f : kCoeffFormats) {
        if (name == CoeffFormatName(f)) {
            return f;
        }
    }
    return std::nullopt;
}

// A caller that wants the very format it asked for checks this first: WriteCoefficientText gives
// sos text for these three instead of failing.
bool CoeffFormatWritable(CoeffFormat f) {
    return f != CoeffFormat::Peq && f != CoeffFormat::SosLiteral && f != CoeffFormat::Polynomial;
}

bool CoeffFormatNeedsRate(CoeffFormat f) {
    return f == CoeffFormat::Peq;
}

std::size_t CoeffFormatMaxSections(CoeffFormat f) {
    return f == CoeffFormat::Kestrin ? static_cast<std::size_t>(kStageCount)
                                     : Cascade::kMaxSections;
}

CoeffTextResult ParseCoefficientText(std::string_view text, std::optional<CoeffFormat> format,
                                     std::optional<double> fs) {
    // A byte-order mark says nothing about the numbers; no format is told apart by one.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const coeff::Markers m = coeff::FindMarkers(text);
    if (!format) {
        return coeff::RecogniseCoefficientText(text, m, fs);
    }
    // Parametric and configuration readers return a finished CoeffTextResult, so they bypass the
    // Attempt that ReadAs gives and the copying below.
    if (*format == CoeffFormat::Peq) {
        return coeff::ReadParametric(text, fs);
    }
    if (*format == CoeffFormat::CamillaDsp || *format == CoeffFormat::MiniDspXml) {
        return coeff::ReadConfiguration(*format, text, fs);
    }
    coeff::Attempt a = coeff::ReadAs(*format, text, m, fs);
    CoeffTextResult r;
    // Set before the outcome is known, so that a refusal also carries the format the caller named.
    r.format = *format;
    if (a.outcome == coeff::Outcome::Ok) {
        r.status = CoeffTextStatus::Ok;
        r.stages = std::move(a.stages);
        r.warnings = std::move(a.warnings);
        r.rate = a.rate;
    } else if (a.needsRate) {
        return coeff::NeedsSampleRate(*format, a.reason);
    } else {
        r.reason = a.reason;
    }
    return r;
}

CoeffTextResult ReadWholeText(CByteSource& source, std::string& text) {
    CoeffTextResult r;
    text.clear();
    char buf[4096];
    for (;;) {
        const std::size_t got = source.Read(buf, sizeof buf);
        if (got == 0) {
            break;
        }
        // Checked before appending, so text never grows past the limit: exactly 1048576 bytes
        // pass, one more is refused. The status is still the default Refused here.
        if (text.size() + got > kMaxCoeffTextBytes) {
            r.reason = "longer than " + std::to_string(kMaxCoeffTextBytes >> 20) +
                       " MiB: not a coefficient file";
            return r;
        }
        text.append(buf, got);
    }
    // A read of 0 bytes ends the loop at the end of the input and on failure alike; only Failed()
    // tells them apart. Without this check a partly read file would pass as whole.
    if (source.Failed()) {
        r.status = CoeffTextStatus::ReadError;
        r.reason = "read error after " + std::to_string(text.size()) + " bytes";
        return r;
    }
    r.status = CoeffTextStatus::Ok;
    return r;
}

CoeffTextResult ReadCoefficientText(CByteSource& source, std::optional<CoeffFormat> format,
                                    std::optional<double> fs) {
    std::string text;
    CoeffTextResult read = ReadWholeText(source, text);
    if (!read.Ok()) {
        return read;
    }
    return ParseCoefficientText(text, format, fs);
}

std::string WriteCoefficientText(CoeffFormat format, std::span<const ConvertedStage> stages,
                                 std::string_view origin) {
    // The origin ends up inside the written text, so its control characters are replaced before
    // any writer sees it. The sox and minidsp writers take no origin.
    const std::string from = coeff::Sanitised(origin);
    switch (format) {
    case CoeffFormat::Kestrin:
        return coeff::WriteKestrin(stages, from);
    case CoeffFormat::Peq: // frequencies cannot be written back: the sections go out as sos
    case CoeffFormat::SosLiteral:
    case CoeffFormat::Polynomial:
    case CoeffFormat::Sos:
        return coeff::WriteSos(stages, from);
    case CoeffFormat::Sox:
        return coeff::WriteSox(stages);
    case CoeffFormat::MiniDsp:
        return coeff::WriteMiniDsp(stages);
    case CoeffFormat::Cmsis:
    case CoeffFormat::CBiquad:
        return coeff::WriteCArray(format, stages, from);
    case CoeffFormat::CamillaDsp:
        return WriteCamillaDsp(stages, from);
    case CoeffFormat::MiniDspXml:
        return WriteMiniDspXml(stages, from);
    }
    // Every enumerator returns above; only a value outside the enumeration gets here and gives
    // empty text.
    return {};
}

} // namespace kestrin
