#pragma once
// The words and lines of parametric EQ text (ParametricEqFormat.h): how its lines are split
// and told apart, and how its numbers and its messages are spelled. Words are matched without
// regard to case; blanks and tabs (and CR, VT, FF) in any number separate them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::peq {

// A UTF-8 byte-order mark, passed over at the very start of a text.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// ASCII letters in lower case; every other byte as it is.
std::string LowerCopy(std::string_view s);
// Without blanks at either end.
std::string_view Trim(std::string_view s);
// The words between blanks, none empty.
std::vector<std::string_view> Words(std::string_view s);
// The lines between line feeds (a CR before one stays, as a blank), the last one too.
std::vector<std::string_view> Lines(std::string_view text);

// A piece of the text as messages show it: quoted, printable, at most 60 characters.
std::string Quoted(std::string_view s);
// "line N: ", the start of a message about line N (from 1).
std::string At(int line);

// A plain decimal, as the other coefficient formats spell numbers, as the nearest double;
// nothing for anything else or a value beyond double range.
std::optional<double> Decimal(std::string_view token);
// "6dB" or "12dB" and the like (any case): the number before the unit, written as one word.
std::optional<double> JoinedDb(std::string_view word);

// "Filter", "Filter 3", "filter  12" before a colon: the rest after the colon, or nothing.
std::optional<std::string_view> FilterBody(std::string_view line);
// A filter line whose first word is ON or OFF.
bool IsFilterLine(std::string_view line);
// A line that starts "Preamp:".
bool IsPreampLine(std::string_view line);
// REW's heading "Filter Settings file".
bool IsRewHeading(std::string_view line);

} // namespace kestrin::peq
