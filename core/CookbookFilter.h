#pragma once
// Filters given by frequencies: the audio EQ cookbook's biquads, their first-order
// companions, and Butterworth / Linkwitz-Riley low and high passes of any order as sections.
// Everything is computed in double from the parameters and returned in Kestrin's convention
//   H(z) = (a0 + a1 z^-1 + a2 z^-2) / (1 + b1 z^-1 + b2 z^-2),
// i.e. the cookbook's (b0 b1 b2) / (a0 a1 a2) divided through by its a0, with its a1 a2
// becoming b1 b2 unchanged in sign. A zero coefficient is +0.
//
// Units and symbols (the cookbook's):
//   fs     sampling frequency in Hz, finite and > 0
//   f0     centre frequency (peaking, band pass, notch, all pass), corner frequency (low and
//          high pass) or mid-point frequency (shelves), in Hz, finite, 0 < f0 < fs/2
//   gainDb gain in dB (peaking and shelves; ignored by the others), finite
//   w0 = 2 pi f0 / fs,  c = cos(w0),  s = sin(w0)
//   A  = 10^(gainDb/40)                 (second-order peaking and shelves)
//   V  = 10^(gainDb/20)                 (first-order shelves: the whole gain)
// The width sets alpha, in one of three ways:
//   Q        alpha = s / (2 Q),                                Q > 0
//   octaves  alpha = s * sinh(ln(2)/2 * BW * w0 / s),          BW > 0 (band edges, digital)
//   slope    alpha = s/2 * sqrt((A + 1/A) * (1/S - 1) + 2),    S > 0, shelves only; refused
//            when the root's argument is negative (a slope too steep for the gain). S = 1 is
//            the steepest shelf whose gain is monotonic.
//
// The second-order shapes (cookbook numerator b0 b1 b2 / denominator a0 a1 a2):
//   LowPass        (1-c)/2, 1-c, (1-c)/2          /  1+alpha, -2c, 1-alpha
//   HighPass       (1+c)/2, -(1+c), (1+c)/2       /  1+alpha, -2c, 1-alpha
//   BandPassSkirt  s/2, 0, -s/2  (peak gain Q)    /  1+alpha, -2c, 1-alpha
//   BandPassPeak   alpha, 0, -alpha  (0 dB peak)  /  1+alpha, -2c, 1-alpha
//   Notch          1, -2c, 1                      /  1+alpha, -2c, 1-alpha
//   AllPass        1-alpha, -2c, 1+alpha          /  1+alpha, -2c, 1-alpha
//   Peaking        1+alpha A, -2c, 1-alpha A      /  1+alpha/A, -2c, 1-alpha/A
//   LowShelf       A((A+1)-(A-1)c+2 sqrt(A) alpha), 2A((A-1)-(A+1)c), A((A+1)-(A-1)c-2 sqrt(A)
//   alpha)
//                  /  (A+1)+(A-1)c+2 sqrt(A) alpha, -2((A-1)+(A+1)c), (A+1)+(A-1)c-2 sqrt(A) alpha
//   HighShelf      A((A+1)+(A-1)c+2 sqrt(A) alpha), -2A((A-1)+(A+1)c), A((A+1)+(A-1)c-2 sqrt(A)
//   alpha)
//                  /  (A+1)-(A-1)c+2 sqrt(A) alpha, 2((A-1)-(A+1)c), (A+1)-(A-1)c-2 sqrt(A) alpha
// (The cookbook writes BandPassSkirt's s/2 as Q alpha, the same value for a Q width.)
//
// The first-order shapes are the bilinear transform of the analog prototype with f0
// prewarped, K = tan(w0/2); their width is not used (b2 = a2 = 0):
//   LowPass1    1/(p+1):                 K/(K+1), K/(K+1), 0   /  1, (K-1)/(K+1)
//   HighPass1   p/(p+1):                 1/(K+1), -1/(K+1), 0  /  1, (K-1)/(K+1)
//   AllPass1    (1-p)/(1+p):             (K-1)/(K+1), 1, 0     /  1, (K-1)/(K+1)
//               (phase -90 degrees at f0)
//   LowShelf1   (p+sqrt V)/(p+1/sqrt V): (K sqrt V + 1), (K sqrt V - 1)  /  (K/sqrt V + 1), (K/sqrt
//   V - 1) HighShelf1  V (p+1/sqrt V)/(p+sqrt V): V(K/sqrt V + 1), V(K/sqrt V - 1)  /  (K sqrt V +
//   1), (K sqrt V - 1) (p is s/w0 of the analog prototype; each pair is then divided by its
//   denominator's first value.) A first-order shelf has the gain V at one end, 0 dB at the other
//   and half the gain in dB at f0.
//
// Refused, with a one-line reason and no section: a non-finite parameter, fs <= 0,
// f0 <= 0 or f0 >= fs/2, a width <= 0, a slope width for a shape that is not a shelf, a
// slope too steep for the gain, and any result that is not finite.

