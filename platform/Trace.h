#pragma once
// The framework's debug trace: diagnostic lines for developers, not for users.

#include <string_view>

namespace kestrin {

// Writes the text as given (callers end their lines with '\n') to the trace sink, by
// default standard error.
void Trace(std::string_view text);

} // namespace kestrin
