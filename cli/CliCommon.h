#pragma once
// Shared pieces of the command-line verbs: number formatting, errors, usage.

#include "ByteSource.h"
#include "CoefficientReader.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // a file could not be read, written or used
inline constexpr int kExitUsage = 2;   // the command line itself is wrong

// The shortest text that reads back to the same double, independent of the locale;
// infinities and NaN as "inf", "-inf" and "nan".
std::string FormatDouble(double value);

// Prints "kestrin-cli: <message>" on standard error and returns kExitFailure. Messages
// about a file are "FILE: reason" (FileMessage.h). Whatever the message echoes (a path, an
// option's value, text of a file) is shown through PrintableText, so it stays one line.
int Fail(const std::string& message);

// Prints "kestrin-cli: <message>" on standard error, shown as Fail shows it, and goes on.
void Warn(const std::string& message);

// The names that stand for "-" in messages.
inline constexpr std::string_view kStandardInputName = "standard input";
inline constexpr std::string_view kStandardOutputName = "standard output";

// Flushes standard output: kExitOk when everything written to it arrived, otherwise
// "kestrin-cli: standard output: cannot write: <the system's reason>" and kExitFailure. A
// write that failed earlier counts too, though nothing is left to flush.
int FinishStandardOutput();

// Writes text to standard output and finishes it (FinishStandardOutput).
int WriteStandardOutput(std::string_view text);

// A file named on the command line for reading: "-" is standard input, for every verb.
struct InputFile {
    std::unique_ptr<CFileByteSource> source; // null when it could not be opened
    std::string name;                        // the name in messages: the path or "standard input"
    std::string failure; // when source is null: "NAME: cannot open: <the system's reason>"
};
InputFile OpenInputFile(const std::string& arg);

// Reads the coefficient file named by arg ("-": standard input) as the window's load
// command does. Anything but a file that holds at least one number is a failure here (the
// window would stay silent about it); the message is "NAME: reason".
CoeffLoadResult LoadCoefficientsArg(const std::string& arg);

// A finite decimal number, read the same in every locale, with an optional sign; a value
// too small for a double is 0 (as strtod rounds it), one too large is refused.
std::optional<double> ParseFiniteNumber(std::string_view text);

// Prints "kestrin-cli: <message>" and the usage line on standard error; returns kExitUsage.
int UsageError(const std::string& message);

void PrintUsage(std::FILE* to);

} // namespace kestrin::cli
