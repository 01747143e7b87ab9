#pragma once
// The one shape of every failure message that names a file: "FILE: reason", one line.
// FILE is the path as it was given (or a stream's name, "standard input" or "standard
// output"), shown through PrintableText so that odd bytes in it cannot break the line. A
// failure the system reports names the step and then the system's own words:
//   "FILE: cannot open: No such file or directory"
//   "FILE: cannot read: Is a directory"
//   "FILE: cannot write: No space left on device"
// Other reasons say what is wrong with the file in plain words. Programs put their own name
// in front; the window shows none of them.

#include "PrintableText.h"

#include <cstring>
#include <string>
#include <string_view>

namespace kestrin {

inline std::string FileMessage(std::string_view file, std::string_view reason) {
    std::string out = PrintableText(file);
    out.append(": ").append(reason);
    return out;
}

// The system's words for an errno value; "unknown error" for 0 (nothing was left to say why).
inline std::string SystemReason(int err) {
    return err != 0 ? std::string(std::strerror(err)) : std::string("unknown error");
}

enum class FileStep { Open, Read, Write };

// "FILE: cannot open: reason" and its siblings; reason is the system's words or, where a
// layer below already put the cause into words (the replacing sink does), those words.
inline std::string StepFailureMessage(std::string_view file, FileStep step,
                                      std::string_view reason) {
    const char* const verb = step == FileStep::Open   ? "cannot open: "
                             : step == FileStep::Read ? "cannot read: "
                                                      : "cannot write: ";
    return FileMessage(file, std::string(verb).append(reason));
}

inline std::string StepFailureMessage(std::string_view file, FileStep step, int err) {
    return StepFailureMessage(file, step, SystemReason(err));
}

// "FILE: cannot open: reason" for the errno that a failed open left (0: not known).
inline std::string CannotOpenMessage(std::string_view file, int err) {
    return StepFailureMessage(file, FileStep::Open, err);
}

// "FILE: cannot read: reason" for the errno that a failed read left (0: not known).
inline std::string CannotReadMessage(std::string_view file, int err) {
    return StepFailureMessage(file, FileStep::Read, err);
}

// "FILE: cannot write: reason", reason in words of the layer that failed.
inline std::string CannotWriteMessage(std::string_view file, std::string_view reason) {
    return StepFailureMessage(file, FileStep::Write, reason);
}

} // namespace kestrin
