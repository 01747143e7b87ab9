#pragma once
// miniDSP configurations as its plug-ins save them (XML), read into Kestrin's sections.
//
//   <setting version="1.8a">
//     <item name="DGain_1_0" addr="26"><dec>0</dec><hex>00000000</hex></item>
//     <filter name="PEQ_1_1" addr="8230">
//       <freq>35</freq> <q>1.1</q> <boost>3</boost> <type>SL</type> <bypass>0</bypass>
//       <dec>1.00018,-1.99809,0.99791,1.99809,-0.99809,</dec>
//       <hex>3f8005e9,bfffc14b,3f7f772c,3fffc152,bf7f82ee,</hex>
//     </filter>
//     <filter name="BPF_3_1" addr="8580"> ... <type>LRLPF_8</type> ... </filter>
//   </setting>
//
// What is read: the filter elements directly under the setting root. Each one's dec holds
// its sections, b0 b1 b2 a1 a2 each (a crossover holds several), separated by commas (a
// trailing comma is usual) and white space; a1 and a2 have the opposite sign of Kestrin's
// b1 and b2. Every value is taken exactly as written and rounded once (CoefficientFormat.h).
// A filter whose bypass is 1 is passed over; bypass must be 0 or 1. freq, q, boost and type
// describe the filter for the plug-in's display and are not used; neither is hex (the
// device's own encoding of the same values, which differs between models). item elements
// (gains, delays, mixers, polarity, compressors), fir elements and labels are not part of a
// biquad cascade and are not read.
//
// Channels: a filter's name is BLOCK_CHANNEL_INDEX ("PEQ_3_10": channel 3, an output of a
// 2x4); all filters of one channel, in file order, make the cascade. With a channel given,
// that channel's filters are taken; otherwise the one channel that has filters not
// bypassed, or, when several have, their filters when every such channel holds the same
// values (linked channels), else the text is refused with the channels listed.
//
// Refused with a reason (and line where there is one): text that is not XML, a root that is
// not setting, a filter without a name of that form, without dec or bypass, a dec that is
// not numbers in fives, a channel with every filter bypassed, more than
// Cascade::kMaxSections sections, a value beyond float range. The XML is parsed with
// tinyxml2. Input at most kMaxCoeffTextBytes.

#include "CoefficientFormat.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrin {

CoeffTextResult ParseMiniDspXml(std::string_view text, std::optional<int> channel);

// The stages as the filter elements of a setting document (PEQ_1_1, ...), after a comment
// naming the origin (already sanitised): the nearest doubles, shortest, feedback negated.
std::string WriteMiniDspXml(std::span<const ConvertedStage> stages, const std::string& from);

} // namespace kestrin
