// draw: the picture the window shows for a state, into a PNG, SVG or PDF file.

#include "AnalysisText.h"
#include "CliCommon.h"
#include "CoefficientArg.h"
#include "HeadlessView.h"
#include "PictureFile.h"
#include "PoleZeroChart.h"
#include "PrintPage.h"
#include "Verbs.h"
#include "ViewPicture.h"

#include <QGuiApplication>
#include <QtGlobal>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::cli {
namespace {

// The picture is 720 x 560 units, enough for every display mode; a page is that picture
// under the print mapping (5.5 x 7 device units per unit) at a printer's 600 dpi.
constexpr QSize kPictureSize(720, 560);
// 720 x 5.5 = 3960 and 560 x 7 = 3920. At 600 dpi that is 6.6 by about 6.5 inches.
constexpr QSize kPageSize(3960, 3920);
// The analysis views fill whatever they are given; this is their picture unless asked.
constexpr QSize kAnalysisPictureSize(1000, 700);
constexpr int kPictureDpi = 96;
constexpr int kPageDpi = 600;

// What the command line asks for. The display is chosen by mode, poles or analysis together: poles
// wins over mode, and an analysis view over both. An empty optional means that the option was not
// given, which lets ParseArgs catch repeats and lets the picture keep its own defaults.
struct DrawOptions {
    // 0 is response, 1 coefficients, 2 waves. It stays 0 for the pole-zero chart and the analysis
    // views, which do not go by it when they are painted.
    int mode = 0;
    bool poles = false; // the pole-zero chart instead of one of the window's displays
    // An analysis view (freqz, impulse, step) instead of one of the window's displays.
    AnalysisView analysis = AnalysisView::None;
    bool log = false;
    bool sections = false;
    bool unwrap = false;
    // Replaces one side of the default size and leaves the other; it cannot be combined with size.
    std::optional<int> width;
    std::optional<int> height;
    std::string output;
    PictureFormat format = PictureFormat::Png;
    std::optional<std::string> coeff;
    std::optional<CoeffFormat> from; // the coefficient file's format; recognised when absent
    std::optional<std::string> wave;
    std::optional<double> fs;
    std::optional<double> gainRange;
    std::optional<double> gainOffset;
    std::optional<QSize> size;
    bool page = false;
    // wave: the time shown, the channel (from 1) and the amplitude axis.
    std::optional<double> fromSeconds;
    std::optional<double> toSeconds;
    // Bounded above only after the wave has been read, when RunDraw knows how many channels there
    // are.
    std::optional<int> channel;
    bool autoScale = false;
};

// A bad value of an option: one line, the usage status.
int BadValue(const std::string& message) {
    Warn("draw: " + message);
    return kExitUsage;
}

// Reads a whole number from 1 to kMaxPictureSide and accepts nothing around it. For "640px"
// from_chars stops at the p, so end falls short of the text's end and the value is refused; a
// leading space or plus sign is refused as well, and a number too large for int comes back as an
// error code. Also used for the wave channel.
std::optional<int> ParseSide(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kMaxPictureSide) {
        return std::nullopt;
    }
    return value;
}

// Splits at the first x: "800x600" gives 800 and 600. In "800x600x2" the second part is "600x2",
// which ParseSide refuses, and "x600" fails on its empty width.
std::optional<QSize> ParseSize(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<int> w = ParseSide(text.substr(0, x));
    const std::optional<int> h = ParseSide(text.substr(x + 1));
    if (!w || !h) {
        return std::nullopt;
    }
    return QSize(*w, *h);
}

