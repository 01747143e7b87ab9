/*
 * Checks the picture DrawPoleZero makes by reading back the lines and texts left on a recording
 * surface. Draw loads the stages into a fresh state and returns the recording. MarksIn turns the
 * lines of one stage's colour back into mark centres, and Expected works out from a root and the
 * extent where a centre has to be, so the tests can compare the two. In a stage's five numbers,
 * {1, 2, 1, -1, 0.5} stands for (z^2 + 2z + 1) / (z^2 - z + 0.5).
 */
#include "PoleZeroChart.h"
#include "ChartTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using test::ExpectPenDiscipline;
using test::LinesIn;
using Complex = std::complex<double>;

constexpr int kX0 = 60;
constexpr int kY0 = 70;
constexpr int kHalf = kPoleZeroSide / 2;

// The reset comes first so that slots past the given stages do not depend on what the state held
// before. An empty list is allowed and sets the count to 0.
void SetStages(CAnalysisState& s, const std::vector<Biquad>& stages) {
    ResetToPassThrough(s);
    for (std::size_t i = 0; i < stages.size(); ++i) {
        SetStageAt(s, static_cast<int>(i), stages[i]);
    }
    s.m_nStages = static_cast<int>(stages.size());
}

CRecordingSurface Draw(const std::vector<Biquad>& stages) {
    CAnalysisState s;
    SetStages(s, stages);
    CRecordingSurface dc;
    DrawPoleZero(dc, kX0, kY0, s);
    return dc;
}

struct Mark {
    int x, y;
    bool operator==(const Mark&) const = default;
};

// Where the chart must put z for the given extent: truncation after the scale.
Mark Expected(Complex z, double extent) {
    // y runs down the surface, so the imaginary part is subtracted. For z = -1 and extent 1.1 the
    // x offset is kHalf - kHalf / 1.1 = kHalf / 11, an eleventh of the half side in from the left
    // edge.
    const double u = kHalf / extent;
    return {kX0 + static_cast<int>(kHalf + z.real() * u),
            kY0 + static_cast<int>(kHalf - z.imag() * u)};
}

// The centres of the x marks (two diagonals of 8 units) and of the o marks (rings of
// twelve segments starting four units right of the centre) drawn in one colour inside the
// plot area; the legend's samples lie to its right and are left out.
struct Marks {
    std::vector<Mark> x;
    std::vector<Mark> o;
};

// Walks the lines in drawing order and takes whole marks: 2 lines for an x, 12 for a ring. The
// checks are EXPECT, since ASSERT needs a function that returns void, so the loop has to stay in
// bounds even after one fails.
Marks MarksIn(const CRecordingSurface& dc, ColorRef colour) {
    Marks m;
    const std::vector<RecordedLine> lines = LinesIn(dc, colour, PS_SOLID);
    for (std::size_t i = 0; i < lines.size();) {
        const RecordedLine& l = lines[i];
        // A ring starts at its rightmost point, so its first segment cannot run 8 to the right and
        // be taken for a diagonal. The size test keeps lines[i + 1] in range.
        if (l.x2 - l.x1 == 8 && l.y2 - l.y1 == 8 && i + 1 < lines.size()) {
            const RecordedLine& k = lines[i + 1];
            EXPECT_EQ(k.x2 - k.x1, 8);
            EXPECT_EQ(k.y1 - k.y2, 8);
            if (l.x1 < kX0 + kPoleZeroSide) {
                m.x.push_back({l.x1 + 4, l.y1 + 4});
            }
            i += 2;
        } else {
            EXPECT_LE(i + 12, lines.size());
            const Mark centre{l.x1 - 4, l.y1};
            for (std::size_t k = i; k < i + 12 && k < lines.size(); ++k) {
                EXPECT_LE(std::abs(lines[k].x2 - centre.x), 4);
                EXPECT_LE(std::abs(lines[k].y2 - centre.y), 4);
            }
            // The min keeps the index valid when fewer than 12 lines are left, which the check
            // above has already reported.
            EXPECT_EQ(lines[std::min(i + 11, lines.size() - 1)].x2, l.x1) << "ring closes";
            if (l.x1 < kX0 + kPoleZeroSide) {
                m.o.push_back(centre);
            }
            i += 12;
        }
    }
    return m;
}

std::vector<std::string> TextsOf(const CRecordingSurface& dc) {
    std::vector<std::string> out;
    for (const RecordedText& t : dc.Texts()) {
        out.push_back(t.text);
    }
    return out;
}

