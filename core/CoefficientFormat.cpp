#include "CoefficientFormat.h"

#include "ArrayLiteral.h"
#include "BracketSosFormat.h"
#include "CamillaDspFormat.h"
#include "Cascade.h"
#include "DecimalNumber.h"
#include "MiniDspXmlFormat.h"
#include "ParametricEqFormat.h"
#include "PolynomialFormat.h"
#include "PrintableText.h"
#include "SoxEffect.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace kestrin {
namespace {

// One section as written, already in Kestrin's convention (signs flipped where the format
// wants it) but not yet divided by lead, the leading denominator coefficient.
struct Section {
    std::array<CDecimalNumber, 5> v; // a0 a1 a2 b1 b2
    CDecimalNumber lead = CDecimalNumber::One();
    int line = 0;
    std::optional<Biquad> designed; // a section computed from frequencies, v and lead unused
};

enum class Outcome { Ok, Error, NotThis };

// What one format's reader made of the text.
struct Attempt {
    CoeffFormat format = CoeffFormat::Kestrin;
    Outcome outcome = Outcome::NotThis;
    std::vector<Section> sections;
    std::vector<ConvertedStage> stages;
    std::string reason;
    bool marker = false;    // the text carries a sign of this format of its own
    int shape = 0;          // lines shaped as this format's unit
    bool needsRate = false; // refused only for want of a sampling frequency
};

// Which formats' own signs the text carries; a plain number format does not claim a text
// with a word in it when another format's sign is there.
struct Markers {
    bool sox = false;
    bool minidsp = false;
    bool cmsis = false;     // C syntax around the numbers: either sign of C array
    bool cmsisName = false; // a name only CMSIS-DSP code carries: the feedback is negated
    bool code = false;      // brackets or an array call: code arrays
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool IsSpace(char c) {
    return IsBlank(c) || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// A piece of the input for a message: quoted, at most 40 bytes (not cutting a character),
// shown through PrintableText so that a message stays one line that says what was there.
std::string Shown(std::string_view s) {
    std::size_t n = std::min<std::size_t>(s.size(), 40);
    while (n < s.size() && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
        --n;
    }
    return "'" + PrintableText(s.substr(0, n)) + (s.size() > n ? "...'" : "'");
}

std::string At(int line) {
    return "line " + std::to_string(line) + ": ";
}

// The lines of the text, without their line ends; line i + 1 of the input is element i.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// The tokens of a line split at any of the separator characters.
std::vector<std::string_view> SplitAt(std::string_view line, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && separators.find(line[i]) != std::string_view::npos) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && separators.find(line[i]) == std::string_view::npos) {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// A number token, or the reason it is none.
std::optional<CDecimalNumber> Number(std::string_view token, int line, std::string& reason) {
    CDecimalNumber::ParseStatus status = CDecimalNumber::ParseStatus::NotANumber;
    std::optional<CDecimalNumber> d = CDecimalNumber::Parse(token, &status);
    if (!d) {
        switch (status) {
        case CDecimalNumber::ParseStatus::OutOfRange:
            reason = At(line) + Shown(token) + " is out of range (beyond 1e400)";
            break;
        case CDecimalNumber::ParseStatus::TooManyDigits:
            reason = At(line) + Shown(token) + " has more than " +
                     std::to_string(CDecimalNumber::kMaxDigits) + " significant digits";
            break;
        default:
            reason = At(line) + Shown(token) + " is not a number";
            break;
        }
    }
    return d;
}

// A C number: a decimal with at most one f, F, l or L suffix.
std::optional<CDecimalNumber> CNumber(std::string_view token, int line, std::string& reason,
                                      bool* suffixed = nullptr) {
    std::string_view body = token;
    if (!body.empty() && std::string_view("fFlL").find(body.back()) != std::string_view::npos) {
        body.remove_suffix(1);
        if (suffixed != nullptr) {
            *suffixed = true;
        }
    }
    std::optional<CDecimalNumber> d = Number(body, line, reason);
    if (!d) {
        reason = At(line) + Shown(token) + " is not a number";
    }
    return d;
}

bool IsCNumber(std::string_view token, bool* suffixed = nullptr) {
    std::string unused;
    return CNumber(token, 0, unused, suffixed).has_value();
}

// The effects SoX knows, so that an effect other than biquad is refused by name and not
// mistaken for a file name of the command line.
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

bool IsSoxEffect(std::string_view word) {
    return std::find(std::begin(kSoxEffects), std::end(kSoxEffects), word) != std::end(kSoxEffects);
}

bool IsSoxProgram(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? word : word.substr(slash + 1);
    return base == "sox" || base == "play" || base == "rec";
}

struct ShellToken {
    std::string text;
    int line = 0;
};

// Words as a shell splits them: blanks separate, quotes group, a backslash escapes the next
// character (a line end too: a continuation), '#' at the start of a word comments out the
// rest of the line. False with a reason on an unclosed quote.
bool ShellWords(std::string_view text, std::vector<ShellToken>& out, std::string& reason) {
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        if (c == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '\n' ||
             (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))) {
            i += text[i + 1] == '\n' ? 2 : 3;
            ++line;
            continue;
        }
        ShellToken tok;
        tok.line = line;
        while (i < text.size() && !IsSpace(text[i])) {
            const char d = text[i];
            if (d == '\'' || d == '"') {
                const std::size_t close = text.find(d, i + 1);
                if (close == std::string_view::npos) {
                    reason = At(line) + "unclosed quote";
                    return false;
                }
                const std::string_view inner = text.substr(i + 1, close - i - 1);
                line += static_cast<int>(std::count(inner.begin(), inner.end(), '\n'));
                tok.text.append(inner);
                i = close + 1;
            } else if (d == '\\' && i + 1 < text.size()) {
                if (text[i + 1] == '\n') {
                    ++line;
                } else {
                    tok.text.push_back(text[i + 1]);
                }
                i += 2;
            } else {
                tok.text.push_back(d);
                ++i;
            }
        }
        out.push_back(std::move(tok));
    }
    return true;
}

bool IsMiniDspHeading(std::string_view item) {
    if (item.size() <= 6 || LowerCopy(item.substr(0, 6)) != "biquad") {
        return false;
    }
    return std::all_of(item.begin() + 6, item.end(), IsDigit);
}

constexpr std::string_view kMiniDspKeys[5] = {"b0", "b1", "b2", "a1", "a2"};

int MiniDspKey(std::string_view key) {
    const std::string k = LowerCopy(Trim(key));
    for (int i = 0; i < 5; ++i) {
        if (k == kMiniDspKeys[i]) {
            return i;
        }
    }
    return -1;
}

Markers FindMarkers(std::string_view text) {
    Markers m;
    // sox: the word "biquad" before a number, or a command line of SoX's programs. A
    // comment that merely mentions biquads is no sign.
    std::vector<ShellToken> words;
    std::string unused;
    ShellWords(text, words, unused);
    m.sox = !words.empty() && IsSoxProgram(words.front().text);
    for (std::size_t i = 0; i + 1 < words.size() && !m.sox; ++i) {
        m.sox = words[i].text == "biquad" && CDecimalNumber::Parse(words[i + 1].text);
        // A named filter effect and its first argument (a number, a k frequency, an option).
        const std::string& next = words[i + 1].text;
        m.sox = m.sox || (IsSoxFilterEffect(words[i].text) && !next.empty() &&
                          (IsDigit(next[0]) || next[0] == '-' || next[0] == '+' || next[0] == '.'));
    }
    // minidsp: a "biquadN" heading, or one of its keys given a number.
    for (const std::string_view line : SplitLines(text)) {
        for (const std::string_view item : SplitAt(line, ",;")) {
            const std::string_view t = Trim(item);
            const std::size_t eq = t.find('=');
            if (IsMiniDspHeading(t) ||
                (eq != std::string_view::npos && MiniDspKey(t.substr(0, eq)) >= 0 &&
                 CDecimalNumber::Parse(Trim(t.substr(eq + 1))))) {
                m.minidsp = true;
            }
        }
    }
    // A C array: a brace opening numbers, a C comment or preprocessor line, or a number with
    // a C suffix. Braces alone are no sign (Python and YAML have them too).
    m.cmsis = text.find("/*") != std::string_view::npos;
    for (const std::string_view line : SplitLines(text)) {
        const std::string_view t = Trim(line);
        m.cmsis =
            m.cmsis || t.starts_with("//") || t.starts_with("#define") || t.starts_with("#include");
    }
    for (std::size_t open = text.find('{'); open != std::string_view::npos && !m.cmsis;
         open = text.find('{', open + 1)) {
        std::size_t i = open;
        while (i < text.size() && (IsSpace(text[i]) || text[i] == '{')) {
            ++i;
        }
        std::size_t j = i;
        while (j < text.size() && !IsSpace(text[j]) && text[j] != ',' && text[j] != '}') {
            ++j;
        }
        m.cmsis = j > i && IsCNumber(text.substr(i, j - i));
    }
    // CMSIS-DSP itself: its function and type names, its coefficient member, its name.
    const std::string lower = LowerCopy(text);
    for (const char* name :
         {"cmsis", "arm_biquad", "pcoeffs", "arm_math", "float32_t", "q31_t", "q15_t"}) {
        m.cmsisName = m.cmsisName || lower.find(name) != std::string::npos;
    }
    m.code = HasArrayLiteralMarker(text);
    if (!m.cmsis) {
        for (const std::string_view tok : SplitAt(text, ", \t\r\n\v\f;")) {
            bool suffixed = false;
            if (IsCNumber(tok, &suffixed) && suffixed) {
                m.cmsis = true;
                break;
            }
        }
    }
    return m;
}

// The end of a reader's pass: a failure is this format's error when the text carries the
// format's own sign, or when it has lines of the format's shape and the failure is not a
// word that another format's sign explains; otherwise the text is not of this format.
void Fail(Attempt& a, std::string reason, bool lexical, bool foreignMarker) {
    if (a.outcome == Outcome::Error || !a.reason.empty()) {
        return; // the first failure stands
    }
    a.reason = std::move(reason);
    const bool claimed = a.marker || (a.shape > 0 && !(lexical && foreignMarker));
    a.outcome = claimed ? Outcome::Error : Outcome::NotThis;
}

bool Failed(const Attempt& a) {
    return !a.reason.empty();
}

// Five numbers to a stage, in file order; sign flips for the formats that negate feedback.
void GroupStages(Attempt& a, const std::vector<std::pair<CDecimalNumber, int>>& numbers,
                 bool negateFeedback, const char* names, bool foreignMarker) {
    if (numbers.size() % 5 != 0) {
        Fail(a,
             std::to_string(numbers.size()) + " numbers: the last stage has " +
                 std::to_string(numbers.size() % 5) + " of its five (" + names + ")",
             false, foreignMarker);
        return;
    }
    for (std::size_t i = 0; i < numbers.size(); i += 5) {
        Section s;
        for (int k = 0; k < 5; ++k) {
            s.v[k] = numbers[i + k].first;
        }
        if (negateFeedback) {
            s.v[3] = s.v[3].Negated();
            s.v[4] = s.v[4].Negated();
        }
        s.line = numbers[i].second;
        a.sections.push_back(std::move(s));
    }
}

// A row b0 b1 b2 a0 a1 a2 with Kestrin's signs.
Section FromSixNumbers(const CDecimalNumber* n, int line) {
    Section s;
    s.v = {n[0], n[1], n[2], n[4], n[5]};
    s.lead = n[3];
    s.line = line;
    return s;
}

Attempt ReadKestrin(std::string_view text, const Markers& m) {
    Attempt a;
    a.format = CoeffFormat::Kestrin;
    const bool foreign = m.sox || m.minidsp || m.cmsis || m.cmsisName || m.code;
    std::vector<std::pair<CDecimalNumber, int>> numbers;
    std::string failure;
    int lineNo = 0;
    for (const std::string_view line : SplitLines(text)) {
        ++lineNo;
        int onLine = 0;
        bool stop = false;
        for (const std::string_view tok : SplitAt(line, " \t\r\v\f")) {
            if (tok.front() == '#') {
                stop = true; // the reader stops here too
                break;
            }
            std::string reason;
            const std::optional<CDecimalNumber> d = Number(tok, lineNo, reason);
            if (!d) {
                if (failure.empty()) {
                    failure = reason;
                }
                stop = true;
                break;
            }
            numbers.emplace_back(*d, lineNo);
            ++onLine;
        }
        if (onLine == 5 && failure.empty()) {
            ++a.shape;
        }
        if (stop) {
            break;
        }
    }
    if (!failure.empty()) {
        Fail(a, failure, true, foreign);
        return a;
    }
    GroupStages(a, numbers, false, "a0 a1 a2 b1 b2", foreign);
    return a;
}

Attempt ReadSos(std::string_view text, const Markers& m) {
    Attempt a;
    a.format = CoeffFormat::Sos;
    const bool foreign = m.sox || m.minidsp || m.cmsis || m.cmsisName || m.code;
    std::string failure;
    bool lexical = false;
    int lineNo = 0;
    for (std::string_view line : SplitLines(text)) {
        ++lineNo;
        const std::size_t comment = line.find_first_of("#%");
        if (comment != std::string_view::npos) {
            line = line.substr(0, comment);
        }
        std::vector<CDecimalNumber> row;
        bool bad = false;
        for (const std::string_view tok : SplitAt(line, ",; \t\r\v\f")) {
            std::string reason;
            const std::optional<CDecimalNumber> d = Number(tok, lineNo, reason);
            if (!d) {
                if (failure.empty()) {
                    failure = reason;
                    lexical = true;
                }
                bad = true;
                break;
            }
            row.push_back(*d);
        }
        if (bad) {
            continue;
        }
        if (row.size() % 6 != 0) {
            if (failure.empty()) {
                failure = At(lineNo) + std::to_string(row.size()) +
                          " numbers; a row holds six (b0 b1 b2 a0 a1 a2)";
            }
            continue;
        }
        if (!row.empty()) {
            ++a.shape;
        }
        for (std::size_t i = 0; i < row.size(); i += 6) {
            a.sections.push_back(FromSixNumbers(&row[i], lineNo));
        }
    }
    if (!failure.empty()) {
        a.sections.clear();
        Fail(a, failure, lexical, foreign);
    }
    return a;
}

// The value of the first "-r RATE" or "--rate RATE" option of a SoX command line, in Hz
// (k for kHz): given before the input file name, it is the rate at which SoX runs the
// effects. words[1 .. end) are the options and file names before the first effect.
std::optional<double> SoxInputRate(const std::vector<ShellToken>& words, std::size_t end) {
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
            return std::nullopt;
        }
    }
    return std::nullopt;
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
        if (!rate) {
            rate = SoxInputRate(words, i);
        }
    }
    int effect = 0;
    while (i < words.size()) {
        const ShellToken& w = words[i];
        if (IsSoxFilterEffect(w.text)) {
            ++effect;
            std::vector<std::string> args;
            std::size_t j = i + 1;
            while (j < words.size() && !IsSoxEffect(words[j].text)) {
                args.push_back(words[j].text);
                ++j;
            }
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
            Section s;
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
        i += 7;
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

Attempt ReadMiniDsp(std::string_view text, const Markers& m) {
    Attempt a;
    a.format = CoeffFormat::MiniDsp;
    a.marker = m.minidsp;
    struct Open {
        std::string name;
        int line = 0;
        std::array<std::optional<CDecimalNumber>, 5> value; // b0 b1 b2 a1 a2 as written
    };
    std::optional<Open> open;
    const auto close = [&]() {
        if (!open) {
            return true;
        }
        for (int k = 0; k < 5; ++k) {
            if (!open->value[k]) {
                Fail(a, At(open->line) + open->name + " lacks " + std::string(kMiniDspKeys[k]),
                     false, false);
                return false;
            }
        }
        Section s;
        s.v = {*open->value[0], *open->value[1], *open->value[2], open->value[3]->Negated(),
               open->value[4]->Negated()};
        s.line = open->line;
        a.sections.push_back(std::move(s));
        open.reset();
        return true;
    };
    int lineNo = 0;
    for (const std::string_view line : SplitLines(text)) {
        ++lineNo;
        if (!Trim(line).empty() && Trim(line).front() == '#') {
            continue;
        }
        for (std::string_view item : SplitAt(line, ",")) {
            item = Trim(item);
            if (item.empty()) {
                continue;
            }
            if (IsMiniDspHeading(item)) {
                if (!close()) {
                    return a;
                }
                open = Open{std::string(item), lineNo, {}};
                continue;
            }
            const std::size_t eq = item.find('=');
            const int key = eq == std::string_view::npos ? -1 : MiniDspKey(item.substr(0, eq));
            if (key < 0) {
                Fail(a,
                     At(lineNo) + Shown(item) +
                         (eq == std::string_view::npos ? " is not part of a biquad export"
                                                       : " is not one of b0=, b1=, b2=, a1=, a2="),
                     true, false);
                return a;
            }
            if (!open) {
                Fail(a, At(lineNo) + Shown(item) + " comes before the first biquad heading", false,
                     false);
                return a;
            }
            if (open->value[key]) {
                Fail(a,
                     At(lineNo) + open->name + " gives " + std::string(kMiniDspKeys[key]) +
                         " twice",
                     false, false);
                return a;
            }
            std::string why;
            const std::optional<CDecimalNumber> d = Number(Trim(item.substr(eq + 1)), lineNo, why);
            if (!d) {
                Fail(a, why, true, false);
                return a;
            }
            open->value[key] = *d;
        }
    }
    close();
    return a;
}

// A C array of five-number stages: CMSIS-DSP's (feedback negated) or the standard sign.
Attempt ReadCArray(std::string_view text, const Markers& m, CoeffFormat format) {
    Attempt a;
    a.format = format;
    a.marker = m.cmsis || m.cmsisName;
    const bool foreign = m.sox || m.minidsp;

    // Comments and preprocessor lines become blanks; line ends stay, so lines still count.
    std::string clean(text);
    int lineNo = 1;
    bool lineStart = true;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const char c = clean[i];
        if (c == '\n') {
            ++lineNo;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '#') {
            while (i < clean.size() && clean[i] != '\n') {
                clean[i++] = ' ';
            }
            --i;
            continue;
        }
        if (!IsBlank(c)) {
            lineStart = false;
        }
        if (c == '/' && i + 1 < clean.size() && clean[i + 1] == '/') {
            while (i < clean.size() && clean[i] != '\n') {
                clean[i++] = ' ';
            }
            --i;
        } else if (c == '/' && i + 1 < clean.size() && clean[i + 1] == '*') {
            const std::size_t end = clean.find("*/", i + 2);
            if (end == std::string::npos) {
                Fail(a, At(lineNo) + "unclosed comment", false, foreign);
                return a;
            }
            for (std::size_t k = i; k < end + 2; ++k) {
                if (clean[k] == '\n') {
                    ++lineNo;
                } else {
                    clean[k] = ' ';
                }
            }
            i = end + 1;
        }
    }

    // Lines of comma-separated numbers, five to a stage, are this format's shape.
    int shapeLine = 0;
    for (const std::string_view line : SplitLines(clean)) {
        ++shapeLine;
        const std::vector<std::string_view> toks = SplitAt(line, ", \t\r\v\f{};");
        if (!toks.empty() && toks.size() % 5 == 0 && line.find(',') != std::string_view::npos &&
            std::all_of(toks.begin(), toks.end(),
                        [](std::string_view t) { return IsCNumber(t); })) {
            ++a.shape;
        }
    }

    std::vector<std::size_t> lineEnds; // offsets of the line ends, for line numbers
    for (std::size_t p = clean.find('\n'); p != std::string::npos; p = clean.find('\n', p + 1)) {
        lineEnds.push_back(p);
    }
    const auto lineOf = [&](std::size_t pos) {
        return 1 + static_cast<int>(std::lower_bound(lineEnds.begin(), lineEnds.end(), pos) -
                                    lineEnds.begin());
    };
    std::size_t begin = 0;
    std::size_t end = clean.size();
    const std::size_t open = clean.find('{');
    if (open != std::string::npos) {
        int depth = 0;
        std::size_t closeAt = std::string::npos;
        for (std::size_t i = open; i < clean.size(); ++i) {
            if (clean[i] == '{') {
                ++depth;
            } else if (clean[i] == '}' && --depth == 0) {
                closeAt = i;
                break;
            }
        }
        if (closeAt == std::string::npos) {
            Fail(a, At(lineOf(open)) + "the '{' is never closed", false, foreign);
            return a;
        }
        for (std::size_t i = closeAt + 1; i < clean.size(); ++i) {
            if (!IsSpace(clean[i]) && clean[i] != ';') {
                Fail(a, At(lineOf(i)) + "text after the array: " + Shown(clean.substr(i, 20)), true,
                     foreign);
                return a;
            }
        }
        begin = open + 1;
        end = closeAt;
    } else if (const std::size_t stray = clean.find('}'); stray != std::string::npos) {
        Fail(a, At(lineOf(stray)) + "'}' without '{'", false, foreign);
        return a;
    }

    std::vector<std::pair<CDecimalNumber, int>> numbers;
    bool expectElement = true;
    bool anyElement = false;
    std::size_t i = begin;
    while (i < end) {
        const char c = clean[i];
        if (IsSpace(c) || c == '{' || c == '}') {
            ++i;
            continue;
        }
        if (c == ',') {
            if (expectElement) {
                Fail(a, At(lineOf(i)) + (anyElement ? "two commas in a row" : "a comma first"),
                     false, foreign);
                return a;
            }
            expectElement = true;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < end && !IsSpace(clean[j]) && clean[j] != ',' && clean[j] != '{' &&
               clean[j] != '}') {
            ++j;
        }
        const std::string_view tok = std::string_view(clean).substr(i, j - i);
        if (!expectElement) {
            Fail(a, At(lineOf(i)) + "no comma before " + Shown(tok), false, foreign);
            return a;
        }
        std::string why;
        const std::optional<CDecimalNumber> d = CNumber(tok, lineOf(i), why);
        if (!d) {
            Fail(a, why, true, foreign);
            return a;
        }
        numbers.emplace_back(*d, lineOf(i));
        expectElement = false;
        anyElement = true;
        i = j;
    }
    GroupStages(a, numbers, format == CoeffFormat::Cmsis, "b0 b1 b2 a1 a2", foreign);
    return a;
}

std::string ShortestDouble(double v) {
    if (v == 0.0) {
        return "0";
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string NineDigits(float v) {
    if (v == 0.0f) {
        return "0";
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    return std::string(buf, r.ptr);
}

// The content checks once a reader has taken the text apart: a count Kestrin can hold,
// a0 not zero, and values that survive the division.
void Convert(Attempt& a) {
    if (Failed(a)) {
        return;
    }
    if (a.sections.empty()) {
        a.outcome = Outcome::NotThis;
        a.reason = "holds no section";
        return;
    }
    a.outcome = Outcome::Error;
    // A Kestrin file holds what the window's reader takes; the other formats are read into
    // cascades of up to Cascade::kMaxSections.
    const std::size_t limit = a.format == CoeffFormat::Kestrin
                                  ? static_cast<std::size_t>(kStageCount)
                                  : Cascade::kMaxSections;
    if (a.sections.size() > limit) {
        a.reason = std::to_string(a.sections.size()) + " sections: " +
                   (a.format == CoeffFormat::Kestrin ? "a Kestrin file holds" : "Kestrin holds") +
                   " at most " + std::to_string(limit) + "; nothing converted";
        return;
    }
    for (std::size_t i = 0; i < a.sections.size(); ++i) {
        const Section& s = a.sections[i];
        const std::string which = At(s.line) + "section " + std::to_string(i + 1);
        if (s.designed) {
            // Computed in double: each value rounded once more, to the nearest float.
            const Biquad& b = *s.designed;
            const double v[5] = {b.a0, b.a1, b.a2, b.b1, b.b2};
            const double top = static_cast<double>(std::numeric_limits<float>::max()) +
                               std::ldexp(1.0, 103); // half a float's spacing above its max
            ConvertedStage out;
            out.line = s.line;
            out.exact = {b.a0, b.a1, b.a2, b.b1, b.b2};
            for (int k = 0; k < 5; ++k) {
                if (!(std::fabs(v[k]) < top)) {
                    a.reason = which + ": a coefficient lies beyond the range of 32-bit floats";
                    return;
                }
                out.single[k] = static_cast<float>(v[k]);
            }
            a.stages.push_back(out);
            continue;
        }
        if (s.lead.IsZero()) {
            a.reason = which + " has a0 = 0: its transfer function is not defined";
            return;
        }
        ConvertedStage out;
        out.line = s.line;
        double exact[5];
        for (int k = 0; k < 5; ++k) {
            const std::optional<float> f = NearestFloat(s.v[k], s.lead);
            const std::optional<double> d = NearestDouble(s.v[k], s.lead);
            if (!f || !d) {
                a.reason = which + ": a coefficient lies beyond the range of 32-bit floats";
                return;
            }
            out.single[k] = *f;
            exact[k] = *d;
        }
        out.exact = {exact[0], exact[1], exact[2], exact[3], exact[4]};
        a.stages.push_back(out);
    }
    a.outcome = Outcome::Ok;
}

Attempt Run(CoeffFormat f, std::string_view text, const Markers& m, std::optional<double> fs) {
    Attempt a;
    switch (f) {
    case CoeffFormat::Kestrin:
        a = ReadKestrin(text, m);
        break;
    case CoeffFormat::Sos:
        a = ReadSos(text, m);
        break;
    case CoeffFormat::Sox:
        a = ReadSox(text, m, fs);
        break;
    case CoeffFormat::MiniDsp:
        a = ReadMiniDsp(text, m);
        break;
    case CoeffFormat::Cmsis:
    case CoeffFormat::CBiquad:
        a = ReadCArray(text, m, f);
        break;
    case CoeffFormat::SosLiteral:
    case CoeffFormat::Polynomial: {
        // Readers of their own, giving converted stages.
        bool recognised = false;
        CoeffTextResult r = f == CoeffFormat::SosLiteral ? ParseBracketSos(text, &recognised)
                                                         : ParsePolynomial(text, &recognised);
        a.format = f;
        a.marker = recognised;
        a.shape = static_cast<int>(r.stages.size());
        a.outcome = r.Ok() ? Outcome::Ok : (recognised ? Outcome::Error : Outcome::NotThis);
        a.stages = std::move(r.stages);
        a.reason = std::move(r.reason);
        return a;
    }
    case CoeffFormat::Peq:        // read by ParametricEqFormat, with its own sampling frequency
    case CoeffFormat::CamillaDsp: // whole documents, read by their own parsers
    case CoeffFormat::MiniDspXml:
        break;
    }
    Convert(a);
    return a;
}

std::string Sanitised(std::string_view s) {
    std::string out;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F ? '?' : c);
    }
    return out;
}

double PoleShift(const QuadraticRoots& p, const QuadraticRoots& q) {
    const auto dist = [](const ComplexRoot& x, const ComplexRoot& y) {
        return std::hypot(x.re - y.re, x.im - y.im);
    };
    const double straight = std::max(dist(p.root[0], q.root[0]), dist(p.root[1], q.root[1]));
    const double crossed = std::max(dist(p.root[0], q.root[1]), dist(p.root[1], q.root[0]));
    return std::min(straight, crossed);
}

} // namespace

const char* CoeffFormatName(CoeffFormat f) {
    switch (f) {
    case CoeffFormat::Kestrin:
        return "kestrin";
    case CoeffFormat::Sos:
        return "sos";
    case CoeffFormat::Sox:
        return "sox";
    case CoeffFormat::MiniDsp:
        return "minidsp";
    case CoeffFormat::Peq:
        return "peq";
    case CoeffFormat::SosLiteral:
        return "sos-literal";
    case CoeffFormat::Polynomial:
        return "ba";
    case CoeffFormat::CBiquad:
        return "c-biquad";
    case CoeffFormat::Cmsis:
        break;
    case CoeffFormat::CamillaDsp:
        return "camilladsp";
    case CoeffFormat::MiniDspXml:
        return "minidsp-xml";
    }
    return "cmsis";
}

std::optional<CoeffFormat> CoeffFormatFromName(std::string_view name) {
    for (const CoeffFormat f : kCoeffFormats) {
        if (name == CoeffFormatName(f)) {
            return f;
        }
    }
    return std::nullopt;
}

bool CoeffFormatWritable(CoeffFormat f) {
    return f != CoeffFormat::Peq && f != CoeffFormat::SosLiteral && f != CoeffFormat::Polynomial;
}

bool CoeffFormatNeedsRate(CoeffFormat f) {
    return f == CoeffFormat::Peq;
}

std::size_t CoeffFormatMaxSections(CoeffFormat f) {
    return f == CoeffFormat::Kestrin ? static_cast<std::size_t>(kStageCount)
                                     : Cascade::kMaxSections;
}

std::optional<CoeffFormat> ConfigurationFormatOf(std::string_view text) {
    std::string_view t = text;
    if (t.substr(0, 3) == "\xEF\xBB\xBF") {
        t.remove_prefix(3);
    }
    const std::size_t first = t.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && t[first] == '<' &&
        t.find("<setting") != std::string_view::npos) {
        return CoeffFormat::MiniDspXml;
    }
    // CamillaDSP's top-level keys, at the start of a line.
    for (const std::string_view key : {"filters:", "pipeline:", "devices:", "mixers:"}) {
        for (std::size_t p = t.find(key); p != std::string_view::npos; p = t.find(key, p + 1)) {
            if (p == 0 || t[p - 1] == '\n') {
                return CoeffFormat::CamillaDsp;
            }
        }
    }
    return std::nullopt;
}