// Fills options from the arguments; returns an exit status when they are wrong.
std::optional<int> ParseArgs(const Args& args, DrawOptions& o) {
    if (args.empty()) {
        return UsageError(
            "draw needs a display mode: response, coefficients, waves, poles, freqz, impulse, "
            "step, spectrum or wave");
    }
    // The display comes first on the line because the loop below judges options such as --log and
    // --auto-scale against it as they appear.
    const std::string& mode = args[0];
    if (mode == "response") {
        o.mode = 0;
    } else if (mode == "coefficients") {
        o.mode = 1;
    } else if (mode == "waves") {
        o.mode = 2;
    } else if (mode == "poles") {
        o.poles = true;
    } else if (mode == "freqz") {
        o.analysis = AnalysisView::Frequency;
    } else if (mode == "impulse") {
        o.analysis = AnalysisView::Impulse;
    } else if (mode == "step") {
        o.analysis = AnalysisView::Step;
    } else if (mode == "spectrum") {
        o.analysis = AnalysisView::Spectrum;
    } else if (mode == "wave") {
        o.analysis = AnalysisView::Wave;
    } else {
        return UsageError("unknown display mode '" + mode +
                          "' (response, coefficients, waves, poles, freqz, impulse, step, "
                          "spectrum, wave)");
    }
    bool haveOutput = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (opt == "--page") {
            if (o.page) {
                return UsageError("draw: --page given twice");
            }
            o.page = true;
            continue;
        }
        if (opt == "--auto-scale") {
            if (o.analysis != AnalysisView::Wave) {
                return UsageError("draw: --auto-scale is for wave only");
            }
            if (o.autoScale) {
                return UsageError("draw: --auto-scale given twice");
            }
            o.autoScale = true;
            continue;
        }
        // These three take a value but are handled apart from the value options further down,
        // because they are tied to the wave view. The view is checked before the value, so a
        // misplaced option is reported as such.
        if (opt == "--from-seconds" || opt == "--to-seconds" || opt == "--channel") {
            if (o.analysis != AnalysisView::Wave) {
                return UsageError("draw: " + opt + " is for wave only");
            }
            if (i + 1 >= args.size()) {
                return UsageError("draw: " + opt + " needs a value");
            }
            const std::string& value = args[++i];
            if (opt == "--channel") {
                if (o.channel) {
                    return UsageError("draw: --channel given twice");
                }
                // ParseSide serves here for its rule of a whole number from 1; its upper limit is
                // that of a picture side.
                o.channel = ParseSide(value);
                if (!o.channel) {
                    return BadValue("--channel: '" + value + "' is not a channel number from 1");
                }
                continue;
            }
            // A reference to the field itself, so the repeat check and the assignment below serve
            // both ends of the span.
            std::optional<double>& t = opt == "--from-seconds" ? o.fromSeconds : o.toSeconds;
            if (t) {
                return UsageError("draw: " + opt + " given twice");
            }
            t = ParseFiniteNumber(value);
            if (!t || *t < 0.0) {
                return BadValue(std::string(opt).append(": '").append(value).append(
                    "' is not a number of seconds from 0"));
            }
            continue;
        }
        if (opt == "--log" || opt == "--sections" || opt == "--unwrap") {
            bool& flag = opt == "--log" ? o.log : opt == "--sections" ? o.sections : o.unwrap;
            if (flag) {
                return UsageError("draw: " + opt + " given twice");
            }
            // --log is the one of these three flags that spectrum shares with freqz; --sections
            // and --unwrap stay with freqz.
            const bool axis = o.analysis == AnalysisView::Spectrum && opt == "--log";
            if (o.analysis != AnalysisView::Frequency && !axis) {
                return UsageError("draw: " + opt + " is for freqz only" +
                                  (opt == "--log" ? std::string(" and spectrum") : std::string()));
            }
            flag = true;
            continue;
        }
        if (opt == "--from") {
            if (const std::optional<std::string> wrong = ParseFromOption("draw", args, i, o.from)) {
                return UsageError(*wrong);
            }
            continue;
        }
        // Tested before the value is looked for, so a misspelt option at the end of the line is
        // called unknown and not short of a value. An option added here also needs a branch of its
        // own below, since the last branch takes whatever is left as --gain-offset.
        const bool known = opt == "-o" || opt == "--coeff" || opt == "--wave" || opt == "--fs" ||
                           opt == "--gain-range" || opt == "--gain-offset" || opt == "--size" ||
                           opt == "--width" || opt == "--height";
        if (!known) {
            return UsageError("draw: unknown option '" + opt + "'");
        }
        if (i + 1 >= args.size()) {
            return UsageError("draw: " + opt + " needs a value");
        }
        const std::string& value = args[++i];
        // Gives the usage status when the option was seen before. Callers test whether a status is
        // present, not what it is, and must return it before they assign the new value.
        const auto once = [&](bool given) -> std::optional<int> {
            if (given) {
                return UsageError("draw: " + opt + " given twice");
            }
            return std::nullopt;
        };
        if (opt == "-o") {
            if (auto rc = once(haveOutput)) {
                return rc;
            }
            // The ending of the path decides the format, so an unsupported one is refused before
            // any input file is read.
            const std::optional<PictureFormat> f = PictureFormatFromPath(value);
            if (!f) {
                return BadValue("-o: '" + value + "' does not end in .png, .svg or .pdf");
            }
            o.output = value;
            o.format = *f;
            haveOutput = true;
        } else if (opt == "--coeff" || opt == "--wave") {
            std::optional<std::string>& path = opt == "--coeff" ? o.coeff : o.wave;
            if (auto rc = once(path.has_value())) {
                return rc;
            }
            path = value;
        } else if (opt == "--width" || opt == "--height") {
            std::optional<int>& side = opt == "--width" ? o.width : o.height;
            if (auto rc = once(side.has_value())) {
                return rc;
            }
            side = ParseSide(value);
            if (!side) {
                return BadValue(std::string(opt)
                                    .append(": '")
                                    .append(value)
                                    .append("' is not a whole number from 1 to ")
                                    .append(std::to_string(kMaxPictureSide)));
            }
        } else if (opt == "--size") {
            if (auto rc = once(o.size.has_value())) {
                return rc;
            }
            o.size = ParseSize(value);
            if (!o.size) {
                return BadValue("--size: '" + value + "' is not WIDTHxHEIGHT, each 1 to " +
                                std::to_string(kMaxPictureSide));
            }
        } else {
            // Three options share this branch: --fs and --gain-range are matched by name and
            // --gain-offset is the remainder. Only --fs has a range check here; the gain values
            // just have to be finite.
            std::optional<double>& number = opt == "--fs"           ? o.fs
                                            : opt == "--gain-range" ? o.gainRange
                                                                    : o.gainOffset;
            if (auto rc = once(number.has_value())) {
                return rc;
            }
            number = ParseFiniteNumber(value);
            if (!number) {
                return BadValue(std::string(opt).append(": '").append(value).append(
                    "' is not a finite number"));
            }
            // As check refuses it: a sampling frequency of 0 or less has no frequency axis.
            if (opt == "--fs" && !(*number > 0.0)) {
                return BadValue("--fs: '" + value + "' is not a positive number");
            }
        }
    }
    if (!haveOutput) {
        return UsageError("draw needs an output file: -o FILE.png, FILE.svg or FILE.pdf");
    }
    if (o.poles && !o.coeff) {
        return UsageError("draw poles needs a coefficient file: --coeff FILE");
    }
    // Holds for the wave view too: it needs the coefficient file as well as the WAV file asked for
    // below.
    if (o.analysis != AnalysisView::None && !o.coeff) {
        return UsageError("draw " + mode + " needs a coefficient file: --coeff FILE");
    }
    if (o.analysis == AnalysisView::Spectrum && !o.wave) {
        return UsageError("draw spectrum needs a WAV file: --wave FILE");
    }
    if (o.analysis == AnalysisView::Wave && !o.wave) {
        return UsageError("draw wave needs a WAV file: --wave FILE");
    }
    // Equal times are refused, since a span from 2 to 2 shows nothing. With one end missing there
    // is nothing to compare, and RunDraw fills in the start or the end of the wave.
    if (o.fromSeconds && o.toSeconds && !(*o.toSeconds > *o.fromSeconds)) {
        return UsageError("draw: --to-seconds must be later than --from-seconds");
    }
    if (o.size && (o.width || o.height)) {
        return UsageError("draw: --size and --width/--height cannot be given together");
    }
    if (o.from && !o.coeff) {
        return UsageError("draw: --from is the format of --coeff FILE, which is not given");
    }
    // Standard input can be read through just once, so it can feed one of the two files. An option
    // not given compares unequal to "-".
    if (o.coeff == "-" && o.wave == "-") {
        return UsageError("draw: standard input cannot be both --coeff and --wave");
    }
    return std::nullopt;
}

