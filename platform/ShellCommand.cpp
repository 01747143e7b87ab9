/*
 * Walks the arguments from left to right and stops at the first one that makes the command line
 * invalid; with nothing to open, the default kind FileNew stands.
 */
#include "ShellCommand.h"

namespace kestrin {

CShellCommand CShellCommand::Parse(const std::vector<std::string>& args) {
    CShellCommand cmd;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" has size 1 and so counts as a file name, as does "-x" after "--".
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            cmd.kind = Kind::Invalid;
            cmd.error = "unknown option '" + arg + "'";
            return cmd;
        }
        // The kind doubles as the mark that a file name has been seen.
        if (cmd.kind == Kind::FileOpen) {
            cmd.kind = Kind::Invalid;
            cmd.error = "only one file can be opened";
            return cmd;
        }
        if (arg.empty()) {
            cmd.kind = Kind::Invalid;
            cmd.error = "empty file name";
            return cmd;
        }
        cmd.kind = Kind::FileOpen;
        cmd.fileName = arg;
    }
    return cmd;
}

} // namespace kestrin