namespace {

// The configuration formats read whole documents through their own parsers, sections and
// all (CamillaDSP at the file's rate or fs, channel 0 of its pipeline).
CoeffTextResult ReadConfiguration(CoeffFormat f, std::string_view text, std::optional<double> fs) {
    if (f == CoeffFormat::MiniDspXml) {
        return ParseMiniDspXml(text, std::nullopt);
    }
    CamillaDspOptions options;
    options.fs = fs;
    CamillaDspResult r = ParseCamillaDsp(text, options);
    if (r.needsRate) {
        r.coeff.status = CoeffTextStatus::NeedsSampleRate;
    }
    return std::move(r.coeff);
}

} // namespace

CoeffTextResult ParseCoefficientText(std::string_view text, std::optional<CoeffFormat> format,
                                     std::optional<double> fs) {
    CoeffTextResult r;
    // A byte-order mark says nothing about the numbers; no format is told apart by one.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const Markers m = FindMarkers(text);
    const auto needsRate = [&](CoeffFormat f, std::string why) {
        r.format = f;
        r.status = CoeffTextStatus::NeedsSampleRate;
        r.reason = std::move(why);
        return r;
    };
    const auto parametric = [&]() {
        if (!fs) {
            return needsRate(CoeffFormat::Peq,
                             "parametric EQ text is given by frequencies: it needs a sampling "
                             "frequency (--fs)");
        }
        return ParseParametricEq(text, *fs);
    };
    if (format) {
        if (*format == CoeffFormat::Peq) {
            return parametric();
        }
        if (*format == CoeffFormat::CamillaDsp || *format == CoeffFormat::MiniDspXml) {
            return ReadConfiguration(*format, text, fs);
        }
        Attempt a = Run(*format, text, m, fs);
        r.format = *format;
        if (a.outcome == Outcome::Ok) {
            r.status = CoeffTextStatus::Ok;
            r.stages = std::move(a.stages);
        } else if (a.needsRate) {
            return needsRate(*format, a.reason);
        } else {
            r.reason = a.reason;
        }
        return r;
    }

    // A configuration file's marks are its own: no coefficient list has them.
    if (const std::optional<CoeffFormat> config = ConfigurationFormatOf(text)) {
        return ReadConfiguration(*config, text, fs);
    }
    std::vector<Attempt> ok;
    std::vector<Attempt> errors;
    if (HasParametricEqMarker(text)) {
        // Its own lines mark parametric EQ text; it is taken as that unless another format
        // reads the very same text as well.
        for (const CoeffFormat f : kCoeffFormats) {
            if (f == CoeffFormat::Peq) {
                continue;
            }
            if (Attempt a = Run(f, text, m, fs); a.outcome == Outcome::Ok) {
                r.reason = std::string("fits more than one format (peq, ") + CoeffFormatName(f) +
                           "): say which with --from";
                return r;
            }
        }
        return parametric();
    }
    for (const CoeffFormat f : kCoeffFormats) {
        // Only CMSIS-DSP's own names tell a C array's feedback sign; with them the
        // standard-sign reading steps aside.
        if (f == CoeffFormat::Peq || f == CoeffFormat::CamillaDsp || f == CoeffFormat::MiniDspXml ||
            (f == CoeffFormat::CBiquad && m.cmsisName)) {
            continue;
        }
        Attempt a = Run(f, text, m, fs);
        if (a.outcome == Outcome::Ok) {
            ok.push_back(std::move(a));
        } else if (a.outcome == Outcome::Error) {
            errors.push_back(std::move(a));
        }
    }
    const auto isC = [](const Attempt& a) {
        return a.format == CoeffFormat::Cmsis || a.format == CoeffFormat::CBiquad;
    };
    if (std::count_if(ok.begin(), ok.end(), isC) == 2) {
        r.reason = "a C array of five-number stages {b0, b1, b2, a1, a2} without a sign of "
                   "CMSIS-DSP (an arm_biquad_ name, pCoeffs, float32_t, a CMSIS comment): the "
                   "sign of its feedback cannot be told; say which with --from cmsis (a1, a2 "
                   "negated) or --from c-biquad (the standard sign, as Teensy's and most "
                   "designs')";
        return r;
    }
    // Both C readings fail alike: one message for the two.
    const bool bothC = std::count_if(errors.begin(), errors.end(), isC) == 2;
    if (bothC) {
        errors.erase(std::find_if(errors.begin(), errors.end(), [](const Attempt& a) {
            return a.format == CoeffFormat::CBiquad;
        }));
    }
    const auto shownName = [&](const Attempt& a) {
        return std::string(bothC && a.format == CoeffFormat::Cmsis ? "cmsis or c-biquad"
                                                                   : CoeffFormatName(a.format));
    };
    const auto names = [](const std::vector<Attempt>& list) {
        std::string s;
        for (const Attempt& a : list) {
            s += (s.empty() ? "" : ", ") + std::string(CoeffFormatName(a.format));
        }
        return s;
    };
    if (ok.size() >= 2) {
        r.reason = "fits more than one format (" + names(ok) + "): say which with --from";
        return r;
    }
    // The text looks at least as much like another format that finds an error in it.
    const auto key = [](const Attempt& a) { return std::pair(a.marker, a.shape); };
    if (ok.size() == 1) {
        for (const Attempt& e : errors) {
            if (key(e) >= key(ok[0])) {
                r.reason = "reads as " + std::string(CoeffFormatName(ok[0].format)) +
                           ", but could be " + shownName(e) + " with an error (" + e.reason +
                           "): say which with --from";
                return r;
            }
        }
    }
    if (ok.size() == 1) {
        r.status = CoeffTextStatus::Ok;
        r.format = ok[0].format;
        r.stages = std::move(ok[0].stages);
        return r;
    }
    if (errors.empty()) {
        // No format's own sign is there: name none of them as the culprit.
        std::string all;
        for (const CoeffFormat f : kCoeffFormats) {
            all += (all.empty() ? "" : ", ") + std::string(CoeffFormatName(f));
        }
        r.reason = "not coefficients in any of the formats " + all + ": name one with --from";
        return r;
    }
    // The format the text looks most like: its own sign first, then more lines of its shape.
    const auto best =
        std::max_element(errors.begin(), errors.end(),
                         [&](const Attempt& x, const Attempt& y) { return key(x) < key(y); });
    std::vector<Attempt> top;
    for (Attempt& a : errors) {
        if (key(a) == key(*best)) {
            top.push_back(std::move(a));
        }
    }
    r.format = top[0].format;
    if (top.size() == 1 && top[0].needsRate) {
        return needsRate(top[0].format, top[0].reason);
    }
    for (const Attempt& a : top) {
        r.reason += (r.reason.empty() ? "" : "; ") + shownName(a) + ": " + a.reason;
    }
    if (top.size() > 1) {
        r.reason += "; say which with --from";
    }
    return r;
}

