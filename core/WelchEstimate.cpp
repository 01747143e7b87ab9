/*
 * Estimates a one-sided power spectrum by averaging the FFT power of overlapping, windowed
 * segments. WelchPsd refuses unusable options first, then allocates one pair of FFTW buffers and
 * one plan, which every segment reuses in turn. Each pass adds its scaled power into a running
 * sum, and a last loop turns the sums into averaged densities with their frequencies.
 */
#include "WelchEstimate.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

namespace kestrin {
namespace {

// FFTW's own allocation (aligned for its vector code) and plan, released with it.
struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
struct PlanFree {
    void operator()(fftw_plan_s* p) const { fftw_destroy_plan(p); }
};

// Divides by n, not n - 1, so the closing zero is left out: n = 4 gives 0, 0.5, 1, 0.5.
std::vector<double> PeriodicHann(std::size_t n) {
    // The formula would give 0 for a single sample, and the caller divides by the sum of the
    // squared weights.
    if (n == 1) {
        return {1.0};
    }
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                    static_cast<double>(n));
    }
    return w;
}

} // namespace

WelchResult WelchPsd(std::span<const double> samples, const WelchOptions& options) {
    WelchResult result;
    if (samples.empty()) {
        result.reason = "no samples to estimate a spectrum from";
        return result;
    }
    if (!std::isfinite(options.fs) || !(options.fs > 0.0)) {
        result.reason = "the sampling frequency must be a finite number above 0 Hz";
        return result;
    }
    // The upper bound also keeps n within the int that FFTW's planner takes.
    if (options.segmentLength == 0 || options.segmentLength > kMaxSegmentLength) {
        result.reason = "the segment length must be from 1 to " + std::to_string(kMaxSegmentLength);
        return result;
    }
    const std::size_t n = std::min(options.segmentLength, samples.size());
    const std::size_t overlap = n / 2;
    const std::size_t step = n - overlap;
    // At least 1, since n never exceeds the sample count. With 1000 samples and n = 256 this is
    // (1000 - 128) / 128 = 6, and the last 104 samples go unused.
    const std::size_t segments = (samples.size() - overlap) / step;
    const std::size_t bins = n / 2 + 1;

    const std::vector<double> window = PeriodicHann(n);
    double windowPower = 0.0;
    for (const double w : window) {
        windowPower += w * w;
    }
    const double scale = 1.0 / (options.fs * windowPower);

    const std::unique_ptr<double, FftwFree> in(fftw_alloc_real(n));
    const std::unique_ptr<fftw_complex, FftwFree> out(fftw_alloc_complex(bins));
    if (!in || !out) {
        result.reason = "no memory for the transform";
        return result;
    }
    // The plan is tied to these two buffers, so they must outlive it; declared after them, it is
    // destroyed first.
    const std::unique_ptr<fftw_plan_s, PlanFree> plan(
        fftw_plan_dft_r2c_1d(static_cast<int>(n), in.get(), out.get(), FFTW_ESTIMATE));
    if (!plan) {
        result.reason = "the transform could not be planned";
        return result;
    }

    std::vector<double> sum(bins, 0.0);
    for (std::size_t s = 0; s < segments; ++s) {
        const double* seg = samples.data() + s * step;
        double mean = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            mean += seg[i];
        }
        mean /= static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) {
            in.get()[i] = (seg[i] - mean) * window[i];
        }
        fftw_execute(plan.get());
        for (std::size_t k = 0; k < bins; ++k) {
            const double re = out.get()[k][0];
            const double im = out.get()[k][1];
            sum[k] += (re * re + im * im) * scale;
        }
    }

    WelchSpectrum& sp = result.spectrum;
    sp.segmentLength = n;
    sp.segments = segments;
    sp.hz.resize(bins);
    sp.psd.resize(bins);
    // Bins with a mirror image in the other half count twice: all but DC, and but the
    // Nyquist bin when the length is even.
    const std::size_t lastDoubled = n % 2 == 0 ? bins - 2 : bins - 1;
    for (std::size_t k = 0; k < bins; ++k) {
        double v = sum[k] / static_cast<double>(segments);
        // For n = 256, bins 1 to 127 are doubled; for n = 5, bins 1 and 2; for n = 1 or 2, none.
        if (k >= 1 && k <= lastDoubled) {
            v *= 2.0;
        }
        sp.psd[k] = v;
        sp.hz[k] = static_cast<double>(k) * options.fs / static_cast<double>(n);
    }
    result.ok = true;
    return result;
}

} // namespace kestrin
