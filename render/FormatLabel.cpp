#include "FormatLabel.h"

#include <cassert>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace kestrin {
namespace {

// One "C" locale object for the whole process; newlocale may fail only when out of memory,
// and then the process locale is used as it is.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Switches the calling thread to the "C" locale for the lifetime of the object.
class CThreadCLocale {
public:
    CThreadCLocale() {
        if (const locale_t c = CLocale(); c != static_cast<locale_t>(nullptr)) {
            m_previous = uselocale(c);
        }
    }
    ~CThreadCLocale() {
        if (m_previous != static_cast<locale_t>(nullptr)) {
            uselocale(m_previous);
        }
    }
    CThreadCLocale(const CThreadCLocale&) = delete;
    CThreadCLocale& operator=(const CThreadCLocale&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

} // namespace

std::string FormatLabel(const char* format, ...) {
    const CThreadCLocale cLocale;
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    // First pass measures, second pass writes: no fixed buffer can be too small.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // vsnprintf writes the terminating NUL too; std::string keeps room for it.
        const int written = std::vsnprintf(text.data(), text.size() + 1, format, again);
        assert(written == length);
        (void)written;
    }
    va_end(again);
    return text;
}

} // namespace kestrin
