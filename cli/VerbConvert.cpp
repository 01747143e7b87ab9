// convert: biquad coefficients from the formats of other tools into Kestrin's, and back.

#include "ByteSource.h"
#include "CamillaDspFormat.h"
#include "CliCommon.h"
#include "CoefficientFormat.h"
#include "ConversionWarnings.h"
#include "FileMessage.h"
#include "MiniDspXmlFormat.h"
#include "ReplacingFileSink.h"
#include "Verbs.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin::cli {
namespace {

// Turns biquad coefficients read in one format into text of another. The arguments are checked
// first, then the input is read whole, one of three parsers makes stages of it, and the stages
// pass a count check and the warnings before being written. The output is opened last, so an input
// that is refused leaves the output path untouched. The rules about which options suit which
// format are applied twice: in ParseArgs when --from names the format, and in RunConvert once the
// text has shown it.
struct ConvertOptions {
    // Empty means that --from was not given; RunConvert then looks at the text for a configuration
    // format.
    std::optional<CoeffFormat> from;
    CoeffFormat to = CoeffFormat::Kestrin;
    std::optional<double> fs;
    // Counted from 0, unlike the channel of draw, which counts from 1.
    std::optional<int> channel;
    std::vector<std::string> filters;
    std::string input;
    std::string output = "-";
};

constexpr const char* kFormatList =
    "kestrin, sos, sox, minidsp, cmsis, peq, camilladsp, minidsp-xml, sos-literal, ba, "
    "c-biquad";

// Fills o from the arguments and returns an exit status when they are wrong, nothing when they are
// good. It opens no file, so a rule that depends on a detected format has to wait for RunConvert.
std::optional<int> ParseArgs(const Args& args, ConvertOptions& o) {
    std::vector<std::string> positional;
    // o.to starts out as Kestrin, so its value cannot tell whether --to was given; this flag can.
    bool haveTo = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from" || a == "--to") {
            if (i + 1 >= args.size()) {
                return UsageError("convert: " + a + " needs a format (" + kFormatList + ")");
            }
            const std::string& name = args[++i];
            const std::optional<CoeffFormat> f = CoeffFormatFromName(name);
            if (!f) {
                return UsageError("convert: unknown format '" + name + "' (" + kFormatList + ")");
            }
            if ((a == "--from" && o.from) || (a == "--to" && haveTo)) {
                return UsageError("convert: " + a + " given twice");
            }
            if (a == "--from") {
                o.from = f;
            } else {
                // The same table of names serves both directions, so a format that can be read but
                // not written has to be refused here, before the input is opened.
                if (!CoeffFormatWritable(*f)) {
                    return UsageError("convert: --to " + name +
                                      ": that format can be read, not written");
                }
                o.to = *f;
                haveTo = true;
            }
        } else if (a == "--fs") {
            if (o.fs) {
                return UsageError("convert: --fs given twice");
            }
            if (i + 1 >= args.size()) {
                return UsageError("convert: --fs needs a sampling frequency in Hz");
            }
            const std::optional<double> fs = ParseFiniteNumber(args[++i]);
            // Written as a negated comparison so that a NaN would be refused too, along with 0 and
            // negative rates.
            if (!fs || !(*fs > 0.0)) {
                return UsageError("convert: --fs: '" + args[i] + "' is not a positive number");
            }
            o.fs = fs;
        } else if (a == "--channel") {
            if (o.channel) {
                return UsageError("convert: --channel given twice");
            }
            if (i + 1 >= args.size()) {
                return UsageError("convert: --channel needs a channel number");
            }
            const std::optional<double> ch = ParseFiniteNumber(args[++i]);
            // The range is tested before the cast, because converting a double that does not fit
            // an int is undefined. The round trip then refuses fractions: 1.5 becomes 1, which
            // differs from 1.5, while 2 comes back as 2.
            if (!ch || *ch < 0.0 || *ch > 1e6 ||
                *ch != static_cast<double>(static_cast<int>(*ch))) {
                return UsageError("convert: --channel: '" + args[i] +
                                  "' is not a channel number (0, 1, ...)");
            }
            o.channel = static_cast<int>(*ch);
        } else if (a == "--filter") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return UsageError("convert: --filter needs the name of a filter");
            }
            // The option may be repeated: the names add up in the order given, and a name given
            // twice is kept twice.
            o.filters.push_back(args[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short to match and falls through to the positional arguments,
            // where it stands for a standard stream.
            return UsageError("convert: unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty() || positional.size() > 2) {
        return UsageError("convert takes an input file and at most one output file");
    }
    if (o.channel && !o.filters.empty()) {
        return UsageError("convert: --channel and --filter choose filters two ways: give one");
    }
    // Options only configurations have; detection settles the rest once the file is read.
    const bool config =
        !o.from || *o.from == CoeffFormat::CamillaDsp || *o.from == CoeffFormat::MiniDspXml;
    // Without --from, config is true and this test passes for the time being; RunConvert repeats
    // it when the format is known.
    if (!config && (o.channel || !o.filters.empty())) {
        return UsageError(std::string("convert: ") + (o.channel ? "--channel" : "--filter") +
                          " is for camilladsp and minidsp-xml configurations, not " +
                          CoeffFormatName(*o.from));
    }
    if (o.from == CoeffFormat::MiniDspXml && !o.filters.empty()) {
        return UsageError("convert: --filter is for camilladsp; minidsp-xml takes --channel");
    }
    o.input = positional[0];
    if (positional.size() == 2) {
        o.output = positional[1];
    }
    return std::nullopt;
}

// Writes the finished text to standard output or, through a replacing sink, to a file, and returns
// the exit status.
int WriteOutput(const std::string& path, const std::string& text) {
    if (path == "-") {
        return WriteStandardOutput(text);
    }
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
    // A failed open leaves no sink to ask, so the reason comes from the open result; later
    // failures are asked of the sink itself.
    if (!opened.sink) {
        return Fail(CannotWriteMessage(path, opened.error));
    }
    // Commit is reached only after a complete Write, so a partly written text is not committed.
    if (!opened.sink->Write(text.data(), text.size()) || !opened.sink->Commit()) {
        return Fail(CannotWriteMessage(path, opened.sink->FailureReason()));
    }
    return kExitOk;
}

} // namespace

