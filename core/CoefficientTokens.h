#pragma once
// The pieces the coefficient list formats (CoefficientFormat.h) are made of: blanks, lines
// and tokens, numbers as written (exactly, as decimals) and as written back out, and a piece
// of the input as a message shows it. Locale independent: only ASCII is told apart.

#include "DecimalNumber.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::coeff {

bool IsBlank(char c); // a blank, a tab, CR, VT or FF
bool IsSpace(char c); // a blank or a line feed
bool IsDigit(char c); // 0 to 9

std::string_view Trim(std::string_view s); // without spaces at either end
std::string LowerCopy(std::string_view s); // ASCII letters in lower case, other bytes kept

// A piece of the input for a message: quoted, at most 40 bytes (not cutting a character),
// shown through PrintableText so that a message stays one line that says what was there.
std::string Shown(std::string_view s);
// "line N: ", the start of a message about line N (from 1).
std::string At(int line);

// The lines of the text, without their line ends (LF or CR LF); line i + 1 is element i.
std::vector<std::string_view> SplitLines(std::string_view text);
// The tokens of a line between runs of the separator characters, none empty.
std::vector<std::string_view> SplitAt(std::string_view line, std::string_view separators);

// A number token, exactly as written; nothing, with the reason ("line N: ..."), for one that
// is not a number, is out of range or has too many digits.
std::optional<CDecimalNumber> Number(std::string_view token, int line, std::string& reason);
// A C number: a decimal with at most one f, F, l or L suffix; *suffixed is set when one is
// there.
std::optional<CDecimalNumber> CNumber(std::string_view token, int line, std::string& reason,
                                      bool* suffixed = nullptr);
bool IsCNumber(std::string_view token, bool* suffixed = nullptr);

// "0" for a zero (of either sign), else the shortest text that reads back as v.
std::string ShortestDouble(double v);
// "0" for a zero (of either sign), else v with nine significant digits: it reads back as v.
std::string NineDigits(float v);
// The text with each control character replaced by '?', for a comment of the output.
std::string Sanitised(std::string_view s);

} // namespace kestrin::coeff
