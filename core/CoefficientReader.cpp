#include "AnalysisState.h"
#include "ByteSource.h"
#include "FileMessage.h"
#include "FloatScanner.h"

#include <cerrno>
#include <cstring>

namespace kestrin {

CoeffLoadResult CAnalysisState::LoadCoefficients(const std::string& path) {
    errno = 0;
    auto file = CFileByteSource::Open(path);
    if (!file) {
        const int err = errno;
        return {CoeffStatus::CannotOpen, CannotOpenMessage(path, err)};
    }
    return LoadCoefficients(*file, path);
}

CoeffLoadResult CAnalysisState::LoadCoefficients(CByteSource& source, const std::string& name) {
    errno = 0; // so that a failed read leaves its own cause
    ResetToPassThrough(*this);

    double* const fields[5] = {m_a0, m_a1, m_a2, m_b1, m_b2};
    CCharReader in(source);
    int n = 0;
    while (n < kMaxCoefficients) {
        const ScanResult r = ScanFloat(in);
        if (r.status != ScanStatus::Value) {
            break;
        }
        fields[n % 5][n / 5] = static_cast<double>(r.value);
        ++n;
    }

    if (n > 0) {
        m_nStages = (n - 1) / 5 + 1;
    } else {
        // The file held no number: every stage is pass-through, and one of them is used, so
        // the response is flat and a wave passes through (a count of 0 would silence it).
        m_nStages = 1;
    }

    if (source.Failed()) {
        return {CoeffStatus::ReadError, CannotReadMessage(name, errno)};
    }
    if (n == 0) {
        return {CoeffStatus::NoNumber, FileMessage(name, "holds no number")};
    }
    return {};
}

} // namespace kestrin
