#pragma once
// Text from a file or a command line, made safe to show in a one-line message.
//
// Valid UTF-8 that a reader can see passes unchanged (Japanese included). Everything else
// is spelled out so that the line stays one line and says which bytes were there:
//   - a byte that does not belong to valid UTF-8 (a stray continuation byte, a truncated or
//     overlong sequence, a surrogate, a code point past U+10FFFF) becomes \xHH;
//   - the C0 controls and DEL become \t, \n, \r, or \xHH for the others;
//   - code points that show nothing (U+00AD, U+200B to U+200F, U+2028, U+2029, U+2060,
//     U+FEFF, and the C1 controls U+0080 to U+009F) become \u{HHHH};
//   - a backslash stays a single backslash: the result is for people, not for parsing back.
// It allocates the result and keeps no state; any input is accepted.

#include <string>
#include <string_view>

namespace kestrin {

std::string PrintableText(std::string_view text);

} // namespace kestrin
