#pragma once
// Code arrays (ArrayLiteral.h) with their comments and MATLAB's continuations blanked out,
// and the input line of every byte kept beside them, so that messages still name the lines
// as written.
//
// - '#' and '%' start a comment to the end of the line; the comment goes, its line end
//   stays.
// - "..." continues a line: it, the rest of its line and the line end become one blank.
// - a string ("...", '...', or tripled) goes through whole, comment signs and all; a
//   single-quoted one ends at its line end at the latest, an unclosed one at the end.

#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct CommentFreeText {
    std::string text;
    // line[i] is the input line (from 1) of text[i]; one more entry, the line of the end.
    std::vector<int> line;
};

CommentFreeText StripComments(std::string_view in);

} // namespace kestrin
