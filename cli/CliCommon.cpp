/*
 * Holds the input, output and error paths that the verbs share. Messages meet in Warn, which Fail
 * and UsageError call before returning their exit status, so they get the same prefix and pass
 * through PrintableText. Opening and writing both depend on errno: it is cleared before the system
 * is asked and read when a failure message is built, so calls placed in between could change the
 * reason shown.
 */
#include "CliCommon.h"

#include "DecimalNumber.h"
#include "FileMessage.h"
#include "PrintableText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kestrin::cli {

std::string FormatDouble(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    char buf[64];
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out and
    // res.ec needs no test. No terminator is written, which is why the string is built from
    // res.ptr.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

int Fail(const std::string& message) {
    Warn(message);
    return kExitFailure;
}

void Warn(const std::string& message) {
    // The message is an argument and not the format, so a percent sign in a path is not taken as a
    // conversion. The temporary string lives until fprintf returns.
    std::fprintf(stderr, "kestrin-cli: %s\n", PrintableText(message).c_str());
}

int FinishStandardOutput() {
    // errno is left as it is: when an earlier write failed, its cause is still there.
    const bool flushed = std::fflush(stdout) == 0;
    // A flush can succeed with nothing left to write after an earlier write has failed; the
    // stream's error flag stays set and reveals that case.
    if (flushed && std::ferror(stdout) == 0) {
        return kExitOk;
    }
    return Fail(StepFailureMessage(kStandardOutputName, FileStep::Write, errno));
}

int WriteStandardOutput(std::string_view text) {
    // Cleared so that a failure is not explained by a stale errno from unrelated work. The count
    // fwrite returns can be ignored, because a short write sets the error flag tested in
    // FinishStandardOutput.
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FinishStandardOutput();
}

InputFile OpenInputFile(const std::string& arg) {
    InputFile in;
    const bool fromStdin = arg == "-";
    // From here on the name stands for the argument in messages, so "-" is reported as "standard
    // input".
    in.name = fromStdin ? std::string(kStandardInputName) : arg;
    errno = 0;
    in.source = fromStdin ? CFileByteSource::OpenStandardInput() : CFileByteSource::Open(arg);
    if (!in.source) {
        in.failure = CannotOpenMessage(in.name, errno);
    }
    return in;
}

CoeffLoadResult LoadCoefficientsArg(const std::string& arg) {
    const InputFile in = OpenInputFile(arg);
    // An open failure is put into the loader's own result type, so callers test one status and
    // print one message whether opening or reading failed.
    if (!in.source) {
        CoeffLoadResult r;
        r.status = CoeffStatus::CannotOpen;
        r.message = in.failure;
        return r;
    }
    return LoadCoefficients(*in.source, in.name);
}

std::optional<double> ParseFiniteNumber(std::string_view text) {
    // The project's exact decimal reader rather than from_chars, which refuses an underflow
    // (1e-400) as out of range though strtod and the coefficient readers take it as 0.
    const std::optional<CDecimalNumber> d = CDecimalNumber::Parse(text);
    if (!d) {
        return std::nullopt;
    }
    return NearestDouble(*d, CDecimalNumber::One());
}

// The pieces are printed in order to form one text: only the first starts with "usage:", and the
// later ones are indented to line up below it. The draw part exists only in builds with
// KESTRIN_HAVE_DRAW set.
void PrintUsage(std::FILE* to) {
    std::fputs(
        "usage: kestrin-cli response COEFF [--from FMT] [--fs HZ] | stages COEFF | info IN.wav|-\n"
        "       kestrin-cli --help | --version\n"
        "       kestrin-cli filter COEFF IN.wav|- OUT.wav|- [--from FMT] [--fs HZ] [--stats]\n"
        "           [SOUND]\n"
        "       kestrin-cli filter COEFF IN.wav... -d DIR [-j N] [--from FMT] [--fs HZ] [--stats]\n"
        "           [SOUND]\n"
        "           SOUND: [--format wav,flac,aiff,rf64,w64,caf] [--round] [--dither]\n"
        "           [--sample-format pcm8,pcm16,pcm24,pcm32,float,double] [--dither-seed N]\n"
        "           [--zero-state]\n",
        to);
    std::fputs(
        "       kestrin-cli convert [--from FMT] [--to FMT] [--fs HZ]\n"
        "           [--channel N] [--filter NAME]... IN [OUT]\n"
        "           (FMT: kestrin sos sox minidsp cmsis peq camilladsp minidsp-xml sos-literal "
        "ba c-biquad)\n"
        "       kestrin-cli check COEFF [--from FMT] [--fs HZ] [--json]\n",
        to);
    std::fputs(
        "       kestrin-cli freqz COEFF --fs HZ [--points N] [--log] [--sections]\n"
        "           [--from FMT] [--csv|--json]\n"
        "       kestrin-cli impulse COEFF [--step] [--length N] [--from FMT] [--csv|--json]\n"
        "       kestrin-cli spectrum IN.wav [--coeff COEFF] [--from FMT] [--fs HZ]\n"
        "           [--nperseg N] [--channel 1|2] [--csv|--json]\n",
        to);
#if KESTRIN_HAVE_DRAW
    std::fputs("       kestrin-cli draw "
               "response|coefficients|waves|poles|freqz|impulse|step|spectrum|wave\n"
               "           -o FILE.png|FILE.svg|FILE.pdf\n"
               "           [--coeff FILE] [--from FMT] [--wave FILE] [--fs HZ] [--gain-range DB]\n"
               "           [--gain-offset DB] [--size WxH] [--width N] [--height N]\n"
               "           [--log] [--unwrap] [--sections] [--page]\n"
               "           [--from-seconds S] [--to-seconds S] [--channel N] [--auto-scale]\n",
               to);
#endif
}

int UsageError(const std::string& message) {
    Warn(message);
    PrintUsage(stderr);
    return kExitUsage;
}

} // namespace kestrin::cli
