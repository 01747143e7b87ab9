/*
 * Turns YAML nodes into plain values, each conversion resting on ScalarText, which gives nothing
 * for a node that is undefined or not a scalar. Numbers go from text through an exact decimal to a
 * double, and whole numbers are taken from that double.
 */
#include "CamillaDspYaml.h"

#include "PrintableText.h"

#include <cmath>

namespace kestrin::camilla {

int LineOf(const YAML::Node& n) {
    const YAML::Mark m = n.Mark();
    // yaml-cpp counts lines from 0, while messages count from 1, which leaves 0 free to mean
    // unknown.
    return m.is_null() ? 0 : m.line + 1;
}

std::string At(int line) {
    return line > 0 ? "line " + std::to_string(line) + ": " : std::string();
}

std::string Quoted(std::string_view s) {
    return "'" + PrintableText(s) + "'";
}

std::optional<std::string> ScalarText(const YAML::Node& n) {
    if (!n.IsDefined() || !n.IsScalar()) {
        return std::nullopt;
    }
    return n.Scalar();
}

std::optional<CDecimalNumber> DecimalOf(const YAML::Node& n) {
    const std::optional<std::string> s = ScalarText(n);
    if (!s) {
        return std::nullopt;
    }
    return CDecimalNumber::Parse(*s);
}

std::optional<double> NumberOf(const YAML::Node& n) {
    const std::optional<CDecimalNumber> d = DecimalOf(n);
    if (!d) {
        return std::nullopt;
    }
    return NearestDouble(*d, CDecimalNumber::One());
}

std::optional<bool> BoolOf(const YAML::Node& n) {
    const std::optional<std::string> s = ScalarText(n);
    if (!s) {
        return std::nullopt;
    }
    if (*s == "true" || *s == "True" || *s == "TRUE") {
        return true;
    }
    if (*s == "false" || *s == "False" || *s == "FALSE") {
        return false;
    }
    return std::nullopt;
}

std::optional<int> IntOf(const YAML::Node& n) {
    const std::optional<double> v = NumberOf(n);
    // The test is on the value, not the spelling: 4.0 gives 4, 2.5 gives nothing. The bound is
    // checked before the cast, which would be undefined for a double outside int's range.
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 1e6) {
        return std::nullopt;
    }
    return static_cast<int>(*v);
}

bool IsAbsent(const YAML::Node& n) {
    return !n.IsDefined() || n.IsNull();
}

} // namespace kestrin::camilla
