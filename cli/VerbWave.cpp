// filter and info: the wave road without a window.

#include "ByteSource.h"
#include "CliCommon.h"
#include "CoefficientReader.h"
#include "FileMessage.h"
#include "FilterBatch.h"
#include "FilterOneFile.h"
#include "FilterSoundFile.h"
#include "ReplayByteSource.h"
#include "SoundFileFormat.h"
#include "Verbs.h"
#include "WaveHeader.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::cli {

namespace {

// Runs the filter verb, on one wave or as a batch into a folder, and prints a wave's header fields
// for the info verb. Filter arguments are gathered into one FilterArgs before any file is touched,
// and the presence of a folder then picks the single or the batch path. Both paths check their
// outputs before loading the coefficients and pass the same sound options on. The info verb shares
// none of this: it parses through a replaying source, so that a header the WAV reader turns down
// can be read again from its start by the sound file code.
constexpr unsigned kMaxWorkers = 1024;

// The optional members double as "was it given" marks: an empty one means the option is absent,
// which is how -d and -j are caught when repeated.
struct FilterArgs {
    std::vector<std::string> files; // the coefficient file, then the waves
    std::optional<std::string> folder;
    std::optional<unsigned> workers;
    bool stats = false;
    SoundRoadOptions sound;
    std::optional<CoeffFormat> from; // the coefficient file's format; recognised when absent
    std::optional<double> fs;        // for coefficients given by frequencies
};

// The whole text has to be consumed: "8x" stops at the x and is refused. So are "-1", as an
// unsigned parse takes no sign, "0" and "1025" by range, and a number too large for unsigned
// through ec.
std::optional<unsigned> ParseWorkers(const std::string& text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kMaxWorkers) {
        return std::nullopt;
    }
    return value;
}

// Options anywhere among the files, up to a "--" after which everything is a file.
std::optional<int> ParseFilterArgs(const Args& args, FilterArgs& out) {
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The length test lets "-" and an empty argument through as files; after "--" even
        // "-x.wav" is one.
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            out.files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a == "--stats") {
            out.stats = true;
            continue;
        }
        if (a == "--from" || a == "--fs") {
            const std::optional<std::string> wrong =
                a == "--from" ? ParseFromOption("filter", args, i, out.from)
                              : ParseFsOption("filter", args, i, out.fs);
            // Both helpers answer with a message when the option is wrong and with nothing when it
            // was taken.
            if (wrong) {
                return UsageError(*wrong);
            }
            continue;
        }
        if (a == "--round" || a == "--dither" || a == "--zero-state") {
            if (a == "--zero-state") {
                out.sound.filter.zeroState = true;
            } else {
                const Quantization q = a == "--round" ? Quantization::Round : Quantization::Dither;
                // Repeating the same choice is accepted; only "--round" together with "--dither"
                // is refused, in either order.
                if (out.sound.filter.quantization && *out.sound.filter.quantization != q) {
                    return UsageError("filter: --round and --dither exclude each other");
                }
                out.sound.filter.quantization = q;
            }
            // Marks that at least one sound option was given, which default values in the filter
            // settings could not show.
            out.sound.asked = true;
            continue;
        }
        if (a == "--format" || a == "--sample-format" || a == "--dither-seed") {
            if (i + 1 >= args.size()) {
                return UsageError("filter: " + a + " needs a value");
            }
            const std::string& value = args[++i];
            out.sound.asked = true;
            if (a == "--format") {
                if (out.sound.filter.container) {
                    return UsageError("filter: --format given twice");
                }
                // An unknown name leaves the member empty, so the lookup result is stored first
                // and tested afterwards.
                out.sound.filter.container = ContainerCode(value);
                if (!out.sound.filter.container) {
                    return UsageError("filter: --format: '" + value + "' is not one of " +
                                      ContainerNames());
                }
            } else if (a == "--sample-format") {
                if (out.sound.filter.sampleFormat) {
                    return UsageError("filter: --sample-format given twice");
                }
                out.sound.filter.sampleFormat = SampleFormatCode(value);
                if (!out.sound.filter.sampleFormat) {
                    return UsageError("filter: --sample-format: '" + value + "' is not one of " +
                                      SampleFormatNames());
                }
            } else {
                std::uint64_t seed = 0;
                const auto [end, ec] =
                    std::from_chars(value.data(), value.data() + value.size(), seed);
                // The seed may use all 64 bits: 18446744073709551615 passes, one more overflows
                // and sets ec, and a minus sign is not accepted for an unsigned type.
                if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
                    return UsageError("filter: --dither-seed: '" + value +
                                      "' is not a whole number from 0 to 18446744073709551615");
                }
                out.sound.filter.ditherSeed = seed;
            }
            continue;
        }
        // Unknown options are turned away before the value check, so they are not reported as
        // lacking a value.
        if (a != "-d" && a != "-j") {
            return UsageError("filter: unknown option '" + a + "'");
        }
        if (i + 1 >= args.size()) {
            return UsageError("filter: " + a + " needs a value");
        }
        const std::string& value = args[++i];
        if (a == "-d") {
            if (out.folder) {
                return UsageError("filter: -d given twice");
            }
            out.folder = value;
        } else {
            if (out.workers) {
                return UsageError("filter: -j given twice");
            }
            out.workers = ParseWorkers(value);
            if (!out.workers) {
                return UsageError("filter: -j: '" + value + "' is not a whole number from 1 to " +
                                  std::to_string(kMaxWorkers));
            }
        }
    }
    // Later code indexes files without checking: these counts guarantee files[0] to files[2]
    // without a folder, and files[0] plus one input with it.
    if (!out.folder) {
        if (out.workers) {
            return UsageError("filter: -j needs -d DIR");
        }
        if (out.files.size() != 3) {
            return UsageError("filter takes a coefficient file, an input and an output wave "
                              "file, or a coefficient file, inputs and -d DIR");
        }
    } else if (out.files.size() < 2) {
        return UsageError("filter -d takes a coefficient file and at least one input");
    }
    // Nothing returned means carry on; a value is the exit status to leave with.
    return std::nullopt;
}

