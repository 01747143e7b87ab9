#include "CliCommon.h"

#include "FileMessage.h"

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
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kestrin-cli: %s\n", message.c_str());
    return kExitFailure;
}

int FinishStandardOutput() {
    // errno is left as it is: when an earlier write failed, its cause is still there.
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0) {
        return kExitOk;
    }
    const int err = errno;
    return Fail(FileMessage(kStandardOutputName,
                            err != 0 ? std::string("write error: ") + std::strerror(err)
                                     : std::string("write error")));
}

void PrintUsage(std::FILE* to) {
    std::fputs(
        "usage: kestrin-cli response COEFF | stages COEFF | info IN.wav|- | --help | --version\n"
        "       kestrin-cli filter COEFF IN.wav|- OUT.wav|- [--stats]\n"
        "       kestrin-cli filter COEFF IN.wav... -d DIR [-j N] [--stats]\n",
        to);
    std::fputs("       kestrin-cli convert [--from FMT] [--to FMT] IN [OUT]"
               "   (FMT: kestrin sos sox minidsp cmsis)\n"
               "       kestrin-cli check COEFF [--fs HZ] [--json]\n",
               to);
#if KESTRIN_HAVE_DRAW
    std::fputs("       kestrin-cli draw response|coefficients|waves|poles\n"
               "           -o FILE.png|FILE.svg|FILE.pdf\n"
               "           [--coeff FILE] [--wave FILE] [--fs HZ] [--gain-range DB]\n"
               "           [--gain-offset DB] [--size WxH] [--page]\n",
               to);
#endif
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "kestrin-cli: %s\n", message.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}

} // namespace kestrin::cli
