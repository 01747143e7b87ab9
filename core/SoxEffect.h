#pragma once
// SoX's named filter effects, each turned into one section at a sampling frequency:
//
//   equalizer FREQ WIDTH GAIN            peaking (cookbook Peaking)
//   bass GAIN [FREQ [WIDTH]]             low shelf, FREQ 100 Hz and WIDTH 0.5s by default
//   treble GAIN [FREQ [WIDTH]]           high shelf, FREQ 3000 Hz and WIDTH 0.5s by default
//   lowpass [-1|-2] FREQ [WIDTH]         -2 (the default): cookbook LowPass, WIDTH a Q of
//   highpass [-1|-2] FREQ [WIDTH]        1/sqrt(2) (SoX's 0.707q) by default; -1: one pole,
//                                        no width (below)
//   bandpass [-c] FREQ WIDTH             0 dB peak gain (BandPassPeak); -c constant skirt
//                                        gain (BandPassSkirt)
//   bandreject FREQ WIDTH                notch (Notch)
//   allpass FREQ WIDTH                   all pass (AllPass)
//
// FREQ is in Hz, or in kHz with a k suffix ("1.5k"). WIDTH ends in a letter naming its unit:
// q a Q, o a bandwidth in octaves, h a bandwidth in Hz (Q = FREQ / width), k a bandwidth in
// kHz, s a shelf slope (bass and treble only). A WIDTH without a letter is a Q, or a slope
// for bass and treble. GAIN is in dB. Numbers are plain decimals.
//
// The one-pole forms are SoX's own, not a bilinear transform: with p = exp(-2 pi FREQ / fs),
//   lowpass -1:  a0 = 1 - p,  b1 = -p
//   highpass -1: a0 = (1 + p) / 2,  a1 = -(1 + p) / 2,  b1 = -p
// (the other coefficients 0).
//
// Refused with a reason: a missing or surplus argument, a unit the effect does not take,
// a word that is not a number, and whatever the cookbook refuses (FREQ at or above fs/2, a
// width <= 0, ...).

#include "Biquad.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrin {

// True for the effects above.
bool IsSoxFilterEffect(std::string_view name);

struct SoxEffectDesign {
    std::optional<Biquad> section; // nullopt when refused
    std::string reason;            // why, without a line number
    bool Ok() const { return section.has_value(); }
};

// The effect's section at fs Hz; args are the words after the effect's name.
SoxEffectDesign DesignSoxEffect(std::string_view name, std::span<const std::string> args,
                                double fs);

} // namespace kestrin