int RunFilterBatch(const FilterArgs& a) {
    const std::vector<std::string> inputs(a.files.begin() + 1, a.files.end());
    for (const std::string& in : inputs) {
        if (in == "-") {
            return UsageError(
                FileMessage(kStandardInputName, "has no file name to write under in " + *a.folder));
        }
    }
    const BatchPlan plan = PlanBatch(inputs, *a.folder);
    if (!plan.refusals.empty()) {
        // All refusals are shown: with three, the first two go out as warnings and the last
        // through UsageError, which also supplies the exit status.
        for (std::size_t i = 0; i + 1 < plan.refusals.size(); ++i) {
            Warn(plan.refusals[i]);
        }
        return UsageError(plan.refusals.back());
    }
    struct stat st {};
    // The folder must exist already, as it is not created here. stat follows symbolic links, so a
    // link to a folder will do.
    if (::stat(a.folder->c_str(), &st) != 0) {
        return Fail(CannotOpenMessage(*a.folder, errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return Fail(FileMessage(*a.folder, "not a folder"));
    }
    // Comes after the folder test, so the outputs are checked against a folder known to be there.
    if (const std::vector<std::string> refusals = CheckBatchOutputs(plan.jobs, *a.folder);
        !refusals.empty()) {
        for (std::size_t i = 0; i + 1 < refusals.size(); ++i) {
            std::fprintf(stderr, "kestrin-cli: %s\n", refusals[i].c_str());
        }
        return UsageError(refusals.back());
    }
    CascadeCoefficients coeffs;
    if (const int rc = LoadFilterCoefficients(a.files[0], a.from, a.fs, coeffs); rc != kExitOk) {
        return rc;
    }
    // Asks about standard error, so redirecting standard output does not change the answer.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const unsigned workers = a.workers.value_or(AvailableCores());
    const bool ok = RunBatch(coeffs, plan.jobs, workers, terminal, a.stats, &a.sound);
    const int written = a.stats ? FinishStandardOutput() : kExitOk;
    // Success needs both a batch without failure and, with --stats, standard output that finished
    // well.
    return ok && written == kExitOk ? kExitOk : kExitFailure;
}

} // namespace

// The coefficients are read first and once; a file that cannot be used stops everything
// before any wave is read.
int RunFilter(const Args& args) {
    FilterArgs a;
    if (const std::optional<int> rc = ParseFilterArgs(args, a)) {
        return *rc;
    }
    // Without a folder there are exactly three files, so both indexes exist. One stream cannot
    // supply two inputs.
    if (!a.folder && a.files[0] == "-" && a.files[1] == "-") {
        return UsageError("filter: standard input cannot be both the coefficient file and the "
                          "input wave");
    }
    if (a.folder) {
        return RunFilterBatch(a);
    }
    // An empty text means input and output differ. This has to come before filtering, which would
    // otherwise write over the wave it is reading.
    if (const std::string same = OutputIsInput(a.files[1], a.files[2]); !same.empty()) {
        return UsageError(same);
    }
    CascadeCoefficients coeffs;
    if (const int rc = LoadFilterCoefficients(a.files[0], a.from, a.fs, coeffs); rc != kExitOk) {
        return rc;
    }
    const FilterFileResult r = FilterOneFile(coeffs, a.files[1], a.files[2], &a.sound);
    // A refusal ends as a usage error, any other failure as a plain one, so the order of these two
    // tests decides the exit status.
    if (r.refused) {
        return UsageError(r.message);
    }
    if (!r.ok) {
        return Fail(r.message);
    }
    if (a.stats) {
        // The statistics keep out of the wave's way when it goes to standard output.
        const std::string lines = StatisticsLines(r);
        if (a.files[2] == "-") {
            std::fputs(lines.c_str(), stderr);
            return kExitOk;
        }
        std::fputs(lines.c_str(), stdout);
        return FinishStandardOutput();
    }
    // Reached only without --stats, because both statistics branches return.
    if (const std::string warning = FilterWarning(r); !warning.empty()) {
        Warn(warning);
    }
    return kExitOk;
}

// The header alone, and the data's length: counted by reading when the input has no size.
int RunInfo(const Args& args) {
    if (args.size() != 1) {
        return UsageError("info takes exactly one wave file");
    }
    InputFile in = OpenInputFile(args[0]);
    if (!in.source) {
        return Fail(in.failure);
    }
    // Only in.source is moved out below, so this reference into in stays good.
    const std::string& name = in.name;
    const std::unique_ptr<CFileByteSource> file = std::move(in.source);
    // Borrows the file without owning it; being declared later, it is destroyed first.
    CReplayByteSource replay(*file);
    CByteSource* const source = &replay;
    if (GoesStraightToSound(replay)) {
        return SoundFileInfo(replay, name, {});
    }
    // Cleared so that an errno value left by an earlier call is not taken for a failure of this
    // input.
    errno = 0;
    const WaveHeader header = ParseWaveHeader(*source, name);
    if (!header.Ok()) {
        // What the WAV reader turns down as not its own, libsndfile describes.
        if (SoundRoadTakes(header.refusal, 0, replay.Prefix())) {
            if (replay.Rewind()) {
                return SoundFileInfo(replay, name, header.refusal);
            }
            // Walked further than the replay keeps: a regular file is opened again.
            if (args[0] != "-" && IsRegularFile(args[0])) {
                if (std::unique_ptr<CFileByteSource> again = CFileByteSource::Open(args[0])) {
                    CReplayByteSource fresh(*again);
                    return SoundFileInfo(fresh, name, header.refusal);
                }
            }
        }
        // Also the way out when the sound road would take the input but it can be neither rewound
        // nor reopened: the WAV reader's own message stands.
        return Fail(header.refusal.message);
    }
    // Nothing rewinds from here on, so the data skipped below need not be kept.
    replay.StopRecording();
    const WaveFormat& f = header.format;
    std::optional<std::uint64_t> held = DataBytesHeld(f, *source);
    if (!held) {
        const std::uint64_t start = source->Position();
        // With no size to ask for, the data is walked over and measured by position: from 44 to
        // 644 means 600 bytes held.
        source->Skip(DataBytesToRead(f));
        if (source->Failed()) {
            return Fail(WaveReadFailure(name, errno).message);
        }
        held = source->Position() - start;
    }
    // Sets the header's claim against the bytes held; the data size and sample count printed below
    // come from this result, the other fields from the header.
    const WaveExtent extent = ResolveWaveExtent(f, *held, name);
    if (!extent.refusal.Ok()) {
        return Fail(extent.refusal.message);
    }
    std::printf("channels=%d\n"
                "samples_per_sec=%d\n"
                "avg_bytes_per_sec=%d\n"
                "block_align=%d\n"
                "bits_per_sample=%d\n"
                "data_size=%d\n"
                "bytes_per_sample=%d\n"
                "sample_count=%d\n",
                f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign, f.bitsPerSample,
                extent.dataSize, f.BytesPerSample(), extent.frames);
    return FinishStandardOutput();
}

} // namespace kestrin::cli
