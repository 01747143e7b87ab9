/*
 * The outer loop skips what lies between words, and the inner loop gathers one word from plain,
 * quoted and escaped pieces. Both share the index and the line counter, which has to move with
 * each newline consumed, or later words and errors would name the wrong line.
 */
#include "ShellWords.h"

#include "CoefficientTokens.h"

#include <algorithm>

namespace kestrin::coeff {

bool ShellWords(std::string_view text, std::vector<ShellToken>& out, std::string& reason) {
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            // Stops before the newline, so that the outer loop counts it.
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        // Taken here, before a word is begun, since a join followed by a blank would otherwise
        // yield an empty word.
        if (c == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '\n' ||
             (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))) {
            i += text[i + 1] == '\n' ? 2U : 3U;
            ++line;
            continue;
        }
        ShellToken tok;
        tok.line = line;
        while (i < text.size() && !IsSpace(text[i])) {
            const char d = text[i];
            if (d == '\'' || d == '"') {
                const std::size_t close = text.find(d, i + 1);
                if (close == std::string_view::npos) {
                    // Newlines inside quotes are counted only once the closing quote is found, so
                    // this names the line where the quote opens.
                    reason = At(line) + "unclosed quote";
                    return false;
                }
                const std::string_view inner = text.substr(i + 1, close - i - 1);
                line += static_cast<int>(std::count(inner.begin(), inner.end(), '\n'));
                // Pieces that touch form one word: a'b c'd gives "ab cd", and '' alone gives an
                // empty word.
                tok.text.append(inner);
                i = close + 1;
            } else if (d == '\\' && i + 1 < text.size()) {
                if (text[i + 1] == '\n') {
                    ++line;
                } else {
                    tok.text.push_back(text[i + 1]);
                }
                i += 2;
            } else {
                // A backslash that ends the text has nothing to escape and is kept.
                tok.text.push_back(d);
                ++i;
            }
        }
        out.push_back(std::move(tok));
    }
    return true;
}

} // namespace kestrin::coeff
