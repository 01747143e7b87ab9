#pragma once
// The pipeline of a CamillaDSP configuration traced for one channel (CamillaDspFormat.h says
// how Filter, Mixer and bypassed steps are followed): the filters the channel passes
// through, in the order it passes them. A mixer's source gain is folded into b.gain.
// TracePipeline returns false with b.reason set when a step cannot be followed.

#include "CamillaDspBuild.h"

#include <yaml-cpp/yaml.h>

#include <string>
#include <vector>

namespace kestrin::camilla {

// A filter named in a Filter step, with the line of the name (0 for names the caller gave).
struct FilterUse {
    std::string name;
    int line = 0;
};

// The names of the filters channel ch passes through, appended to uses in pipeline order.
bool TracePipeline(const YAML::Node& root, const YAML::Node& pipeline, int ch,
                   std::vector<FilterUse>& uses, Build& b);

// The names the filters mapping defines, printable, separated by ", " (for a file with no
// pipeline); "" when there are none.
std::string DefinedNames(const YAML::Node& filters);

} // namespace kestrin::camilla