// Sets the picture up as the window's commands would, in this order: load coefficients,
// read a wave, set the sampling frequency, set the ranges.
int SetUpPicture(const DrawOptions& o, CHeadlessView& picture) {
    picture.SetDisplayMode(o.mode);
    std::optional<double> rate; // the rate a file given by frequencies was computed at
    if (o.coeff) {
        // The rate from --fs goes along because a file given by frequencies needs one to be turned
        // into sections.
        const CoefficientArg r = ReadCoefficientArg(*o.coeff, o.from, o.fs);
        if (!r.Ok()) {
            Warn(r.Failure());
            return r.FailureStatus();
        }
        // What the window's loader read is handed over as its load result; the other formats come
        // as a finished cascade and may bring the rate they were computed at.
        if (r.byWindowLoader) {
            picture.LoadCoefficients(*o.coeff, r.loaded);
        } else {
            PrintCoefficientWarnings(*o.coeff, r);
            picture.LoadCascade(*o.coeff, r.InUse());
            rate = r.Rate();
        }
    }
    // Independent of the coefficients: the wave is loaded for whichever display was chosen when
    // --wave is given, though only some of them require it.
    if (o.wave) {
        const InputFile in = OpenInputFile(*o.wave);
        if (!in.source) {
            return Fail(in.failure);
        }
        const WaveReadResult r = picture.ReadWave(*in.source, in.name);
        if (!r.Ok()) {
            return Fail(r.message);
        }
    }
    // The frequencies a file was computed at are the picture's, as the window's import sets
    // its fs (a different --fs was warned of).
    if (rate) {
        picture.SetSamplingFrequency(*rate);
    } else if (o.fs) {
        picture.SetSamplingFrequency(*o.fs);
    }
    // Set only when asked for, so that without the option the view keeps its own range.
    if (o.gainRange) {
        picture.SetGainRange(*o.gainRange);
    }
    if (o.gainOffset) {
        picture.SetGainOffset(*o.gainOffset);
    }
    return kExitOk;
}