// Compares the whole text, so looking for "1.10" does not find "-1.10".
bool HasText(const CRecordingSurface& dc, const std::string& text) {
    const std::vector<std::string> all = TextsOf(dc);
    return std::find(all.begin(), all.end(), text) != all.end();
}

TEST(PoleZeroChart, MarksEachStageWhereItsRootsAre) {
    // Stage 1: poles 0.5 +- 0.5i, a double zero at -1. Stage 2: poles 0.9 and -0.3, zeros
    // +-i. Stage 3: poles +-0.8i, zeros at 0 (twice, a0 z^2 only).
    const std::vector<Biquad> stages = {
        {1, 2, 1, -1, 0.5}, {1, 0, 1, -0.6, -0.27}, {1, 0, 0, 0, 0.64}};
    const CRecordingSurface dc = Draw(stages);
    const double extent = 1.1;
    // Order counts, since marks are compared as lists: the root of larger magnitude first, as 0.9
    // before -0.3, and in a conjugate pair the one with the positive imaginary part.
    const std::vector<std::vector<Complex>> poles = {
        {{0.5, 0.5}, {0.5, -0.5}}, {{0.9, 0}, {-0.3, 0}}, {{0, 0.8}, {0, -0.8}}};
    const std::vector<std::vector<Complex>> zeros = {
        {{-1, 0}, {-1, 0}}, {{0, 1}, {0, -1}}, {{0, 0}, {0, 0}}};
    for (std::size_t s = 0; s < stages.size(); ++s) {
        SCOPED_TRACE("stage " + std::to_string(s + 1));
        const Marks m = MarksIn(dc, kStageColours[s]);
        std::vector<Mark> wantX;
        std::vector<Mark> wantO;
        for (const Complex& z : poles[s]) {
            wantX.push_back(Expected(z, extent));
        }
        for (const Complex& z : zeros[s]) {
            wantO.push_back(Expected(z, extent));
        }
        EXPECT_EQ(m.x, wantX);
        EXPECT_EQ(m.o, wantO);
    }
    // The legend: one entry a stage, in order, down the right of the area.
    std::vector<RecordedText> legend;
    for (const RecordedText& t : dc.Texts()) {
        if (t.text.rfind("IIR ", 0) == 0) {
            legend.push_back(t);
        }
    }
    ASSERT_EQ(legend.size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(legend[s].text, "IIR " + std::to_string(s + 1));
        EXPECT_GT(legend[s].x, kX0 + kPoleZeroSide);
        EXPECT_EQ(legend[s].x, legend[0].x);
        if (s > 0) {
            EXPECT_GT(legend[s].y, legend[s - 1].y);
        }
    }
    // Multiplicities: the two zeros at -1 and the two at 0, beside their marks.
    for (const Complex& z : {Complex(-1, 0), Complex(0, 0)}) {
        const Mark at = Expected(z, extent);
        int found = 0;
        for (const RecordedText& t : dc.Texts()) {
            // The label may stand up to 12 units sideways and 20 up or down from the centre. A
            // double root has two marks on one spot but only one count.
            if (t.text == "2" && std::abs(t.x - at.x) <= 12 && std::abs(t.y - at.y) <= 20) {
                ++found;
            }
        }
        EXPECT_EQ(found, 1) << z;
    }
    EXPECT_FALSE(HasText(dc, "1"));
}

