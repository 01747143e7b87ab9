#pragma once
// Chart labels as the C library's formatted output writes them ("%10.3f", "%7d", ...), but
// always in the "C" locale: a decimal point, never a comma, whatever the process locale is
// (Qt sets the C locale from the environment when an application starts).
//
// The text is formatted whole, however long the value makes it: a huge number gives a long
// string and an infinity gives "inf", as printf would. Only the caller's thread switches
// locale, and only for the duration of the call.

#include <string>

namespace kestrin {

std::string FormatLabel(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kestrin
