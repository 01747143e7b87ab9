#pragma once
// An owned, zero-filled array of doubles: one channel of samples. It frees itself, cannot
// be copied, and knows its length, so nobody can leak it, free it twice or index past it
// without an assertion saying so. Arrays of 8 MiB and more are asked to come in huge pages
// where the system offers them (only a hint: the content is the same).

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>

namespace kestrin {

class CSampleArray {
public:
    CSampleArray() = default;
    CSampleArray(CSampleArray&&) noexcept = default;
    CSampleArray& operator=(CSampleArray&&) noexcept = default;

    // Replaces the content with count zeros. Returns false, leaving the array empty, when
    // the memory cannot be had. A count of 0 gives an allocated array of length 0.
    bool Allocate(std::size_t count);

    void Release() {
        m_data.reset();
        m_size = 0;
    }

    bool Allocated() const { return m_data != nullptr; }
    std::size_t size() const { return m_size; }
    double* data() { return m_data.get(); }
    const double* data() const { return m_data.get(); }
    std::span<double> span() { return {m_data.get(), m_size}; }
    std::span<const double> span() const { return {m_data.get(), m_size}; }

    double& operator[](std::size_t i) {
        assert(i < m_size);
        return m_data[i];
    }
    const double& operator[](std::size_t i) const {
        assert(i < m_size);
        return m_data[i];
    }

private:
    struct FreeDeleter {
        void operator()(double* p) const { std::free(p); }
    };
    std::unique_ptr<double[], FreeDeleter> m_data;
    std::size_t m_size = 0;
};

} // namespace kestrin