TEST(PoleZeroChart, AxesUnitCircleFrameAndPens) {
    const CRecordingSurface dc = Draw({{1, 2, 1, -1, 0.5}});
    // Pens in order: axes, unit circle, the stage; each deleted after use.
    ExpectPenDiscipline(dc, {kPoleZeroGridColour, kPoleZeroCircleColour, kStageColours[0]},
                        {PS_DOT, PS_SOLID, PS_SOLID});
    const std::vector<RecordedLine> axes = LinesIn(dc, kPoleZeroGridColour, PS_DOT);
    const std::vector<RecordedLine> wantAxes = {
        {kX0, kY0 + kHalf, kX0 + kPoleZeroSide, kY0 + kHalf, PS_DOT, kPoleZeroGridColour},
        {kX0 + kHalf, kY0, kX0 + kHalf, kY0 + kPoleZeroSide, PS_DOT, kPoleZeroGridColour}};
    EXPECT_EQ(axes, wantAxes);

    const std::vector<RecordedLine> circle = LinesIn(dc, kPoleZeroCircleColour, PS_SOLID);
    ASSERT_GE(circle.size(), 60u);
    const double radius = kHalf / 1.1;
    for (const RecordedLine& l : circle) {
        const double r = std::hypot(l.x2 - (kX0 + kHalf), l.y2 - (kY0 + kHalf));
        // Cutting both coordinates to whole units shifts a point by less than 1 along each axis,
        // so by less than 1.42 in all, which 1.5 covers.
        EXPECT_NEAR(r, radius, 1.5) << l.x2 << "," << l.y2;
        EXPECT_LE(std::hypot(l.x2 - l.x1, l.y2 - l.y1), 2 * std::numbers::pi * radius / 60);
    }
    EXPECT_EQ(circle.front().x1, circle.back().x2);
    EXPECT_EQ(circle.front().y1, circle.back().y2);

    // Colour 0 has no entry in the pen list above. The sides are expected in the order top,
    // bottom, left, right.
    const std::vector<RecordedLine> frame = LinesIn(dc, 0, PS_SOLID);
    const int e = kPoleZeroSide;
    const std::vector<RecordedLine> wantFrame = {{kX0, kY0, kX0 + e, kY0, PS_SOLID, 0},
                                                 {kX0, kY0 + e, kX0 + e, kY0 + e, PS_SOLID, 0},
                                                 {kX0, kY0, kX0, kY0 + e, PS_SOLID, 0},
                                                 {kX0 + e, kY0, kX0 + e, kY0 + e, PS_SOLID, 0}};
    EXPECT_EQ(frame, wantFrame);

    EXPECT_TRUE(HasText(dc, kPoleZeroTitle));
    EXPECT_TRUE(HasText(dc, "Re"));
    EXPECT_TRUE(HasText(dc, "Im"));
    // The extent outside the frame: under the bottom corners and left of the left edge.
    int inside = 0;
    for (const RecordedText& t : dc.Texts()) {
        if (t.text == "1.10" || t.text == "-1.10") {
            EXPECT_TRUE(t.y >= kY0 + e || t.x < kX0) << t.text << " at " << t.x << "," << t.y;
            ++inside;
        }
    }
    EXPECT_EQ(inside, 4);
}

