#pragma once
// Welch's estimate of the power spectral density of a sample array, with the parameters of
// scipy.signal.welch's defaults so that the two agree to the rounding of their FFTs:
// - segments of nperseg samples (kDefaultSegmentLength unless given), overlapping by
//   nperseg / 2 (rounded down), i.e. stepping by nperseg - nperseg / 2; as many whole
//   segments as fit, (count - overlap) / step, no padding at either end. A signal shorter
//   than nperseg makes nperseg its length (scipy does the same, with a warning);
// - each segment has its mean taken off (detrend 'constant'), is multiplied by the periodic
//   Hann window w[n] = 0.5 - 0.5 cos(2 pi n / nperseg) (w = [1] for one sample) and
//   transformed with an FFT of nperseg points;
// - density scaling: |X_k|^2 / (fs * sum w^2), one-sided: bins 1 .. nperseg/2 - 1 doubled
//   for even nperseg, bins 1 .. (nperseg - 1) / 2 for odd, the segments' values averaged
//   (mean);
// - frequencies k * fs / nperseg, k = 0 .. nperseg / 2.
// The unit is the square of the samples' unit per Hz.
//
// Refused with a reason: no samples, fs not finite and positive, nperseg of 0 or above
// kMaxSegmentLength. Non-finite samples are not refused; they make the bins NaN.
//
// This is the one unit of core/ outside the standard library: it is built as its own
// library, kestrin_spectrum, which links FFTW (libfftw3, double precision), so that only
// the programs that estimate spectra link it. FFTW's planner is not thread-safe: call this
// from one thread at a time.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace kestrin {

inline constexpr std::size_t kDefaultSegmentLength = 256;
inline constexpr std::size_t kMaxSegmentLength = std::size_t{1} << 22;

struct WelchOptions {
    double fs = 1.0;
    std::size_t segmentLength = kDefaultSegmentLength;
};

struct WelchSpectrum {
    std::vector<double> hz;
    std::vector<double> psd;
    std::size_t segmentLength = 0; // the nperseg used (shorter than asked for a short signal)
    std::size_t segments = 0;      // the segments averaged
};

struct WelchResult {
    WelchSpectrum spectrum; // meaningful only when ok
    bool ok = false;
    std::string reason;
};

WelchResult WelchPsd(std::span<const double> samples, const WelchOptions& options);

} // namespace kestrin
