/*
 * Offers the text to a test hook first and writes to standard error only what the hook does not
 * take.
 */
#include "Trace.h"

#include "TestHook.h"

#include <cstdio>

namespace kestrin {

void Trace(std::string_view text) {
    if (CTestHook* hook = TestHook(); hook != nullptr && hook->TakeTrace(text)) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace kestrin