CoeffTextResult ReadWholeText(CByteSource& source, std::string& text) {
    CoeffTextResult r;
    text.clear();
    char buf[4096];
    for (;;) {
        const std::size_t got = source.Read(buf, sizeof buf);
        if (got == 0) {
            break;
        }
        if (text.size() + got > kMaxCoeffTextBytes) {
            r.reason = "longer than " + std::to_string(kMaxCoeffTextBytes >> 20) +
                       " MiB: not a coefficient file";
            return r;
        }
        text.append(buf, got);
    }
    if (source.Failed()) {
        r.status = CoeffTextStatus::ReadError;
        r.reason = "read error after " + std::to_string(text.size()) + " bytes";
        return r;
    }
    r.status = CoeffTextStatus::Ok;
    return r;
}

CoeffTextResult ReadCoefficientText(CByteSource& source, std::optional<CoeffFormat> format,
                                    std::optional<double> fs) {
    std::string text;
    CoeffTextResult read = ReadWholeText(source, text);
    if (!read.Ok()) {
        return read;
    }
    return ParseCoefficientText(text, format, fs);
}

std::string WriteCoefficientText(CoeffFormat format, std::span<const ConvertedStage> stages,
                                 std::string_view origin) {
    const std::string from = Sanitised(origin);
    std::string out;
    switch (format) {
    case CoeffFormat::Kestrin:
        for (const ConvertedStage& s : stages) {
            for (int k = 0; k < 5; ++k) {
                out += (k == 0 ? "" : " ") + NineDigits(s.single[k]);
            }
            out += '\n';
        }
        out += "# converted by kestrin-cli from " + from + "\n";
        break;
    case CoeffFormat::Peq: // frequencies cannot be written back: the sections go out as sos
    case CoeffFormat::SosLiteral:
    case CoeffFormat::Polynomial:
    case CoeffFormat::Sos:
        out +=
            "# b0 b1 b2 a0 a1 a2, one section a row; converted by kestrin-cli from " + from + "\n";
        for (const ConvertedStage& s : stages) {
            const BiquadCoefficients& c = s.exact;
            out += ShortestDouble(c.a0) + ' ' + ShortestDouble(c.a1) + ' ' + ShortestDouble(c.a2) +
                   " 1 " + ShortestDouble(c.b1) + ' ' + ShortestDouble(c.b2) + '\n';
        }
        break;
    case CoeffFormat::Sox:
        for (std::size_t i = 0; i < stages.size(); ++i) {
            const BiquadCoefficients& c = stages[i].exact;
            out += (i == 0 ? "biquad " : " biquad ") + ShortestDouble(c.a0) + ' ' +
                   ShortestDouble(c.a1) + ' ' + ShortestDouble(c.a2) + " 1 " +
                   ShortestDouble(c.b1) + ' ' + ShortestDouble(c.b2);
        }
        out += '\n';
        break;
    case CoeffFormat::MiniDsp:
        for (std::size_t i = 0; i < stages.size(); ++i) {
            const BiquadCoefficients& c = stages[i].exact;
            out += "biquad" + std::to_string(i + 1) + ",\nb0=" + ShortestDouble(c.a0) +
                   ",\nb1=" + ShortestDouble(c.a1) + ",\nb2=" + ShortestDouble(c.a2) +
                   ",\na1=" + ShortestDouble(0.0 - c.b1) + ",\na2=" + ShortestDouble(0.0 - c.b2) +
                   (i + 1 < stages.size() ? ",\n" : "\n");
        }
        break;
    case CoeffFormat::Cmsis:
    case CoeffFormat::CBiquad: {
        std::string safe = from;
        for (std::size_t p = safe.find("*/"); p != std::string::npos; p = safe.find("*/", p)) {
            safe.replace(p, 2, "* /");
        }
        // The comment names the sign, so that the text reads back as what it is.
        const bool cmsis = format == CoeffFormat::Cmsis;
        out += "/* " + std::to_string(stages.size()) +
               (cmsis ? " CMSIS-DSP biquad stages {b0, b1, b2, a1, a2}, feedback negated"
                      : " stages {b0, b1, b2, a1, a2} in the standard sign (a1, a2 as the "
                        "denominator's)") +
               "; converted by kestrin-cli from " + safe + " */\n{\n";
        const float sign = cmsis ? -1.0f : 1.0f;
        for (const ConvertedStage& s : stages) {
            const float v[5] = {s.single[0], s.single[1], s.single[2], 0.0f + sign * s.single[3],
                                0.0f + sign * s.single[4]};
            out += "   ";
            for (const float x : v) {
                std::string t = NineDigits(x);
                if (t.find_first_of(".e") == std::string::npos) {
                    t += ".0"; // "1f" is no C literal
                }
                out += " " + t + "f,";
            }
            out += '\n';
        }
        out += "}\n";
        break;
    }
    case CoeffFormat::CamillaDsp: {
        out += "# " + std::to_string(stages.size()) +
               " Free biquads (a1 a2 of the feedback as Kestrin's b1 b2); converted by "
               "kestrin-cli from " +
               from + "\nfilters:\n";
        for (std::size_t i = 0; i < stages.size(); ++i) {
            const BiquadCoefficients& c = stages[i].exact;
            out += "  section_" + std::to_string(i + 1) +
                   ":\n    type: Biquad\n    parameters:\n      type: Free\n      a1: " +
                   ShortestDouble(c.b1) + "\n      a2: " + ShortestDouble(c.b2) +
                   "\n      b0: " + ShortestDouble(c.a0) + "\n      b1: " + ShortestDouble(c.a1) +
                   "\n      b2: " + ShortestDouble(c.a2) + "\n";
        }
        out += "pipeline:\n  - type: Filter\n    names:\n";
        for (std::size_t i = 0; i < stages.size(); ++i) {
            out += "      - section_" + std::to_string(i + 1) + "\n";
        }
        break;
    }
    case CoeffFormat::MiniDspXml: {
        std::string safe = from;
        for (std::size_t p = safe.find("--"); p != std::string::npos; p = safe.find("--", p)) {
            safe.replace(p, 2, "- -");
        }
        out += "<?xml version=\"1.0\"?>\n<!-- filter elements only (b0 b1 b2 a1 a2, feedback "
               "negated); converted by kestrin-cli from " +
               safe + " -->\n<setting>\n";
        for (std::size_t i = 0; i < stages.size(); ++i) {
            const BiquadCoefficients& c = stages[i].exact;
            out += "  <filter name=\"PEQ_1_" + std::to_string(i + 1) +
                   "\">\n    <bypass>0</bypass>\n    <dec>" + ShortestDouble(c.a0) + ',' +
                   ShortestDouble(c.a1) + ',' + ShortestDouble(c.a2) + ',' +
                   ShortestDouble(0.0 - c.b1) + ',' + ShortestDouble(0.0 - c.b2) +
                   ",</dec>\n  </filter>\n";
        }
        out += "</setting>\n";
        break;
    }
    }
    return out;
}

