/*
 * Checks a Welch power density estimate against a sine whose power is known in closed form, then
 * against very short signals and options it has to refuse. Sample vectors go in with a sampling
 * rate and a segment length. The result carries a flag, a reason and a spectrum, and the flag is
 * asserted before the spectrum is read.
 */
#include "WelchEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kestrin {
namespace {

std::vector<double> Sine(std::size_t n, double amplitude, double cyclesPerSample, double dc) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = dc + amplitude *
                        std::sin(2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(i));
    }
    return x;
}

// A sine on a bin centre: its power A^2 / 2 is what the density integrates to, whatever the
// constant beside it (taken off each segment), the segment length and the sampling rate.
TEST(Spectrum, DensityIntegratesToTheSinePower) {
    struct Case {
        std::size_t count, segment;
        double fs;
    };
    for (const Case c : {Case{4096, 256, 1000.0}, Case{10000, 512, 44100.0}, Case{3001, 255, 8.0},
                         Case{777, 1024, 1.0}}) {
        SCOPED_TRACE(c.count);
        const std::size_t used = std::min(c.count, c.segment);
        // Eight whole cycles per segment put the sine on bin 8, also when 777 samples shorten the
        // 1024 segment.
        const double bin = 8.0 / static_cast<double>(used);
        const WelchResult r = WelchPsd(Sine(c.count, 3.0, bin, 1000.0), {c.fs, c.segment});
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.spectrum.segmentLength, used);
        // Neighbouring segments share used / 2 samples. For 3001 samples in segments of 255 the
        // overlap is 127 and the step 128, so (3001 - 127) / 128 gives 22.
        EXPECT_EQ(r.spectrum.segments, (c.count - used / 2) / (used - used / 2));
        ASSERT_EQ(r.spectrum.psd.size(), used / 2 + 1);
        EXPECT_EQ(r.spectrum.hz[0], 0.0);
        EXPECT_NEAR(r.spectrum.hz[8], 8.0 * c.fs / static_cast<double>(used), 1e-12 * c.fs);
        double power = 0.0;
        for (const double p : r.spectrum.psd) {
            power += p * c.fs / static_cast<double>(used);
        }
        EXPECT_NEAR(power, 4.5, 4.5 * 1e-9);
        EXPECT_LT(r.spectrum.psd[0], 1e-20); // the constant is gone
        EXPECT_GT(r.spectrum.psd[8], 1e3 * r.spectrum.psd[20]);
    }
}

TEST(Spectrum, ShortSignalsAndRefusals) {
    const WelchResult one = WelchPsd(std::vector<double>{5.0}, {1.0, 256});
    ASSERT_TRUE(one.ok);
    // A lone sample equals its own mean, so nothing is left in its single bin.
    EXPECT_EQ(one.spectrum.psd, std::vector<double>{0.0});
    const WelchResult two = WelchPsd(std::vector<double>{1.0, -1.0}, {2.0, 256});
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.spectrum.psd.size(), 2u);

    const std::vector<double> x(100, 1.0);
    for (const WelchOptions o : {WelchOptions{0.0, 16}, WelchOptions{std::nan(""), 16},
                                 WelchOptions{1.0, 0}, WelchOptions{1.0, kMaxSegmentLength + 1}}) {
        // The limit applies to the length asked for: 100 samples would shorten the oversized
        // segment, yet it is refused.
        const WelchResult r = WelchPsd(x, o);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.reason.empty());
    }
    EXPECT_FALSE(WelchPsd(std::vector<double>{}, {1.0, 16}).ok);
}

} // namespace
} // namespace kestrin