#include "Biquad.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrin {

enum class CookbookShape {
    LowPass,
    HighPass,
    BandPassSkirt,
    BandPassPeak,
    Notch,
    AllPass,
    Peaking,
    LowShelf,
    HighShelf,
    LowPass1,
    HighPass1,
    AllPass1,
    LowShelf1,
    HighShelf1,
};

enum class WidthKind { Q, Octaves, Slope };

inline constexpr double kButterworthQ = 0.70710678118654752440; // 1/sqrt(2)

struct CookbookSpec {
    CookbookShape shape = CookbookShape::Peaking;
    double fs = 48000.0;
    double f0 = 1000.0;
    double gainDb = 0.0;
    WidthKind widthKind = WidthKind::Q;
    double width = kButterworthQ;
};

struct SectionDesign {
    std::optional<Biquad> section; // nullopt when refused
    std::string reason;            // why, when refused
    bool Ok() const { return section.has_value(); }
};

SectionDesign DesignCookbook(const CookbookSpec& request);

// True for the shapes whose gainDb matters.
bool CookbookShapeHasGain(CookbookShape shape);

// Converts a shelf's Q to its slope S at a gain (the cookbook's relation between the two,
// 1/Q^2 = (A + 1/A)(1/S - 1) + 2, solved for S; every Q > 0 has one, since A + 1/A >= 2).
// nullopt for a Q or gain that is not finite, or a Q <= 0.
std::optional<double> ShelfSlopeFromQ(double q, double gainDb);

struct CascadeDesign {
    std::vector<Biquad> sections; // empty when refused
    std::string reason;
    bool Ok() const { return !sections.empty(); }
};

// Butterworth low or high pass of order N (1 .. 128), -3 dB at f0, as ceil(N/2) sections:
// for odd N first the first-order LowPass1/HighPass1 at f0, then for k = 1 .. floor(N/2)
// the second-order LowPass/HighPass at f0 with
//   Q_k = 1 / (2 cos(theta_k)),  theta_k = (2k - 1) pi / (2N) for even N, k pi / N for odd N,
// in increasing Q (N = 2: 0.7071; N = 4: 0.5412, 1.3066; N = 3: first order, then 1.0).
CascadeDesign DesignButterworth(bool highPass, int order, double fs, double f0);

// Linkwitz-Riley low or high pass of even order N (2 .. 128), -6 dB at f0: the Butterworth
// of order N/2 squared, as N/2 sections. Each second-order Butterworth section appears twice
// in a row; for odd N/2 the squared first-order section is one second-order section with
// Q = 0.5 (the same filter), placed first. LR2: Q 0.5; LR4: 0.7071 twice; LR8: 0.5412,
// 0.5412, 1.3066, 1.3066.
CascadeDesign DesignLinkwitzRiley(bool highPass, int order, double fs, double f0);

} // namespace kestrin
