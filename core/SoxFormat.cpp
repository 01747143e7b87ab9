/*
 * Reads a chain of SoX effects into sections and writes stages as a line of biquad effects.
 * ReadSox splits the text into words, skips the options and file names of a command line if there
 * is one, and settles the sampling frequency. It then walks the words effect by effect: filter
 * effects go to DesignSoxEffect, while biquad numbers go to FromSixNumbers. The first error ends
 * the reading.
 */
#include "SoxFormat.h"

#include "CoefficientTokens.h"
#include "SoxEffect.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace kestrin::coeff {
namespace {

// These names are also the boundaries of the parser: they end a command line's options and file
// names and a filter effect's arguments. A name left out would be swallowed as one of those words.
// The list must contain each filter effect of SoxEffect.cpp.
constexpr std::string_view kSoxEffects[] = {
    "allpass",  "band",        "bandpass",   "bandreject", "bass",     "bend",      "biquad",
    "channels", "chorus",      "compand",    "contrast",   "dcshift",  "deemph",    "delay",
    "dither",   "divide",      "downsample", "earwax",     "echo",     "echos",     "equalizer",
    "fade",     "fir",         "firfit",     "flanger",    "gain",     "highpass",  "hilbert",
    "input",    "ladspa",      "loudness",   "lowpass",    "mcompand", "noiseprof", "noisered",
    "norm",     "oops",        "output",     "overdrive",  "pad",      "phaser",    "pitch",
    "rate",     "remix",       "repeat",     "reverb",     "reverse",  "riaa",      "silence",
    "sinc",     "spectrogram", "speed",      "splice",     "stat",     "stats",     "stretch",
    "swap",     "synth",       "tempo",      "treble",     "tremolo",  "trim",      "upsample",
    "vad",      "vol",
};

// The value of the first "-r RATE" or "--rate RATE" option of a SoX command line, in Hz
// (k for kHz): given before the input file name, it is the rate at which SoX runs the
// effects. words[1 .. end) are the options and file names before the first effect.
std::optional<double> SoxInputRate(const std::vector<ShellToken>& words, std::size_t end) {
    // Starts at 1 to pass over the program's name. The value must lie before end too, so an
    // effect's name is not taken for a rate.
    for (std::size_t i = 1; i < end; ++i) {
        const std::string& w = words[i].text;
        if ((w == "-r" || w == "--rate") && i + 1 < end) {
            std::string v = words[i + 1].text;
            double scale = 1.0;
            if (!v.empty() && v.back() == 'k') {
                v.pop_back();
                scale = 1000.0;
            }
            const std::optional<CDecimalNumber> d = CDecimalNumber::Parse(v);
            const std::optional<double> hz =
                d ? NearestDouble(*d, CDecimalNumber::One()) : std::nullopt;
            if (hz) {
                return *hz * scale;
            }
            // The first rate option decides: if its value is not a number, no later one is tried
            // and the caller falls back on its own rate.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

bool IsSoxEffect(std::string_view word) {
    return std::find(std::begin(kSoxEffects), std::end(kSoxEffects), word) != std::end(kSoxEffects);
}

bool IsSoxProgram(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    // "/usr/bin/sox" is compared as "sox"; the match is exact, including case.
    const std::string_view base = slash == std::string_view::npos ? word : word.substr(slash + 1);
    return base == "sox" || base == "play" || base == "rec";
}

Attempt ReadSox(std::string_view text, const Markers& m, std::optional<double> fs) {
    Attempt a;
    a.format = CoeffFormat::Sox;
    a.marker = m.sox;
    std::vector<ShellToken> words;
    std::string reason;
    if (!ShellWords(text, words, reason)) {
        Fail(a, reason, true, false);
        return a;
    }
    std::size_t i = 0;
    std::optional<double> rate = fs;
    // Without a program name, i stays 0 and the first word itself has to be an effect.
    if (!words.empty() && IsSoxProgram(words[0].text)) {
        // Options and file names up to the first effect.
        i = 1;
        while (i < words.size() && !IsSoxEffect(words[i].text)) {
            ++i;
        }
        if (i == words.size()) {
            Fail(a, At(words[0].line) + "the command line has no effect", false, false);
            return a;
        }
        // The rate SoX itself would run the effects at wins over the caller's.
        if (const std::optional<double> own = SoxInputRate(words, i)) {
            if (fs && *fs != *own) {
                // Enough room: the fixed text takes 47 characters and each %.17g at most 24, so 95
                // and the terminator. Seventeen digits also keep two different rates from printing
                // alike.
                char buf[112];
                std::snprintf(buf, sizeof buf,
                              "the command line's rate -r %.17g Hz is used, not %.17g Hz", *own,
                              *fs);
                a.warnings.emplace_back(buf);
            }
            rate = own;
        }
    }
    // Counts biquad and filter effects together, so the number in a message is the place in the
    // whole chain, from 1.
    int effect = 0;
    while (i < words.size()) {
        const ShellToken& w = words[i];
        if (IsSoxFilterEffect(w.text)) {
            ++effect;
            std::vector<std::string> args;
            std::size_t j = i + 1;
            // Takes all words up to the next effect, however many; DesignSoxEffect refuses a
            // surplus by showing the effect's form.
            while (j < words.size() && !IsSoxEffect(words[j].text)) {
                args.push_back(words[j].text);
                ++j;
            }
            // Tested only when a filter effect turns up, so a chain of biquads alone needs no
            // rate. needsRate lets the caller tell this failure from the others.
            if (!rate) {
                a.needsRate = true;
                Fail(a,
                     At(w.line) + "effect " + w.text +
                         " is given by frequencies: it needs a sampling frequency (--fs)",
                     false, false);
                return a;
            }
            const SoxEffectDesign d = DesignSoxEffect(w.text, args, *rate);
            if (!d.Ok()) {
                Fail(a, At(w.line) + d.reason, false, false);
                return a;
            }
            // Set only once a filter effect has been designed: with biquads alone the rate is not
            // recorded, even if the command line gives one.
            a.rate = rate;
            WrittenSection s;
            s.line = w.line;
            s.designed = d.section;
            a.sections.push_back(std::move(s));
            i = j;
            continue;
        }
        if (w.text != "biquad") {
            Fail(a,
                 IsSoxEffect(w.text)
                     ? At(w.line) + "effect " + Shown(w.text) +
                           " cannot be converted: only biquad effects and the filter effects " +
                           "(equalizer, bass, treble, lowpass, highpass, bandpass, bandreject, " +
                           "allpass) can"
                     : At(w.line) + Shown(w.text) + " is not a SoX effect",
                 true, false);
            return a;
        }
        ++effect;
        CDecimalNumber n[6];
        // k is also the count of numbers read so far: "biquad 1 0 0 gain" stops at k = 3 and
        // reports 3 of six.
        for (int k = 0; k < 6; ++k) {
            const std::size_t j = i + 1 + static_cast<std::size_t>(k);
            if (j >= words.size() || IsSoxEffect(words[j].text)) {
                Fail(a,
                     At(w.line) + "biquad effect " + std::to_string(effect) + " has " +
                         std::to_string(k) + " of its six numbers (b0 b1 b2 a0 a1 a2)",
                     false, false);
                return a;
            }
            std::string why;
            const std::optional<CDecimalNumber> d = Number(words[j].text, words[j].line, why);
            if (!d) {
                Fail(a, why + " (biquad effect " + std::to_string(effect) + ")", true, false);
                return a;
            }
            n[k] = *d;
        }
        a.sections.push_back(FromSixNumbers(n, w.line));
        // The effect's name and its six numbers.
        i += 7;
        // Caught here so that a seventh number gets its own message; at the top of the loop it
        // would be reported as not a SoX effect. Any other word is left to the loop.
        if (i < words.size() && CDecimalNumber::Parse(words[i].text)) {
            Fail(a,
                 At(words[i].line) + "biquad effect " + std::to_string(effect) +
                     " has more than six numbers",
                 false, false);
            return a;
        }
    }
    return a;
}

std::string WriteSox(std::span<const ConvertedStage> stages) {
    std::string out;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        // Biquad's a0 a1 a2 fill SoX's b0 b1 b2, then comes the constant 1 for a0, then b1 b2 for
        // a1 a2. No stages give an empty line.
        const Biquad& c = stages[i].exact;
        out += (i == 0 ? "biquad " : " biquad ") + ShortestDouble(c.a0) + ' ' +
               ShortestDouble(c.a1) + ' ' + ShortestDouble(c.a2) + " 1 " + ShortestDouble(c.b1) +
               ' ' + ShortestDouble(c.b2);
    }
    out += '\n';
    return out;
}

} // namespace kestrin::coeff
