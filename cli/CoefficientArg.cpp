/*
 * Chooses which reader's result stands for a coefficient argument and reports on it.
 * ReadCoefficientArg uses the format given by --from, or else tries the window's loader first and
 * other formats second on the same text. The choice is kept in byWindowLoader, which the accessors
 * of CoefficientArg and PrintCoefficientWarnings consult, so it must always agree with the member
 * that was filled. The option parsers return a usage message, or nothing on success.
 */
#include "CoefficientArg.h"

#include "ByteSource.h"
#include "FileMessage.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace kestrin::cli {
namespace {

// The window's loader on text already read (the whole file, or for a file too long to be
// coefficient text the file opened again). Reading the text once lets standard input be
// looked at both ways.
CoeffLoadResult WindowLoaderReading(const std::string& arg, const std::string& name,
                                    const std::string& text, bool whole) {
    // A named file can be opened again and read from its start, but standard input is already
    // consumed, so for "-" the text in hand has to do.
    if (!whole && arg != "-") {
        return LoadCoefficientsArg(arg);
    }
    CMemoryByteSource memory(text);
    return LoadCoefficients(memory, name);
}

} // namespace

std::string CoefficientWarning(const std::string& path, const CoeffLoadResult& loaded) {
    // A failed reading gives no warning, since its message is reported through Failure instead.
    if (!loaded.Ok() || !loaded.diagnostic.Warns()) {
        return {};
    }
    const std::string name = path == "-" ? std::string(kStandardInputName) : path;
    return FileMessage(name, "warning: " + CoeffWarningReason(loaded.diagnostic));
}

CoefficientArg ReadCoefficientArg(const std::string& arg, std::optional<CoeffFormat> from,
                                  std::optional<double> fs) {
    CoefficientArg out;
    const InputFile in = OpenInputFile(arg);
    if (!in.source) {
        // The reason goes into both results, so Failure returns it whichever side byWindowLoader
        // selects.
        out.byWindowLoader = !from;
        out.loaded.status = CoeffStatus::CannotOpen;
        out.loaded.message = in.failure;
        out.imported.reason = in.failure;
        return out;
    }
    if (from) {
        out.imported = ImportCoefficients(*in.source, in.name, from, fs);
        return out;
    }
    errno = 0;
    std::string text;
    const CoeffTextResult read = ReadWholeText(*in.source, text);
    if (read.status == CoeffTextStatus::ReadError) {
        // Saved at once, because the assignments that follow may allocate and change errno.
        const int err = errno;
        out.byWindowLoader = true;
        out.loaded.status = CoeffStatus::ReadError;
        out.loaded.message = CannotReadMessage(in.name, err);
        return out;
    }
    const bool whole = read.Ok();
    out.loaded = WindowLoaderReading(arg, in.name, text, whole);
    out.byWindowLoader = true;
    // Other formats are tried only when the text is whole and the loader read it but either
    // refused it or warned.
    if (!out.loaded.Read() || (out.loaded.Ok() && !out.loaded.diagnostic.Warns()) || !whole) {
        // A clean Kestrin file, or one that cannot be coefficient text of another tool.
        return out;
    }
    CoefficientImport other = ImportCoefficientText(text, in.name, std::nullopt, fs);
    // Missing --fs and ambiguity are failures too, yet they tell the user which option to add, so
    // they replace the loader's result. With any other failure the loader's own reading and
    // message stay.
    if (other.Ok() || other.needsFs || other.ambiguous) {
        out.byWindowLoader = false;
        out.imported = std::move(other);
    }
    return out;
}

void PrintCoefficientWarnings(const std::string& arg, const CoefficientArg& read) {
    if (read.byWindowLoader) {
        if (const std::string warning = CoefficientWarning(arg, read.loaded); !warning.empty()) {
            std::fprintf(stderr, "kestrin-cli: %s\n", warning.c_str());
        }
        return;
    }
    for (const std::string& w : read.imported.warnings) {
        Warn(w);
    }
}

// The reading is stored in read even on failure, so the caller can still inspect it. Warnings are
// printed only for a reading that will be used.
int ReadCoefficientArgOrFail(const std::string& arg, std::optional<CoeffFormat> from,
                             std::optional<double> fs, CoefficientArg& read) {
    read = ReadCoefficientArg(arg, from, fs);
    if (!read.Ok()) {
        Warn(read.Failure());
        return read.FailureStatus();
    }
    PrintCoefficientWarnings(arg, read);
    return kExitOk;
}

std::string FormatNames() {
    std::string names;
    for (const CoeffFormat f : kCoeffFormats) {
        // The list follows kCoeffFormats, so a format added there shows up in the usage messages
        // without a change here.
        names += (names.empty() ? "" : " ") + std::string(CoeffFormatName(f));
    }
    return names;
}

std::optional<std::string> ParseFromOption(const std::string& verb,
                                           const std::vector<std::string>& args, std::size_t& i,
                                           std::optional<CoeffFormat>& from) {
    if (from) {
        return verb + ": --from given twice";
    }
    if (i + 1 >= args.size()) {
        return verb + ": --from needs a format (" + FormatNames() + ")";
    }
    // Moves i onto the value, where it stays for the caller's loop to step past. With "--from" at
    // index 3 the value is args[4], which is also what the message below quotes. On an unknown
    // name from remains unset.
    const std::optional<CoeffFormat> f = CoeffFormatFromName(args[++i]);
    if (!f) {
        return verb + ": unknown format '" + args[i] + "' (" + FormatNames() + ")";
    }
    from = f;
    return std::nullopt;
}

std::optional<std::string> ParseFsOption(const std::string& verb,
                                         const std::vector<std::string>& args, std::size_t& i,
                                         std::optional<double>& fs) {
    if (fs) {
        return verb + ": --fs given twice";
    }
    if (i + 1 >= args.size()) {
        return verb + ": --fs needs a sampling frequency in Hz";
    }
    const std::optional<double> value = ParseFiniteNumber(args[++i]);
    // Written as a negated comparison, so zero and negative values are refused along with text
    // that is no number; "--fs 0" ends here.
    if (!value || !(*value > 0.0)) {
        return verb + ": --fs: '" + args[i] + "' is not a positive number";
    }
    fs = value;
    return std::nullopt;
}

} // namespace kestrin::cli
