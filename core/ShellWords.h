#pragma once
// Words as a POSIX shell splits a command line, for SoX command lines and effect chains
// (SoxFormat.h): blanks separate words; single and double quotes group (no expansion inside
// either); a backslash escapes the next character, and a backslash before a line end (LF or
// CR LF) joins the lines; '#' at the start of a word comments out the rest of its line.
// Each word keeps the line (from 1) it starts on.

#include <string>
#include <string_view>
#include <vector>

namespace kestrin::coeff {

struct ShellToken {
    std::string text;
    int line = 0;
};

// Appends the words of text to out. False, with a reason ("line N: unclosed quote"), when a
// quote is never closed; out then holds the words before it.
bool ShellWords(std::string_view text, std::vector<ShellToken>& out, std::string& reason);

} // namespace kestrin::coeff