TEST(PoleZeroChart, TheViewGrowsToHoldEveryFiniteRoot) {
    struct Case {
        const char* name;
        std::vector<Biquad> stages;
        double extent;
        std::vector<Complex> zeros; // of stage 1, finite, in order
    };
    // The extent is 1.1 times the farthest finite root, zero or pole, and at least 1.1: zeros at 2
    // and 0.5 give 2 * 1.1 = 2.2. The numerator {0, 1, 0.5} is only z + 0.5, so its one finite
    // zero at -0.5 leaves 1.1 in place. In the last case 1e-30 z^2 + z has the roots -1e30 and 0,
    // and the first lands where -1 does in the plain view.
    const Case cases[] = {
        {"zeros at 2 and 0.5", {{1, -2.5, 1, 0, 0.25}}, 2.2, {{2, 0}, {0.5, 0}}},
        {"an imaginary zero at 3i", {{1, 0, 9, 0, 0}}, 3.3, {{0, 3}, {0, -3}}},
        {"a pole at -1.5 grows it too", {{1, 0, 0, 1.5, 0}}, 1.65, {{0, 0}, {0, 0}}},
        {"a zero at infinity does not", {{0, 1, 0.5, 0, 0}}, 1.1, {{-0.5, 0}}},
        {"a zero at -1e30", {{1e-30, 1, 0, 0, 0}}, 1.1e30, {{-1e30, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CRecordingSurface dc = Draw(c.stages);
        std::vector<Mark> want;
        for (const Complex& z : c.zeros) {
            want.push_back(Expected(z, c.extent));
        }
        const Marks m = MarksIn(dc, kStageColours[0]);
        EXPECT_EQ(m.o, want);
        for (const Mark& p : m.x) {
            EXPECT_GE(p.x, kX0);
            EXPECT_LE(p.x, kX0 + kPoleZeroSide);
        }
        char label[64];
        std::snprintf(label, sizeof label, "%.2f", c.extent);
        EXPECT_TRUE(HasText(dc, label)) << label;
        for (const RecordedLine& l : dc.Lines()) {
            // A mark centred on the edge reaches 4 units past it, within the 8 allowed here. The
            // right side has no limit, as the legend's samples are drawn there.
            EXPECT_GE(std::min(l.x1, l.x2), kX0 - 8);
            EXPECT_LE(std::max(l.y1, l.y2), kY0 + kPoleZeroSide + 8);
        }
    }
}

TEST(PoleZeroChart, CoincidentRootsAcrossStagesCountTogether) {
    // Two Butterworth-like stages: each a double zero at -1, and the same poles twice.
    const CRecordingSurface dc = Draw({{1, 2, 1, -1, 0.5}, {1, 2, 1, -1, 0.5}, {1, 2, 1, 0, 0}});
    const Mark minusOne = Expected({-1, 0}, 1.1);
    const Mark pole = Expected({0.5, 0.5}, 1.1);
    const Mark conjugate = Expected({0.5, -0.5}, 1.1);
    const Mark origin = Expected({0, 0}, 1.1);
    std::vector<std::pair<std::string, Mark>> labels;
    for (const RecordedText& t : dc.Texts()) {
        // Keeps the counts only: the legend and axis names do not start with a digit, "-1.10"
        // starts with a sign and "1.10" has a point.
        if (!t.text.empty() && std::isdigit(static_cast<unsigned char>(t.text[0])) &&
            t.text.find('.') == std::string::npos) {
            labels.push_back({t.text, {t.x, t.y}});
        }
    }
    const auto near = [](Mark a, Mark b) {
        return std::abs(a.x - b.x) <= 12 && std::abs(a.y - b.y) <= 20;
    };
    int six = 0;
    int twoPoles = 0;
    int originPoles = 0;
    for (const auto& [text, at] : labels) {
        six += text == "6" && near(at, minusOne);
        twoPoles += text == "2" && (near(at, pole) || near(at, conjugate));
        originPoles += text == "2" && near(at, origin);
    }
    EXPECT_EQ(six, 1);         // three stages, two zeros each at -1
    EXPECT_EQ(twoPoles, 2);    // 0.5 + 0.5i and 0.5 - 0.5i, each twice
    EXPECT_EQ(originPoles, 1); // stage 3's double pole at 0
    EXPECT_EQ(labels.size(), 4u);
}

TEST(PoleZeroChart, RootsThatAreNoNumbersAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Stage 1 has NaN in both polynomials and stage 2 an infinite middle coefficient. Stage 3 has
    // a numerator of 0 but still the denominator z^2, so its poles are at 0.
    const CRecordingSurface dc = Draw({{nan, 0, 0, nan, 0.5}, {1, inf, 0, 0, 0}, {0, 0, 0, 0, 0}});
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const Marks m = MarksIn(dc, kStageColours[s]);
        for (const Mark& p : m.x) {
            EXPECT_GE(p.x, kX0);
            EXPECT_LE(p.x, kX0 + kPoleZeroSide);
        }
    }
    EXPECT_TRUE(MarksIn(dc, kStageColours[0]).x.empty()); // NaN poles
    EXPECT_TRUE(MarksIn(dc, kStageColours[2]).o.empty()); // a numerator of 0 has no zeros
    EXPECT_TRUE(HasText(dc, "IIR 3"));
    // A NaN or infinite root must not reach the extent, which stays at its smallest value.
    EXPECT_TRUE(HasText(dc, "1.10"));
    EXPECT_EQ(dc.LivePens(), 0u);
}

TEST(PoleZeroChart, EveryStageCountUpToEight) {
    for (int n = 0; n <= kStageCount; ++n) {
        SCOPED_TRACE(n);
        std::vector<Biquad> stages;
        for (int s = 0; s < n; ++s) {
            const double r = 0.3 + 0.08 * s;
            // The denominator z^2 - r z + r^2 / 2 has the roots r/2 +- r/2 i, so 0.15 +- 0.15i for
            // r = 0.3. A new r for each stage keeps their poles apart.
            stages.push_back({1, 0, 0, -r, r * r / 2});
        }
        const CRecordingSurface dc = Draw(stages);
        for (int s = 0; s < kStageCount; ++s) {
            // Checks absence too: entries past n must be missing, and n = 0 leaves none.
            EXPECT_EQ(HasText(dc, "IIR " + std::to_string(s + 1)), s < n);
        }
        std::vector<ColorRef> pens = {kPoleZeroGridColour, kPoleZeroCircleColour};
        std::vector<int> styles = {PS_DOT, PS_SOLID};
        for (int s = 0; s < n; ++s) {
            pens.push_back(kStageColours[s]);
            styles.push_back(PS_SOLID);
        }
        ExpectPenDiscipline(dc, pens, styles);
    }
    for (int i = 0; i < kStageCount; ++i) {
        for (int j = i + 1; j < kStageCount; ++j) {
            // MarksIn tells stages apart by colour alone, so two equal colours would mix their
            // marks.
            EXPECT_NE(kStageColours[i], kStageColours[j]);
        }
    }
}

} // namespace
} // namespace kestrin
