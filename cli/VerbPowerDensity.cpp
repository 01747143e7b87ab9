// spectrum: Welch spectra (WelchEstimate.h) of a wave's channel and, with --coeff, of what the
// cascade filter makes of it, beside the designed gain.
//
// The output is exactly what `kestrin-cli filter` writes for that wave: the window's cascade
// filter (each section's recursion from the third sample, the clip after the last one) and
// each value truncated toward zero as it goes into the file. So the measured gain,
// 10 log10(output_psd / input_psd), shows what the file holds, rounding noise and clipping
// included, and designed_gain_db is 20 log10 |H| of the same stages at each bin.
//
// Columns: hz input_psd, and with --coeff output_psd measured_gain_db designed_gain_db.
// fs is the wave's rate unless --fs gives another (the frequencies and the density scale
// follow it; the filtering does not depend on it).

#include "AnalysisOutput.h"
#include "CliCommon.h"
#include "FileMessage.h"
#include "FrequencyAnalysis.h"
#include "Verbs.h"
#include "WaveFrameEncoder.h"
#include "WaveSamples.h"
#include "WelchEstimate.h"

#include <cerrno>
#include <cmath>
#include <string>

namespace kestrin::cli {

int RunSpectrum(const Args& args) {
    CommonAnalysisOptions common;
    std::string wave;
    std::string coeff;
    bool haveWave = false;
    bool haveCoeff = false;
    std::optional<double> fs;
    std::size_t segment = kDefaultSegmentLength;
    bool haveSegment = false;
    int channel = 1;
    bool haveChannel = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string usage;
        if (ParseCommonOption("spectrum", args, i, common, usage)) {
            if (!usage.empty()) {
                return UsageError(usage);
            }
            continue;
        }
        if (a == "--coeff" || a == "--fs" || a == "--nperseg" || a == "--channel") {
            const bool again = (a == "--coeff" && haveCoeff) || (a == "--fs" && fs) ||
                               (a == "--nperseg" && haveSegment) ||
                               (a == "--channel" && haveChannel);
            if (again) {
                return UsageError("spectrum: " + a + " given twice");
            }
            if (i + 1 >= args.size()) {
                return UsageError("spectrum: " + a + " needs a value");
            }
            const std::string& value = args[++i];
            if (a == "--coeff") {
                coeff = value;
                haveCoeff = true;
            } else if (a == "--fs") {
                fs = ParseFiniteNumber(value);
                if (!fs || !(*fs > 0.0)) {
                    return UsageError("spectrum: --fs: '" + value + "' is not a positive number");
                }
            } else if (a == "--nperseg") {
                const std::optional<std::size_t> n = ParseCount(value, 1, kMaxSegmentLength);
                if (!n) {
                    return UsageError("spectrum: --nperseg: '" + value +
                                      "' is not a whole number from 1 to " +
                                      std::to_string(kMaxSegmentLength));
                }
                segment = *n;
                haveSegment = true;
            } else {
                if (value != "1" && value != "2") {
                    return UsageError("spectrum: --channel: '" + value + "' is not 1 or 2");
                }
                channel = value == "1" ? 1 : 2;
                haveChannel = true;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("spectrum: unknown option '" + a + "'");
        } else {
            if (haveWave) {
                return UsageError("spectrum takes exactly one wave file");
            }
            wave = a;
            haveWave = true;
        }
    }
    if (!haveWave) {
        return UsageError("spectrum takes exactly one wave file");
    }
    if (common.from && !haveCoeff) {
        return UsageError("spectrum: --from names the format of --coeff, which is not given");
    }
    if (wave == "-" && coeff == "-") {
        return UsageError("spectrum: the wave and the coefficients cannot both be standard input");
    }

    // The coefficients first: a bad file is reported before a long wave is read.
    std::optional<Cascade> cascade;
    if (haveCoeff) {
        if (const int rc = LoadCascadeArg(coeff, common.from, fs, cascade); rc != kExitOk) {
            return rc;
        }
    }

    WaveSamples samples;
    {
        InputFile in = OpenInputFile(wave);
        if (!in.source) {
            return Fail(in.failure);
        }
        errno = 0;
        samples = ReadWaveSamples(*in.source, in.name);
        if (!samples.read.Ok()) {
            return Fail(samples.read.message);
        }
    }
    const std::string waveName = wave == "-" ? std::string(kStandardInputName) : wave;
    if (channel == 2 && samples.channels < 2) {
        return Fail(FileMessage(waveName, "has one channel, no channel 2"));
    }
    const std::size_t frames = samples.left.size();
    if (frames == 0) {
        return Fail(FileMessage(waveName, "holds no samples to estimate a spectrum from"));
    }
    const double rate = fs ? *fs : static_cast<double>(samples.samplesPerSec);
    if (!(rate > 0.0)) {
        return Fail(FileMessage(waveName, "gives a sampling rate of 0 Hz; --fs HZ sets one"));
    }

    const std::span<const double> input =
        std::span<const double>(channel == 1 ? samples.left : samples.right).first(frames);
    const WelchResult in = WelchPsd(input, {rate, segment});
    if (!in.ok) {
        return Fail(FileMessage(waveName, in.reason));
    }
    const WelchSpectrum& is = in.spectrum;
    std::vector<Column> columns = {{"hz", &is.hz}, {"input_psd", &is.psd}};

    WelchSpectrum os;
    std::vector<double> measured;
    std::vector<double> designed;
    if (cascade) {
        // The stages the filter runs are the cascade's, through the window's filter.
        const std::vector<double> filtered =
            FilterWaveChannel(samples, cascade->Sections(), channel - 1);
        std::vector<double> written(frames);
        for (std::size_t k = 0; k < frames; ++k) {
            written[k] = static_cast<double>(SampleValue(filtered[k]));
        }
        const WelchResult o = WelchPsd(written, {rate, segment});
        if (!o.ok) {
            return Fail(FileMessage(waveName, o.reason));
        }
        os = o.spectrum;
        measured.resize(os.psd.size());
        for (std::size_t k = 0; k < measured.size(); ++k) {
            measured[k] = 10.0 * std::log10(os.psd[k] / is.psd[k]);
        }
        designed = CascadeGainDb(*cascade, rate, is.hz);
        columns.push_back({"output_psd", &os.psd});
        columns.push_back({"measured_gain_db", &measured});
        columns.push_back({"designed_gain_db", &designed});
    }

    if (common.format == TableFormat::Json) {
        Json report;
        report["fs"] = JsonNumber(rate);
        report["channel"] = channel;
        report["nperseg"] = is.segmentLength;
        report["segments"] = is.segments;
        for (const Column& c : columns) {
            report[c.name] = JsonColumn(*c.values);
        }
        return WriteStandardOutput(JsonText(report));
    }
    return WriteStandardOutput(FormatTable(columns, common.format));
}

} // namespace kestrin::cli
