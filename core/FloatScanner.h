#pragma once
// Reads one number the way the C library's formatted input reads "%f" into a float, in the
// "C" locale whatever the process locale is: white space skipped, an optional sign, then
// decimal digits with an optional point and exponent, a hexadecimal number after "0x", or
// "inf", "infinity", "nan" in any case. The characters are collected exactly as glibc's
// scanf collects them (one byte of push-back, so a dangling "e" or "e+" is consumed) and
// converted with a correctly rounded string-to-float conversion.

#include "ByteSource.h"

namespace kestrin {

enum class ScanStatus {
    Value,      // a number was read into value
    EndOfInput, // the input ended before anything but white space
    NotANumber  // the text at the position does not start a number
};

struct ScanResult {
    ScanStatus status;
    float value;
};

ScanResult ScanFloat(CCharReader& in);

} // namespace kestrin
