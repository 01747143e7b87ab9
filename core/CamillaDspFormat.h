#pragma once
// CamillaDSP configurations (YAML) read into Kestrin's sections: the filters one channel of
// the pipeline runs through, or filters named by the caller.
//
//   devices:
//     samplerate: 48000
//   filters:
//     hp_80:   {type: Biquad, parameters: {type: Highpass, freq: 80, q: 0.5}}
//     free_1:  {type: Biquad, parameters: {type: Free, a1: -1.8, a2: 0.81, b0: 1, b1: 0, b2: 0}}
//     xo:      {type: BiquadCombo, parameters: {type: LinkwitzRileyLowpass, freq: 2000, order: 4}}
//     trim:    {type: Gain, parameters: {gain: -3.0}}
//   pipeline:
//     - {type: Filter, channels: [0, 1], names: [hp_80, free_1, xo, trim]}
//
// Which filters:
// - names given: exactly those filters, in the order given (the pipeline is not read).
// - otherwise the pipeline, for one channel (0 unless one is given): the steps are followed
//   from the last one back to the first. A Filter step applies to the channel when its
//   "channels" list holds it, when the list is absent or null (every channel), or when its
//   older "channel" field is the channel. A Mixer step is followed through to the one
//   source of the traced output channel, its gain (dB, or linear with scale: linear) and
//   inversion folded in; an output with several sources ends the trace when no Filter step
//   before the mixer touches any of them (the cascade starts with the mix), and is refused
//   otherwise; a muted output or one without a source is refused. Steps with
//   "bypassed: true" are passed over. Any other step (Processor, ...) is refused with its
//   line.
// - a file without a pipeline and no names given: refused, with the filters it defines.
//
// Filters (CamillaDSP's parameters; f0 = freq):
// - Biquad Free: a1 a2 b0 b1 b2, normalised so that H(z) = (b0 + b1 z^-1 + b2 z^-2) /
//   (1 + a1 z^-1 + a2 z^-2): the feedback has the sign of Kestrin's, a1 a2 become b1 b2.
//   Each value is taken exactly as written and rounded once (CoefficientFormat.h).
// - Biquad Peaking (gain; q or bandwidth in octaves), Lowshelf and Highshelf (gain; q or
//   slope in dB per octave, S = slope / 12), Lowpass and Highpass (q), Notch, Bandpass (the
//   0 dB peak form) and Allpass (q or bandwidth), LowpassFO, HighpassFO, AllpassFO, and
//   LowshelfFO and HighshelfFO (gain): the formulas of CookbookFilter.h at the file's rate.
// - BiquadCombo ButterworthLowpass / ButterworthHighpass (order 1 and up) and
//   LinkwitzRileyLowpass / LinkwitzRileyHighpass (even order): CookbookFilter.h's cascades.
// - Gain: gain in dB (or linear with scale: linear), inverted, mute; the factor is folded
//   into the first section's numerator (a cascade of gains alone is one section a0 = gain).
//   A muting gain is refused.
// Refused with the filter's name and line: any other filter type (Conv, Delay, DiffEq,
// Volume, Loudness, Dither, ...) or Biquad / BiquadCombo type, a missing or unknown
// parameter, two widths given at once, a value that is not a finite number, a name that
// the filters section does not define, and whatever CookbookFilter.h refuses. A parameter
// may be written as a number or as a quoted number.
//
// Sampling frequency: devices.samplerate when the file has one (it wins over the caller's;
// a different caller's rate gives a warning), else the caller's. With neither, a file that
// needs one (any filter but Free and Gain) is refused with needsRate set.
//
// Result: each designed section's exact field the doubles the formulas give, its single
// field those doubles rounded once to the nearest float; a folded gain multiplies the first
// section's doubles before that rounding. At most Cascade::kMaxSections sections. The YAML
// is parsed with yaml-cpp; its errors are reported with their line. Input at most
// kMaxCoeffTextBytes.

#include "CoefficientFormat.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct CamillaDspOptions {
    std::optional<double> fs;             // the caller's sampling frequency in Hz
    std::optional<int> channel;           // the pipeline channel; 0 when not given
    std::vector<std::string> filterNames; // when not empty, these filters in this order
};

struct CamillaDspResult {
    CoeffTextResult coeff;             // format CamillaDsp
    std::optional<double> fileRate;    // devices.samplerate, when the file holds one
    std::optional<double> rate;        // the rate the sections were designed at
    bool needsRate = false;            // refused only for want of a sampling frequency
    std::vector<std::string> warnings; // one line each, no file name
};

CamillaDspResult ParseCamillaDsp(std::string_view text, const CamillaDspOptions& options);

// The stages as Free biquads and a pipeline of them, after a comment naming the origin
// (already sanitised): the nearest doubles, shortest, a1 a2 as Kestrin's b1 b2.
std::string WriteCamillaDsp(std::span<const ConvertedStage> stages, const std::string& from);

} // namespace kestrin
