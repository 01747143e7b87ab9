/*
 * Walks a pipeline from its last step back to its first, starting at one output channel, to find
 * the filters that shape it. Going backwards lets a mixer replace the channel number by that of
 * its source, so earlier steps are tested against the channel that feeds the output. The channel
 * number and the Build record travel by reference, and the record gathers the mixer gain and the
 * text of a refusal. The step helpers return whether a step could be read; their answer comes back
 * in a reference argument and counts only after true.
 */
#include "CamillaDspPipeline.h"

#include "CamillaDspFilters.h"
#include "CamillaDspYaml.h"
#include "PrintableText.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace kestrin::camilla {
namespace {

// Whether a Filter step applies to channel ch; false with a reason when it cannot be read.
bool StepTouches(const YAML::Node& step, int ch, Build& b, bool& touches) {
    const YAML::Node many = step["channels"];
    const YAML::Node one = step["channel"];
    touches = false;
    // Giving both fields is refused rather than letting one win. A null counts as not given, so a
    // null channel beside channels: [0] still reads the list.
    if (!IsAbsent(one)) {
        if (!IsAbsent(many)) {
            b.reason = At(LineOf(step)) + "a Filter step gives both channel and channels";
            return false;
        }
        const std::optional<int> c = IntOf(one);
        if (!c) {
            b.reason = At(LineOf(one)) + "a Filter step's channel is not a whole number";
            return false;
        }
        touches = *c == ch;
        return true;
    }
    if (IsAbsent(many)) {
        touches = true; // every channel
        return true;
    }
    if (!many.IsSequence()) {
        b.reason = At(LineOf(many)) + "a Filter step's channels is not a list";
        return false;
    }
    for (const YAML::Node& c : many) {
        const std::optional<int> n = IntOf(c);
        if (!n) {
            b.reason = At(LineOf(c)) + "a Filter step's channels holds something other than "
                                       "a whole number";
            return false;
        }
        // The loop goes on after a match, so a bad entry later in the list is still refused: for
        // channel 0, [0, x] fails at x instead of passing on the 0.
        touches = touches || *n == ch;
    }
    return true;
}

// The return value says only whether the flag could be read. An absent or null flag leaves
// bypassed false, so the step counts as active.
bool Bypassed(const YAML::Node& step, Build& b, bool& bypassed) {
    bypassed = false;
    if (!IsAbsent(step["bypassed"])) {
        const std::optional<bool> v = BoolOf(step["bypassed"]);
        if (!v) {
            b.reason = At(LineOf(step["bypassed"])) + "bypassed must be true or false";
            return false;
        }
        bypassed = *v;
    }
    return true;
}

// Follows channel ch through a mixer to its source. Sets ch to the source and folds the
// source's gain in; sets stop when the channel is a mix the cascade starts with.
bool ThroughMixer(const YAML::Node& mixers, const YAML::Node& step, bool filtersBefore, int& ch,
                  bool& stop, Build& b) {
    const std::optional<std::string> name = ScalarText(step["name"]);
    if (!name) {
        b.reason = At(LineOf(step)) + "a Mixer step has no name";
        return false;
    }
    const std::string what = "mixer " + Quoted(*name);
    const YAML::Node mixer = mixers.IsMap() ? mixers[*name] : YAML::Node();
    if (!mixer.IsDefined() || !mixer.IsMap()) {
        b.reason = At(LineOf(step)) + "no " + what + " is defined";
        return false;
    }
    const YAML::Node mapping = mixer["mapping"];
    if (!mapping.IsDefined() || !mapping.IsSequence()) {
        b.reason = At(LineOf(mixer)) + what + " has no mapping list";
        return false;
    }
    // Sources are gathered over every entry whose dest is ch before they are counted. Two entries
    // for dest 0 with one source each therefore make a mix of two, just as one entry listing both
    // would.
    std::vector<YAML::Node> sources;
    for (const YAML::Node& m : mapping) {
        if (!m.IsMap()) {
            b.reason = At(LineOf(m)) + what + ": a mapping entry is not a mapping";
            return false;
        }
        const std::optional<int> dest = IntOf(m["dest"]);
        if (!dest) {
            b.reason = At(LineOf(m)) + what + ": a mapping entry has no whole-number dest";
            return false;
        }
        if (*dest != ch) {
            continue;
        }
        bool muted = false;
        if (!IsMuted(m, what, b, muted)) {
            return false;
        }
        if (muted) {
            b.reason = At(LineOf(m)) + what + " mutes channel " + std::to_string(ch);
            return false;
        }
        const YAML::Node list = m["sources"];
        if (!IsAbsent(list) && !list.IsSequence()) {
            b.reason = At(LineOf(list)) + what + ": sources is not a list";
            return false;
        }
        if (list.IsSequence()) {
            for (const YAML::Node& s : list) {
                sources.push_back(s);
            }
        }
    }
    if (sources.empty()) {
        b.reason = At(LineOf(step)) + what + " gives channel " + std::to_string(ch) +
                   " no source: it is silent";
        return false;
    }
    if (sources.size() > 1) {
        if (filtersBefore) {
            b.reason = At(LineOf(step)) + what + " mixes " + std::to_string(sources.size()) +
                       " channels into channel " + std::to_string(ch) +
                       " after filters: that is not one cascade";
            return false;
        }
        // A mix has no single source to go on with, so ch stays as it is and the gains of the
        // sources are not read. Gain folded in from mixers later in the pipeline remains in b.
        stop = true;
        return true;
    }
    const YAML::Node& s = sources.front();
    if (!s.IsMap()) {
        b.reason = At(LineOf(s)) + what + ": a source is not a mapping";
        return false;
    }
    const std::optional<int> from = IntOf(s["channel"]);
    if (!from) {
        b.reason = At(LineOf(s)) + what + ": a source has no whole-number channel";
        return false;
    }
    bool muted = false;
    double factor = 1.0;
    if (!IsMuted(s, what, b, muted) || !GainFactor(s, what, b, factor)) {
        return false;
    }
    if (muted) {
        b.reason = At(LineOf(s)) + what + " mutes the source of channel " + std::to_string(ch);
        return false;
    }
    // Factors of mixers met one after another multiply: 0.5 and then 0.5 scale b.gain by 0.25.
    // gainLine keeps the first line stored; as the trace runs backwards, that is the mixer nearest
    // the output unless the line was already set.
    if (factor != 1.0) {
        b.gain *= factor;
        if (b.gainLine == 0) {
            b.gainLine = LineOf(s);
        }
    }
    ch = *from;
    return true;
}

} // namespace

