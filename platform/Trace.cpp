#include "Trace.h"

#include "SeamsInternal.h"

#include <cstdio>
#include <string>

namespace kestrin {

void Trace(std::string_view text) {
    const auto& sink = seams::internal::TraceSink();
    if (sink) {
        sink(std::string(text));
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace kestrin
