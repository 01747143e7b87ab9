/*
 * Turns a benchmark's path argument into a label and filtering options, checking an explicit path
 * against the machine.
 */
#include "CascadePathChoice.h"

namespace kestrin::bench {

const char* PathName(CascadePath path) {
    switch (path) {
    case CascadePath::Scalar:
        return "portable";
    case CascadePath::Avx2:
        return "avx2";
    case CascadePath::Avx2TwoThreads:
        return "avx2-two-threads";
    case CascadePath::Avx512:
        return "avx512";
    case CascadePath::Avx512TwoThreads:
        return "avx512-two-threads";
    }
    return "unknown";
}

CPathChoice::CPathChoice(std::int64_t arg) {
    if (arg < 0) {
        // m_options keeps its default here; m_path only reports what the automatic choice selects.
        m_path = SelectedCascadePath();
        m_ok = true;
    } else {
        m_path = static_cast<CascadePath>(arg);
        m_ok = CascadePathSupported(m_path);
        // An unsupported path also leaves the default options, so test Ok() before using them.
        if (m_ok) {
            m_options.path = m_path;
        }
    }
}

} // namespace kestrin::bench
