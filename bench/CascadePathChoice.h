#pragma once
// The cascade paths as the benchmarks name and choose them. A benchmark's path argument is
// -1 for the automatic choice, otherwise the CascadePath of that value (bench/speed_table.py
// counts on this order).

#include "CascadeKernel.h"

#include <cstdint>

namespace kestrin::bench {

inline constexpr CascadePath kCascadePaths[] = {CascadePath::Scalar, CascadePath::Avx2,
                                                CascadePath::Avx2TwoThreads, CascadePath::Avx512,
                                                CascadePath::Avx512TwoThreads};

// The label of a path in the report: "portable", "avx2", "avx2-two-threads", ...
const char* PathName(CascadePath path);

// The path of the argument and the options that make a filtering take it; Ok() is false
// when this machine cannot run it.
class CPathChoice {
public:
    explicit CPathChoice(std::int64_t arg);
    bool Ok() const { return m_ok; }
    CascadePath Path() const { return m_path; }
    const CascadeOptions& Options() const { return m_options; }

private:
    CascadePath m_path = CascadePath::Scalar;
    bool m_ok = false;
    CascadeOptions m_options; // the automatic choice for -1
};

} // namespace kestrin::bench