// The names of the filters channel ch passes through, in pipeline order.
bool TracePipeline(const YAML::Node& root, const YAML::Node& pipeline, int ch,
                   std::vector<FilterUse>& uses, Build& b) {
    const YAML::Node mixers = root["mixers"];
    // The steps are copied into a vector because they are visited by descending index, and a mixer
    // also looks at the steps before it.
    std::vector<YAML::Node> steps(pipeline.begin(), pipeline.end());
    std::vector<std::vector<FilterUse>> reversed;
    for (std::size_t i = steps.size(); i-- > 0;) {
        const YAML::Node& step = steps[i];
        if (!step.IsMap()) {
            b.reason = At(LineOf(step)) + "a pipeline step is not a mapping";
            return false;
        }
        bool bypassed = false;
        if (!Bypassed(step, b, bypassed)) {
            return false;
        }
        // This comes before the type is looked at, so a step of a type that would be refused does
        // no harm while it is bypassed.
        if (bypassed) {
            continue;
        }
        const std::optional<std::string> type = ScalarText(step["type"]);
        if (type && *type == "Filter") {
            bool touches = false;
            if (!StepTouches(step, ch, b, touches)) {
                return false;
            }
            const YAML::Node names = step["names"];
            if (!names.IsDefined() || !names.IsSequence()) {
                b.reason = At(LineOf(step)) + "a Filter step has no names list";
                return false;
            }
            // The names list is checked before this, so a Filter step without one is refused even
            // when it serves only other channels.
            if (!touches) {
                continue;
            }
            std::vector<FilterUse> here;
            for (const YAML::Node& n : names) {
                const std::optional<std::string> name = ScalarText(n);
                if (!name) {
                    b.reason = At(LineOf(n)) + "a Filter step's names holds a non-name";
                    return false;
                }
                here.push_back({*name, LineOf(n)});
            }
            reversed.push_back(std::move(here));
        } else if (type && *type == "Mixer") {
            bool filtersBefore = false;
            for (std::size_t k = 0; k < i; ++k) {
                bool off = false;
                const std::optional<std::string> t = ScalarText(steps[k]["type"]);
                filtersBefore = filtersBefore || (steps[k].IsMap() && t && *t == "Filter" &&
                                                  Bypassed(steps[k], b, off) && !off);
            }
            // The scan above may leave a reason from an earlier step's unreadable bypassed flag
            // without ending the trace. Clearing it keeps that text out of a successful result.
            b.reason.clear();
            bool stop = false;
            if (!ThroughMixer(mixers, step, filtersBefore, ch, stop, b)) {
                return false;
            }
            // The cascade starts at the mix, so the steps before it are not visited and the
            // filters collected so far are the whole result.
            if (stop) {
                break;
            }
        } else {
            b.reason = At(LineOf(step)) + "a pipeline step of type " +
                       Quoted(type.value_or("(none)")) +
                       " cannot be converted (Filter and Mixer steps can)";
            return false;
        }
    }
    // Only the order of the steps is turned round; names within a step are already in order. With
    // a step naming a and b followed by one naming c, reversed holds {c}, {a, b} and uses receives
    // a, b, c.
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
        uses.insert(uses.end(), it->begin(), it->end());
    }
    return true;
}

// Keys that are not scalars are left out, and a node that is not a mapping gives an empty string.
std::string DefinedNames(const YAML::Node& filters) {
    std::string s;
    if (!filters.IsMap()) {
        return s;
    }
    for (auto it = filters.begin(); it != filters.end(); ++it) {
        const std::optional<std::string> n = ScalarText(it->first);
        if (n) {
            s += (s.empty() ? "" : ", ") + PrintableText(*n);
        }
    }
    return s;
}

} // namespace kestrin::camilla
