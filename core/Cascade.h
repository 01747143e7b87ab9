#pragma once
// A filter as Kestrin holds it: 1 to kMaxSections biquad sections run one after another,
// section 0 first. The value knows nothing of files, sampling frequencies or clipping:
// readers make one, the response, the analysis and the filter read one, and the output
// format decides how results are clipped.
//
// Invariant: 1 <= Size() <= kMaxSections. A default Cascade is one pass-through section.
// Making one from fewer or more sections is misuse (an assertion); readers check the
// count themselves and refuse with a reason (FromSections gives the checked road).

#include "Biquad.h"

#include <cassert>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kestrin {

class Cascade {
public:
    static constexpr std::size_t kMaxSections = 64;

    Cascade() : m_sections{Biquad::PassThrough()} {}
    explicit Cascade(std::vector<Biquad> sections) : m_sections(std::move(sections)) {
        assert(!m_sections.empty() && m_sections.size() <= kMaxSections);
    }

    // nullopt for no section or more than kMaxSections.
    static std::optional<Cascade> FromSections(std::vector<Biquad> sections) {
        if (sections.empty() || sections.size() > kMaxSections) {
            return std::nullopt;
        }
        return Cascade(std::move(sections));
    }

    std::size_t Size() const { return m_sections.size(); }
    std::span<const Biquad> Sections() const { return m_sections; }
    const Biquad& operator[](std::size_t i) const {
        assert(i < m_sections.size());
        return m_sections[i];
    }
    Biquad& operator[](std::size_t i) {
        assert(i < m_sections.size());
        return m_sections[i];
    }

    // Adds a section after the last; the cascade must have room.
    void Append(const Biquad& section) {
        assert(m_sections.size() < kMaxSections);
        m_sections.push_back(section);
    }

    // Multiplies the whole filter by `gain`, folded into section 0's numerator (a preamp).
    void ScaleGain(double gain) {
        m_sections[0].a0 *= gain;
        m_sections[0].a1 *= gain;
        m_sections[0].a2 *= gain;
    }

    friend bool operator==(const Cascade&, const Cascade&) = default;

private:
    std::vector<Biquad> m_sections;
};

} // namespace kestrin
