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

// Prints "kestrin-cli: <message>" on standard error and returns kExitFailure.
int Fail(const std::string& message);

// Prints "kestrin-cli: <message>" and the usage line on standard error; returns kExitUsage.
int UsageError(const std::string& message);

void PrintUsage(std::FILE* to);

} // namespace kestrin::cli
