/*
 * Copies code text byte by byte, leaving out comments and turning continuations into a blank, and
 * notes the input line of what it keeps. The text and line arrays must grow in step, so a push to
 * one goes with a push to the other.
 */
#include "CommentFreeText.h"

#include <algorithm>
#include <cstddef>

namespace kestrin {

CommentFreeText StripComments(std::string_view in) {
    CommentFreeText c;
    c.text.reserve(in.size());
    c.line.reserve(in.size() + 1);
    int line = 1;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char ch = in[i];
        if (ch == '"' || ch == '\'') {
            // A string (a docstring, a dtype name) goes through whole, comment signs and all.
            const bool triple = in.substr(i, 3) == std::string(3, ch);
            const std::string_view close = triple ? in.substr(i, 3) : in.substr(i, 1);
            std::size_t end = in.find(close, i + close.size());
            if (!triple) {
                // A line feed found first ends the string and is copied with it, so the line count
                // still moves on. npos is the largest value, so min also copes with a quote that
                // is never closed.
                end = std::min(end, in.find('\n', i + 1));
            }
            end =
                end == std::string_view::npos ? in.size() : std::min(in.size(), end + close.size());
            for (; i < end; ++i) {
                c.text.push_back(in[i]);
                c.line.push_back(line);
                line += in[i] == '\n' ? 1 : 0;
            }
            // The loop header adds one again.
            --i;
            continue;
        }
        if (ch == '#' || ch == '%' || in.substr(i, 3) == "...") {
            // A continuation swallows its line end as well; a comment keeps it.
            const bool continuation = ch == '.';
            while (i < in.size() && in[i] != '\n') {
                ++i;
            }
            if (i < in.size() && continuation) {
                c.text.push_back(' ');
                c.line.push_back(line);
                ++line;
                continue;
            }
            if (i >= in.size()) {
                break;
            }
        }
        // After a comment, in[i] is the line feed that ended it.
        c.text.push_back(in[i]);
        c.line.push_back(line);
        if (in[i] == '\n') {
            ++line;
        }
    }
    c.line.push_back(line); // the end
    return c;
}

} // namespace kestrin
