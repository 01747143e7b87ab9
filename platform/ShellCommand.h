#pragma once
// The command line as the framework understands it: no argument asks for a new document, one
// file name for that file opened as the document. Options begin with '-'; "--" ends them.
// Anything else (an unknown option, a second file name) makes the command line invalid,
// with a reason for the user.

#include <string>
#include <vector>

namespace kestrin {

struct CShellCommand {
    enum class Kind { FileNew, FileOpen, Invalid };
    Kind kind = Kind::FileNew;
    std::string fileName; // FileOpen
    std::string error;    // Invalid: one line for the user

    // Parses the arguments after the program's name.
    static CShellCommand Parse(const std::vector<std::string>& args);
};

} // namespace kestrin