// Qt's own chatter (such as a missing runtime folder) is no business of the command line's
// output; only its errors are passed on.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug, info and warning messages are dropped here.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        Warn(message.toStdString());
    }
}

} // namespace

// Parses the arguments, loads the files into a view, starts Qt and paints into the output file.
// The loading comes before Qt is started, so a bad option or an unreadable input ends the command
// without it and without an output file.
int RunDraw(const Args& args) {
    DrawOptions options;
    if (const std::optional<int> rc = ParseArgs(args, options)) {
        return *rc;
    }
    CHeadlessView view;
    if (const int rc = SetUpPicture(options, view); rc != kExitOk) {
        return rc;
    }
    // A channel implies the wave view, which ParseArgs lets through only with --wave, so a wave
    // has been read by now.
    if (options.channel && *options.channel > view.WaveChannels()) {
        return UsageError("draw: --channel " + std::to_string(*options.channel) +
                          ": the wave has " + std::to_string(view.WaveChannels()) +
                          (view.WaveChannels() == 1 ? " channel" : " channels"));
    }

    // Drawing into a file needs no window: without a display, or when nobody chose a
    // platform, Qt runs on its offscreen platform.
    const bool haveDisplay =
        std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    // Has to happen before the QGuiApplication below is constructed, because Qt picks its platform
    // there. Without a display even a platform set by the user is replaced; with one, the user's
    // choice stands.
    if (!haveDisplay || std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Installed ahead of the application object so that messages from Qt's own start-up pass
    // through the filter too.
    qInstallMessageHandler(QtMessages);
    // Qt gets an argument list of its own, so it does not interpret the options of draw.
    // QGuiApplication keeps referring to the count and the array, so they are declared before it
    // and outlive it.
    int qtArgc = 1;
    char program[] = "kestrin-cli";
    char* qtArgv[] = {program, nullptr};
    // Not used by name, but drawing text with Qt's fonts needs a living application object; it has
    // to stay in scope until the picture is written.
    const QGuiApplication app(qtArgc, qtArgv);

    const bool analysis = options.analysis != AnalysisView::None;
    // An explicit --size wins, then the page size, then the default of the kind of display. The
    // sides are replaced after that: response with --width 1000 gives 1000 x 560.
    QSize size = options.size.value_or(options.page ? kPageSize
                                       : analysis   ? kAnalysisPictureSize
                                                    : kPictureSize);
    if (options.width) {
        size.setWidth(*options.width);
    }
    if (options.height) {
        size.setHeight(*options.height);
    }
    const int dpi = options.page ? kPageDpi : kPictureDpi;
    AnalysisViewSettings settings;
    settings.view = options.analysis;
    settings.logAxis = options.log;
    settings.perSection = options.sections;
    settings.unwrapPhase = options.unwrap;
    if (options.analysis == AnalysisView::Wave) {
        // A span past the wave's end shows what there is of it; the whole wave when
        // neither end is given.
        const double seconds = view.WaveSeconds();
        // For a wave of 3 seconds, 2 to 10 becomes 2 to 3. A start of 5 is cut to 3 and the end to
        // 3, which leaves an empty span at the end of the wave. With neither option, waveFrom and
        // waveTo keep their defaults.
        if (options.fromSeconds || options.toSeconds) {
            const double from = std::min(options.fromSeconds.value_or(0.0), seconds);
            const double to = std::min(options.toSeconds.value_or(seconds), seconds);
            settings.waveFrom = from;
            settings.waveTo = to > from ? to : from;
        }
        // The command line counts channels from 1, the settings from 0; without --channel the
        // first one is shown.
        settings.waveChannel = options.channel.value_or(1) - 1;
        settings.waveAutoScale = options.autoScale;
    }
    // Paints the chosen display without any page around it. An analysis view is fitted to the
    // final size, while the chart and the window's displays are painted without being told it. The
    // captures are references, so this must run before RunDraw returns, as it does inside
    // WritePictureFile.
    const auto picture = [&](CDrawingSurface& dc) {
        if (analysis) {
            view.PaintAnalysis(dc, settings, {0, 0, size.width(), size.height()});
        } else if (options.poles) {
            view.PaintPoleZero(dc, kPoleZeroX0, kPoleZeroY0);
        } else {
            view.Paint(dc);
        }
    };
    const PictureFileResult r =
        WritePictureFile(options.output, options.format, size, dpi, [&](CDrawingSurface& dc) {
            // Analysis views have a page painter of their own, which lays out from the size and
            // also takes the wave's path and the current time. The other displays are printed by
            // running picture under the print mapping, so this case has to be tested first.
            if (options.page && analysis) {
                view.PaintAnalysisPage(dc, size.width(), size.height(),
                                       options.wave.value_or(std::string()), std::time(nullptr),
                                       settings);
            } else if (options.page) {
                DrawPrintPage(dc, picture);
            } else {
                picture(dc);
            }
        });
    return r.Ok() ? kExitOk : Fail(r.message);
}

} // namespace kestrin::cli