int RunConvert(const Args& args) {
    ConvertOptions o;
    if (const std::optional<int> rc = ParseArgs(args, o)) {
        return *rc;
    }

    const InputFile in = OpenInputFile(o.input);
    if (!in.source) {
        return Fail(in.failure);
    }
    // Cleared so that a value left by an earlier call is not reported as the cause of a failed
    // read. If errno is still 0 after the failure, the reader's own reason is used.
    errno = 0;
    std::string text;
    const CoeffTextResult read = ReadWholeText(*in.source, text);
    if (read.status == CoeffTextStatus::ReadError) {
        const int err = errno;
        return Fail(StepFailureMessage(in.name, FileStep::Read,
                                       err != 0 ? SystemReason(err) : read.reason));
    }
    if (!read.Ok()) {
        return Fail(FileMessage(in.name, read.reason));
    }
    // A format named by --from wins over what the text looks like; detection runs only without it.
    const std::optional<CoeffFormat> from = o.from ? o.from : ConfigurationFormatOf(text);
    CoeffTextResult r;
    if (from == CoeffFormat::CamillaDsp) {
        CamillaDspOptions c;
        c.fs = o.fs;
        c.channel = o.channel;
        c.filterNames = o.filters;
        CamillaDspResult cr = ParseCamillaDsp(text, c);
        if (cr.needsRate) {
            // The file is fine; the command line lacks what converting it takes.
            Fail(FileMessage(in.name, cr.coeff.reason));
            return kExitUsage;
        }
        for (const std::string& w : cr.warnings) {
            Warn(FileMessage(in.name, "warning: " + w));
        }
        // From here a CamillaDSP result takes the same path as the other formats. Its
        // configuration warnings were printed above, apart from the coefficient warnings that r
        // carries.
        r = std::move(cr.coeff);
    } else if (from == CoeffFormat::MiniDspXml) {
        // Reached when the format was detected; with --from minidsp-xml, ParseArgs has already
        // refused the option.
        if (!o.filters.empty()) {
            return UsageError("convert: --filter is for camilladsp; minidsp-xml takes --channel");
        }
        r = ParseMiniDspXml(text, o.channel);
    } else {
        if (o.channel || !o.filters.empty()) {
            return UsageError(std::string("convert: ") + (o.channel ? "--channel" : "--filter") +
                              " is for camilladsp and minidsp-xml configurations");
        }
        // Passes o.from and not the detected format, so without --from the parser is told that the
        // format is open.
        r = ParseCoefficientText(text, o.from, o.fs);
    }
    if (r.status == CoeffTextStatus::NeedsSampleRate) {
        // The file is fine; the command line lacks what converting it takes.
        Fail(FileMessage(in.name, r.reason));
        return kExitUsage;
    }
    if (!r.Ok()) {
        return Fail(FileMessage(in.name, r.reason));
    }
    for (const std::string& w : r.warnings) {
        Warn(FileMessage(in.name, "warning: " + w));
    }
    // Checked before the output is opened, so too many sections cannot replace an existing file
    // with a cut-off cascade.
    if (r.stages.size() > CoeffFormatMaxSections(o.to)) {
        std::string holders;
        for (const CoeffFormat f : kCoeffFormats) {
            // Names the formats that could take this input: they must be writable and have room
            // for the actual number of sections.
            if (CoeffFormatWritable(f) && CoeffFormatMaxSections(f) >= r.stages.size()) {
                holders += (holders.empty() ? "" : ", ") + std::string(CoeffFormatName(f));
            }
        }
        return Fail(FileMessage(in.name, std::to_string(r.stages.size()) + " sections: a " +
                                             CoeffFormatName(o.to) + " file holds at most " +
                                             std::to_string(CoeffFormatMaxSections(o.to)) +
                                             "; --to " + holders + " can hold them"));
    }

    // Every stage that is not stable as written, whatever made it so; where the output
    // keeps 32 bits (Kestrin and CMSIS-DSP's float cascade), also what rounding does.
    const bool single = o.to == CoeffFormat::Kestrin || o.to == CoeffFormat::Cmsis;
    // These warnings do not stop the conversion or change its exit status; an unstable stage is
    // still written as it was read.
    for (const std::string& w : ConversionWarnings(r.stages, single)) {
        Warn(FileMessage(in.name, "warning: " + w));
    }

    // Names the format the parser reports, which may have been detected, and the input it came
    // from.
    const std::string origin = std::string(CoeffFormatName(r.format)) + ": " + in.name;
    return WriteOutput(o.output, WriteCoefficientText(o.to, r.stages, origin));
}

} // namespace kestrin::cli
