/*
 * Checks impulse and step responses of biquad cascades computed in the time domain: their samples,
 * their length and the reason they end. Respond runs the computation and reports a refusal. A
 * length of 0 lets the response run until it settles, reaches the cap or overflows, while any
 * other length is used as given. The tests compare short responses exactly, confirm the automatic
 * length against a much longer run, and go through the possible endings.
 */
#include "ImpulseResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kestrin {
namespace {

// The cap matters only with length 0; an explicit length is produced in full even when the cap is
// smaller.
TimeResponse Respond(const std::vector<Biquad>& sections, TimeResponseKind kind,
                     std::size_t length = 0, std::size_t cap = kDefaultTimeResponseCap) {
    const TimeResponseResult r = ComputeTimeResponse(Cascade(sections), {kind, length, cap});
    EXPECT_TRUE(r.ok) << r.reason;
    return r.response;
}

// Responses known sample for sample (exact in binary), with the automatic length.
struct ExactCase {
    const char* name;
    std::vector<Biquad> sections;
    TimeResponseKind kind;
    std::vector<double> expected;
};

TEST(ImpulseResponse, ExactResponsesFromAZeroStateAtSampleZero) {
    std::vector<double> halves;
    halves.reserve(20);
    for (int k = 0; k < 20; ++k) { // 0.5^20 < 1e-6 <= 0.5^19
        halves.push_back(std::ldexp(1.0, -k));
    }
    // The step tends to 1 / (1 - 0.5) = 2. Sample 18 is still 3.8e-6 away and is kept; sample 19
    // is 1.9e-6 away, inside the 2e-6 allowed, and is dropped. That leaves 19 values.
    std::vector<double> halvesStep;
    halvesStep.reserve(19);
    for (int k = 0; k < 19; ++k) { // 2 - 0.5^k is within 1e-6 * 2 of 2 from k = 19
        halvesStep.push_back(2.0 - std::ldexp(1.0, -k));
    }
    // The FIR pair multiplies out to (1 + 2 z^-1 + z^-2)(1 - z^-1) = 1 + z^-1 - z^-2 - z^-3, its
    // four samples. A cascade that passes nothing still returns one sample, 0.0, rather than an
    // empty response.
    const ExactCase cases[] = {
        {"pass-through impulse", {Biquad::PassThrough()}, TimeResponseKind::Impulse, {1.0}},
        {"pass-through step", {Biquad::PassThrough()}, TimeResponseKind::Step, {1.0}},
        // The recursion starts at k = 0: a delay of two shows its sample at k = 2.
        {"two-sample delay",
         {{0.0, 0.0, 1.0, 0.0, 0.0}},
         TimeResponseKind::Impulse,
         {0.0, 0.0, 1.0}},
        {"FIR in two sections",
         {{1.0, 2.0, 1.0, 0.0, 0.0}, {1.0, -1.0, 0.0, 0.0, 0.0}},
         TimeResponseKind::Impulse,
         {1.0, 1.0, -1.0, -1.0}},
        {"nothing passes", {{0.0, 0.0, 0.0, 0.0, 0.0}}, TimeResponseKind::Impulse, {0.0}},
        {"one pole at 0.5", {{1.0, 0.0, 0.0, -0.5, 0.0}}, TimeResponseKind::Impulse, halves},
        {"its step", {{1.0, 0.0, 0.0, -0.5, 0.0}}, TimeResponseKind::Step, halvesStep},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeResponse r = Respond(c.sections, c.kind);
        EXPECT_EQ(r.end, TimeResponseEnd::Settled);
        EXPECT_EQ(r.stability, Stability::Stable);
        // Exact comparison works because these samples are sums of powers of two that a double
        // holds without rounding.
        EXPECT_EQ(r.values, c.expected);
    }
}

// Slow, resonant and repeated poles: after the values returned, the response computed
// further stays within -120 dB of its peak (the impulse) or of its final value (the step).
TEST(ImpulseResponse, TheAutomaticLengthLeavesOnlyATailBelow120Db) {
    const double r = 0.9995;
    const double theta = 2.0 * std::numbers::pi * 20.0 / 44100.0;
    // The poles lie at radius r and angles +-theta, so the envelope shrinks by 0.9995 a sample and
    // needs roughly 27600 samples to fall by 120 dB.
    const Biquad resonator{1.0, 0.0, 0.0, -2.0 * r * std::cos(theta), r * r};
    // A 30 Hz high-pass at 44.1 kHz (second-order Butterworth, rounded to floats).
    const Biquad highPass{0.99698, -1.99396, 0.99698, -1.99395, 0.99397};
    // Twelve equal poles make the response rise like a power of k before 0.9^k wins, so the decay
    // of a single pole would underestimate the length.
    const std::vector<std::vector<Biquad>> designs = {
        {resonator},
        {highPass},
        std::vector<Biquad>(12, Biquad{0.1, 0.0, 0.0, -0.9, 0.0}),
        {resonator, highPass, Biquad{0.5, 0.5, 0.0, 0.0, 0.0}},
    };
    for (std::size_t d = 0; d < designs.size(); ++d) {
        SCOPED_TRACE(d);
        for (const TimeResponseKind kind : {TimeResponseKind::Impulse, TimeResponseKind::Step}) {
            SCOPED_TRACE(kind == TimeResponseKind::Step ? "step" : "impulse");
            const TimeResponse a = Respond(designs[d], kind);
            ASSERT_EQ(a.end, TimeResponseEnd::Settled);
            const std::size_t n = a.values.size();
            // The explicit length switches off the settling rule, so this run shows what follows
            // the point where the automatic one stopped.
            const TimeResponse longer = Respond(designs[d], kind, 4 * n + 100000);
            ASSERT_EQ(longer.end, TimeResponseEnd::LengthGiven);
            ASSERT_EQ(longer.values.size(), 4 * n + 100000);
            for (std::size_t k = 0; k < n; ++k) {
                // Both runs use the same recursion from a zero state, so the shorter must be an
                // exact prefix of the longer.
                ASSERT_EQ(longer.values[k], a.values[k]);
            }
            const double finalValue =
                kind == TimeResponseKind::Step ? DcGain(Cascade(designs[d])) : 0.0;
            double tail = 0.0;
            for (std::size_t k = n; k < longer.values.size(); ++k) {
                tail = std::max(tail, std::abs(longer.values[k] - finalValue));
            }
            EXPECT_LE(tail, kSettleRatio * longer.peak);
            // The last value kept still lies outside the tolerance, so the automatic length is not
            // longer than needed.
            EXPECT_GT(std::abs(a.values.back() - finalValue), kSettleRatio * a.peak);
        }
    }
}

struct EndCase {
    const char* name;
    std::vector<Biquad> sections;
    std::size_t length, cap;
    TimeResponseEnd end;
    Stability stability;
    std::size_t values;
};

TEST(ImpulseResponse, CapsLengthsAndCascadesThatNeverSettle) {
    const Biquad onCircle{1.0, 0.0, 0.0, 0.0, 1.0};       // poles at +-j
    const Biquad atOne{1.0, 0.0, 0.0, -1.0, 0.0};         // an integrator
    const Biquad growing{1.0, 0.0, 0.0, -1.1, 0.0};       // a pole at 1.1
    const Biquad slow{1.0, 0.0, 0.0, -(1.0 - 1e-7), 0.0}; // stable, but 1.4e8 samples
    // A pole at 1.1 gives samples 1.1^k. The largest double is about 1.8e308, so k = 7447 still
    // fits and k = 7448 does not, which leaves 7448 values. With NaN coefficients the first sample
    // already fails, so none is returned, yet the stability is Stable because the feedback
    // coefficients are 0.
    const EndCase cases[] = {
        {"marginal runs to the cap",
         {onCircle},
         0,
         1000,
         TimeResponseEnd::CapReached,
         Stability::Marginal,
         1000},
        {"an integrator too",
         {atOne},
         0,
         500,
         TimeResponseEnd::CapReached,
         Stability::Marginal,
         500},
        {"unstable stops where it overflows",
         {growing},
         0,
         100000,
         TimeResponseEnd::Overflowed,
         Stability::Unstable,
         7448},
        {"unstable within the cap",
         {growing},
         0,
         100,
         TimeResponseEnd::CapReached,
         Stability::Unstable,
         100},
        {"too slow for the cap",
         {slow},
         0,
         4096,
         TimeResponseEnd::CapReached,
         Stability::Stable,
         4096},
        {"a length given",
         {Biquad::PassThrough()},
         37,
         1,
         TimeResponseEnd::LengthGiven,
         Stability::Stable,
         37},
        {"a length on the unstable",
         {growing},
         50,
         0,
         TimeResponseEnd::LengthGiven,
         Stability::Unstable,
         50},
        {"NaN coefficients",
         {Biquad{std::nan(""), 0, 0, 0, 0}},
         0,
         100,
         TimeResponseEnd::Overflowed,
         Stability::Stable,
         0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TimeResponseKind kind : {TimeResponseKind::Impulse, TimeResponseKind::Step}) {
            const TimeResponse r = Respond(c.sections, kind, c.length, c.cap);
            EXPECT_EQ(r.end, c.end);
            EXPECT_EQ(r.stability, c.stability);
            if (c.end == TimeResponseEnd::Overflowed && kind == TimeResponseKind::Step) {
                // The step sums the impulse samples and comes to about 11 * 1.1^k, so it overflows
                // some 25 samples sooner.
                EXPECT_LE(r.values.size(), c.values); // the step grows a little faster
            } else {
                EXPECT_EQ(r.values.size(), c.values);
            }
            // The sample that overflowed is not part of the result; what is returned holds finite
            // numbers only.
            for (const double v : r.values) {
                ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
}

TEST(ImpulseResponse, RefusesLengthsBeyondItsLimit) {
    const Cascade c;
    // One length over the limit, one cap over it, and an automatic length with a cap of 0, which
    // leaves no room for a sample. The cascade is a default one, so the options alone cause the
    // refusal.
    for (const TimeResponseOptions o :
         {TimeResponseOptions{TimeResponseKind::Impulse, kMaxTimeResponseLength + 1, 10},
          TimeResponseOptions{TimeResponseKind::Step, 0, kMaxTimeResponseLength + 1},
          TimeResponseOptions{TimeResponseKind::Impulse, 0, 0}}) {
        const TimeResponseResult r = ComputeTimeResponse(c, o);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.reason.empty());
    }
}

} // namespace
} // namespace kestrin