std::vector<std::string> ConversionWarnings(std::span<const ConvertedStage> stages,
                                            bool singlePrecision) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const ConvertedStage& s = stages[i];
        const BiquadCoefficients single{
            static_cast<double>(s.single[0]), static_cast<double>(s.single[1]),
            static_cast<double>(s.single[2]), static_cast<double>(s.single[3]),
            static_cast<double>(s.single[4])};
        const std::string stage = "stage " + std::to_string(i + 1) + ": ";
        if (singlePrecision) {
            const QuadraticRoots exact = SolveQuadratic(1.0, s.exact.b1, s.exact.b2);
            const QuadraticRoots rounded = SolveQuadratic(1.0, single.b1, single.b2);
            const double shift = PoleShift(exact, rounded);
            if (shift > kPoleShiftWarning) {
                char buf[32];
                const auto r =
                    std::to_chars(buf, buf + sizeof buf, shift, std::chars_format::general, 3);
                out.push_back(stage + "rounding to 32-bit floats moves a pole by " +
                              std::string(buf, r.ptr));
            }
        }
        // The stage as it is written out is what a filter will run.
        const Stability given = StageStability(s.exact);
        const Stability written = singlePrecision ? StageStability(single) : given;
        if (written == Stability::Stable) {
            continue;
        }
        if (given == Stability::Stable) {
            out.push_back(stage + "stable as given, but " + StabilityName(written) +
                          " with 32-bit coefficients: " + UnboundedOutput(written));
            continue;
        }
        std::string line = stage + StabilityName(written) + ": " + UnboundedOutput(written);
        // Two common slips of a hand-made file: the feedback with the other sign, and the
        // denominator's three values before the numerator's (then the zeros are the poles).
        const BiquadCoefficients& e = s.exact;
        if (written != Stability::NonFinite) {
            if (StageStability({e.a0, e.a1, e.a2, -e.b1, -e.b2}) == Stability::Stable) {
                line += "; stable with b1 and b2 negated: the file may use the other sign"
                        " convention for the feedback";
            } else if (e.a0 != 0.0 && (e.a1 != 0.0 || e.a2 != 0.0) &&
                       StabilityOf(e.a1 / e.a0, e.a2 / e.a0) == Stability::Stable) {
                line += "; stable with numerator and denominator swapped: the rows may hold"
                        " the denominator first";
            }
        }
        out.push_back(line);
    }
    return out;
}

} // namespace kestrin
