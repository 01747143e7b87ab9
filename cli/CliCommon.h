#pragma once
// Shared pieces of the command-line verbs: number formatting, errors, usage.

#include <cstdio>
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
// about a file are "FILE: reason" (FileMessage.h).
int Fail(const std::string& message);

// The name that stands for standard output in messages.
inline constexpr std::string_view kStandardOutputName = "standard output";

// Flushes standard output: kExitOk when everything written to it arrived, otherwise
// "kestrin-cli: standard output: write error: ..." and kExitFailure. A write that failed
// earlier counts too, though nothing is left to flush.
int FinishStandardOutput();

// Prints "kestrin-cli: <message>" and the usage line on standard error; returns kExitUsage.
int UsageError(const std::string& message);

void PrintUsage(std::FILE* to);

} // namespace kestrin::cli
