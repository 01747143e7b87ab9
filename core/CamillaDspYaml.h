#pragma once
// The scalars of a CamillaDSP configuration as yaml-cpp hands them over, and the pieces its
// messages are made of. A value that is absent, null, not a scalar or not spelled as the
// type asks gives nothing; the caller words the refusal.
//
// Numbers are decimals as written (DecimalNumber.h), quoted or not, rounded once to the
// nearest double; booleans are true/True/TRUE and false/False/FALSE; whole numbers are
// those of magnitude at most 1e6.

#include "DecimalNumber.h"

#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrin::camilla {

// The line of a node in the file (from 1), or 0 when yaml-cpp knows none.
int LineOf(const YAML::Node& n);
// "line N: ", the start of a message about line N; nothing for line 0.
std::string At(int line);
// A piece of the file as messages show it: quoted and printable.
std::string Quoted(std::string_view s);

std::optional<std::string> ScalarText(const YAML::Node& n);
std::optional<CDecimalNumber> DecimalOf(const YAML::Node& n);
std::optional<double> NumberOf(const YAML::Node& n);
std::optional<bool> BoolOf(const YAML::Node& n);
// A whole number that fits an int (channel numbers, orders).
std::optional<int> IntOf(const YAML::Node& n);
// Not in the file, or written as null (~, nothing after the colon).
bool IsAbsent(const YAML::Node& n);

} // namespace kestrin::camilla
