#pragma once
// The one shape of every failure message that names a file: "FILE: reason", one line.
// FILE is the path as it was given (or a stream's name); the reason says what went wrong,
// starting with the step for failures the system reports ("cannot open: ...",
// "read error: ..."). Programs put their own name in front; the window shows none of them.

#include <cstring>
#include <string>
#include <string_view>

namespace kestrin {

inline std::string FileMessage(std::string_view file, std::string_view reason) {
    std::string out;
    out.reserve(file.size() + 2 + reason.size());
    out.append(file).append(": ").append(reason);
    return out;
}

// "FILE: cannot open: reason" for the errno that a failed open left (0: not known).
inline std::string CannotOpenMessage(std::string_view file, int err) {
    return FileMessage(file, std::string("cannot open: ") +
                                 (err != 0 ? std::strerror(err) : "unknown error"));
}

} // namespace kestrin
