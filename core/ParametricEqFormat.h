#pragma once
// Parametric EQ text as Equalizer APO, AutoEQ and Room EQ Wizard write it, turned into
// sections with the cookbook formulas (CookbookFilter.h) at a sampling frequency the caller
// gives (the text holds none).
//
//   Preamp: -6.1 dB
//   Filter 1: ON LSC Fc 105 Hz Gain 6.4 dB Q 0.70
//   Filter 2: ON PK Fc 8865 Hz Gain 4.9 dB Q 1.30
//   Filter 3: OFF PK Fc 200 Hz Gain -3 dB Q 2
//   Filter: ON PK Fc 1000 Hz Gain 2 dB BW Oct 0.5
//
// Lines:
// - "Filter[ N]: ON TYPE PARAMETERS": one section (two for none). The number is optional
//   and not checked for order. "OFF" filters, and REW's "ON None" placeholders, are passed
//   over. Parameters are "Fc X Hz", "Gain X dB", "Q X" and "BW Oct X" (the units are
//   optional), in any order, each at most once. Words are matched without regard to case;
//   blanks and tabs in any number separate them.
// - "Preamp: X dB": a gain of 10^(X/20) on the whole filter, folded into the first
//   section's numerator. Several preamps add up in dB.
// - "# ..." and empty lines are passed over, as is "Channel: all".
// - REW's filter settings file: when the first line that is not empty is
//   "Filter Settings file", every line before the first Filter line is its header
//   (program version, date, notes, equaliser and measurement names) and passed over.
// - A UTF-8 byte-order mark at the very start is passed over; CR LF line ends are fine.
// Anything else is refused with its line: Equalizer APO's other commands (Channel: with a
// channel, Include:, Copy:, Delay:, GraphicEQ:, Convolution:, ...) because they change what
// the one filter is, an IIR filter, an unknown type, a parameter the type has no use for
// (a Gain on a low pass, say), a missing one, a repeated one, or a number that is not a
// plain decimal.
//
// Types (f0 = Fc; Q or BW Oct is the width; the cookbook's shape in brackets):
//   PK, PEQ, MODAL      peaking (Peaking); Gain, and Q or BW Oct, required
//   LP, LPQ / HP, HPQ   low / high pass (LowPass / HighPass); Q, 0.7071 when not given
//   LP1 / HP1           first-order low / high pass (LowPass1 / HighPass1)
//   BP                  band pass with 0 dB peak gain (BandPassPeak); Q or BW Oct required
//   NO                  notch (Notch); Q or BW Oct required
//   AP                  all pass (AllPass); Q or BW Oct required
//   LSC, HSC            low / high shelf (LowShelf / HighShelf), Fc its mid-point; Gain
//                       required; width a Q, or a slope "LSC X dB" (S = X / 12), or shelf
//                       slope S = 0.9 when neither is written
//   LS, HS              the same shelves. Without Q or slope, S = 0.9 and Fc the mid-point.
//                       With a Q or a slope, Fc is the shelf's corner: the mid-point lies
//                       10^(|Gain| / 80 / S) times above it for LS and below it for HS,
//                       S the slope (from the Q at this gain when a Q is written)
//   LS 6dB, LS 12dB,    LS / HS with the slope 6 or 12 dB (S = 0.5 or 1), Fc the corner
//   HS 6dB, HS 12dB
//
// Refused as well: more than Cascade::kMaxSections sections, a text with neither a filter
// nor a preamp, a parameter the cookbook refuses (f0 at or above fs/2, Q <= 0, ...), and a
// value beyond float range once the preamp is folded in. Messages say "line N: ..." with
// the text shown through PrintableText.
//
// The result: each section's exact field holds the double the formulas give (not the
// double nearest the mathematically exact value: the trigonometry rounds), its single field
// each of those doubles rounded once to the nearest float; the format field is Peq.

#include "ByteSource.h"
#include "CoefficientFormat.h"

#include <string_view>

namespace kestrin {

// True when the text carries a sign of parametric EQ text of its own: a line
// "Filter[ N]: ON|OFF ...", "Preamp: ...", or REW's "Filter Settings file" heading.
bool HasParametricEqMarker(std::string_view text);

// Reads the text at the sampling frequency fs (Hz; refused unless finite and > 0).
CoeffTextResult ParseParametricEq(std::string_view text, double fs);
CoeffTextResult ReadParametricEq(CByteSource& source, double fs);

} // namespace kestrin
