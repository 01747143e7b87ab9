/*
 * Reads and writes a text of comma-separated items in which a biquad heading opens a section and
 * key=value items fill it. The reader walks the lines, then the items of each line, and gathers
 * values in a single open section. The next heading or the end of the text completes that section
 * and appends it to the attempt; the first failure ends the reading. Reader and writer both flip
 * the sign of a1 and a2.
 */
#include "MiniDspFormat.h"

#include "CoefficientTokens.h"

#include <algorithm>
#include <array>

namespace kestrin::coeff {
namespace {

// The position of a key here is also its slot in the reader's value array, so the order must match
// the one in which a finished section is assembled.
constexpr std::string_view kMiniDspKeys[5] = {"b0", "b1", "b2", "a1", "a2"};

} // namespace

bool IsMiniDspHeading(std::string_view item) {
    // The length test is what refuses a bare "biquad": all_of is true for an empty range, so a
    // heading without digits would otherwise pass.
    if (item.size() <= 6 || LowerCopy(item.substr(0, 6)) != "biquad") {
        return false;
    }
    return std::all_of(item.begin() + 6, item.end(), IsDigit);
}

int MiniDspKey(std::string_view key) {
    const std::string k = LowerCopy(Trim(key));
    for (int i = 0; i < 5; ++i) {
        if (k == kMiniDspKeys[i]) {
            return i;
        }
    }
    return -1;
}

Attempt ReadMiniDsp(std::string_view text, const Markers& m) {
    Attempt a;
    a.format = CoeffFormat::MiniDsp;
    a.marker = m.minidsp;
    struct Open {
        std::string name;
        int line = 0;
        std::array<std::optional<CDecimalNumber>, 5> value; // b0 b1 b2 a1 a2 as written
    };
    std::optional<Open> open;
    // Finishes the open section, or does nothing when none is open, as at the first heading. Slots
    // are checked in key order, so a section holding just b0 and a1 is reported as lacking b1.
    const auto close = [&]() {
        if (!open) {
            return true;
        }
        for (std::size_t k = 0; k < 5; ++k) {
            if (!open->value[k]) {
                Fail(a, At(open->line) + open->name + " lacks " + std::string(kMiniDspKeys[k]),
                     false, false);
                return false;
            }
        }
        WrittenSection s;
        s.v = {*open->value[0], *open->value[1], *open->value[2], open->value[3]->Negated(),
               open->value[4]->Negated()};
        s.line = open->line;
        a.sections.push_back(std::move(s));
        open.reset();
        return true;
    };
    int lineNo = 0;
    for (const std::string_view line : SplitLines(text)) {
        ++lineNo;
        if (!Trim(line).empty() && Trim(line).front() == '#') {
            continue;
        }
        for (std::string_view item : SplitAt(line, ",")) {
            item = Trim(item);
            // The comma that ends "biquad1," leaves an empty item behind it, and a blank line
            // gives one too.
            if (item.empty()) {
                continue;
            }
            if (IsMiniDspHeading(item)) {
                if (!close()) {
                    return a;
                }
                open = Open{std::string(item), lineNo, {}};
                continue;
            }
            const std::size_t eq = item.find('=');
            const int key = eq == std::string_view::npos ? -1 : MiniDspKey(item.substr(0, eq));
            if (key < 0) {
                Fail(a,
                     At(lineNo) + Shown(item) +
                         (eq == std::string_view::npos ? " is not part of a biquad export"
                                                       : " is not one of b0=, b1=, b2=, a1=, a2="),
                     true, false);
                return a;
            }
            const auto slot = static_cast<std::size_t>(key);
            if (!open) {
                Fail(a, At(lineNo) + Shown(item) + " comes before the first biquad heading", false,
                     false);
                return a;
            }
            // A slot counts as given once it is set, so a repeated key fails even when both values
            // agree.
            if (open->value[slot]) {
                Fail(a,
                     At(lineNo) + open->name + " gives " + std::string(kMiniDspKeys[slot]) +
                         " twice",
                     false, false);
                return a;
            }
            std::string why;
            const std::optional<CDecimalNumber> d = Number(Trim(item.substr(eq + 1)), lineNo, why);
            if (!d) {
                Fail(a, why, true, false);
                return a;
            }
            open->value[slot] = *d;
        }
    }
    // No heading follows the last section, so it is finished here. A failure is already recorded
    // in the attempt, which is returned either way.
    close();
    return a;
}

std::string WriteMiniDsp(std::span<const ConvertedStage> stages) {
    std::string out;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const Biquad& c = stages[i].exact;
        // Subtracting from 0.0 instead of negating writes a zero feedback coefficient as plain
        // zero, not as minus zero.
        out += "biquad" + std::to_string(i + 1) + ",\nb0=" + ShortestDouble(c.a0) +
               ",\nb1=" + ShortestDouble(c.a1) + ",\nb2=" + ShortestDouble(c.a2) +
               ",\na1=" + ShortestDouble(0.0 - c.b1) + ",\na2=" + ShortestDouble(0.0 - c.b2) +
               (i + 1 < stages.size() ? ",\n" : "\n");
    }
    return out;
}

} // namespace kestrin::coeff
