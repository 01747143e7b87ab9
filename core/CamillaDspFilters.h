#pragma once
// The filters section of a CamillaDSP configuration (CamillaDspFormat.h lists the types and
// parameters taken): one named filter read into the sections of a Build, and the gain and
// mute parameters that Gain filters share with the mixers' sources.
//
// Each reader returns false with b.reason set ("line N: filter 'NAME' ...") when it refuses;
// a filter that needs a sampling frequency the Build does not have returns true, adds
// nothing and names itself in b.rateNeededBy (the first such filter only).

#include "CamillaDspBuild.h"

#include <yaml-cpp/yaml.h>

#include <string>

namespace kestrin::camilla {

// The filter named name in the filters mapping, its sections appended to b.sections (a Gain
// filter multiplies b.gain instead). useLine is where the name is used, for a name that is
// not defined.
bool AddFilter(const YAML::Node& filters, const std::string& name, int useLine, Build& b);

// A gain as CamillaDSP writes it in Gain filters and mixer sources: gain in dB unless
// scale: linear, negated when inverted: true; an absent gain counts as 0.
bool GainFactor(const YAML::Node& params, const std::string& what, Build& b, double& factor);
// mute: true or false; false when absent.
bool IsMuted(const YAML::Node& params, const std::string& what, Build& b, bool& muted);

} // namespace kestrin::camilla
