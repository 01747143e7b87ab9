/*
 * Hands a text to the parser of a given format and brings the outcome into a common form. List
 * formats end as an Attempt with converted stages; whole documents and parametric text end as a
 * CoeffTextResult. A sampling frequency that is missing gets a status of its own, so that a caller
 * can tell it from text that cannot be read.
 */
#include "CoefficientReaders.h"

#include "BracketSosFormat.h"
#include "CArrayFormat.h"
#include "CamillaDspFormat.h"
#include "KestrinTextFormat.h"
#include "MiniDspFormat.h"
#include "MiniDspXmlFormat.h"
#include "ParametricEqFormat.h"
#include "PolynomialFormat.h"
#include "SosFormat.h"
#include "SoxFormat.h"

#include <utility>

namespace kestrin::coeff {

Attempt ReadAs(CoeffFormat f, std::string_view text, const Markers& m, std::optional<double> fs) {
    Attempt a;
    switch (f) {
    case CoeffFormat::Kestrin:
        a = ReadKestrin(text, m);
        break;
    case CoeffFormat::Sos:
        a = ReadSos(text, m);
        break;
    case CoeffFormat::Sox:
        a = ReadSox(text, m, fs);
        break;
    case CoeffFormat::MiniDsp:
        a = ReadMiniDsp(text, m);
        break;
    case CoeffFormat::Cmsis:
    case CoeffFormat::CBiquad:
        a = ReadCArray(text, m, f);
        break;
    case CoeffFormat::SosLiteral:
    case CoeffFormat::Polynomial: {
        // Readers of their own, giving converted stages.
        bool recognised = false;
        CoeffTextResult r = f == CoeffFormat::SosLiteral ? ParseBracketSos(text, &recognised)
                                                         : ParsePolynomial(text, &recognised);
        a.format = f;
        a.marker = recognised;
        // Counted before the stages are moved out of r below.
        a.shape = static_cast<int>(r.stages.size());
        // A text that was recognised but did not parse is an Error with its reason; one that was
        // not recognised is NotThis, so it is not reported as a broken file of this format.
        a.outcome = r.Ok() ? Outcome::Ok : (recognised ? Outcome::Error : Outcome::NotThis);
        a.stages = std::move(r.stages);
        a.reason = std::move(r.reason);
        // Returns past the Convert call at the end, because these stages are converted already.
        return a;
    }
    case CoeffFormat::Peq:        // read by ParametricEqFormat, with its own sampling frequency
    case CoeffFormat::CamillaDsp: // whole documents, read by their own parsers
    case CoeffFormat::MiniDspXml:
        break;
    }
    Convert(a);
    return a;
}

// Any format but MiniDspXml is read as CamillaDSP here, so callers pass only those two. The
// miniDSP branch makes no use of fs.
CoeffTextResult ReadConfiguration(CoeffFormat f, std::string_view text, std::optional<double> fs) {
    if (f == CoeffFormat::MiniDspXml) {
        return ParseMiniDspXml(text, std::nullopt);
    }
    CamillaDspOptions options;
    options.fs = fs;
    CamillaDspResult r = ParseCamillaDsp(text, options);
    // Comes before the success test, which then sees the final status.
    if (r.needsRate) {
        r.coeff.status = CoeffTextStatus::NeedsSampleRate;
    }
    if (r.coeff.Ok()) {
        r.coeff.warnings = std::move(r.warnings);
        r.coeff.rate = r.rate;
    }
    // A member of a local variable is not moved implicitly on return; without the move the stages
    // and strings would be copied.
    return std::move(r.coeff);
}

CoeffTextResult ReadParametric(std::string_view text, std::optional<double> fs) {
    if (!fs) {
        return NeedsSampleRate(CoeffFormat::Peq,
                               "parametric EQ text is given by frequencies: it needs a sampling "
                               "frequency (--fs)");
    }
    CoeffTextResult r = ParseParametricEq(text, *fs);
    // The rate is noted only beside stages that were computed at it.
    if (r.Ok()) {
        r.rate = fs;
    }
    return r;
}

CoeffTextResult NeedsSampleRate(CoeffFormat f, std::string why) {
    CoeffTextResult r;
    r.format = f;
    r.status = CoeffTextStatus::NeedsSampleRate;
    r.reason = std::move(why);
    return r;
}

} // namespace kestrin::coeff
