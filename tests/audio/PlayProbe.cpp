// Plays a wave's input or output (the bytes the write command writes) through the real
// audio output on the default device, and prints what it handed out, run by run, so that a
// recording of the device can be compared with the files.
//
// The waves are made as the window makes them for the file: the road the read command takes
// (ChooseWaveRoad), then for an 8- or 16-bit PCM WAV the state's arrays and its writer's bytes
// read back (ListeningWaves.h), for any other format the file read whole and the command
// line's filtered file decoded again (ReadSoundWaveFile, FilteredSoundWave), as the view's
// MakeListeningWaves takes them from its model.
//
// Usage: kestrin_play_probe COEFF WAVE SIDE START [--switch-after N] [--loop B E --unloop-after N]
//   SIDE: input or output; START: the first frame.
//   --switch-after N: switch to the other side once N frames have been pulled.
//   --loop B E: loop frames [B, E); --unloop-after N: clear the loop once N were pulled.
// Prints "road state|model RATE CHANNELS FRAMES" first, then "run SIDE FRAME LENGTH" lines
// in the order handed out, then "done"; exit 0 when the output played to its end, 1 on a
// failure (with the reason), 2 on a bad command line.

#include "AnalysisState.h"
#include "AudioOutput.h"
#include "ListeningWaves.h"
#include "PlaybackController.h"
#include "SoundRoad.h"
#include "SoundWaveFile.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

using namespace kestrin;

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "kestrin_play_probe: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: kestrin_play_probe COEFF WAVE SIDE START [options]\n");
        return 2;
    }
    const std::string side = argv[3];
    const auto start = static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10));
    std::optional<std::uint64_t> switchAfter;
    std::optional<PlayRange> loop;
    std::optional<std::uint64_t> unloopAfter;
    for (int i = 5; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--switch-after" && i + 1 < argc) {
            switchAfter = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--loop" && i + 2 < argc) {
            const auto b = static_cast<std::size_t>(std::strtoull(argv[i + 1], nullptr, 10));
            const auto e = static_cast<std::size_t>(std::strtoull(argv[i + 2], nullptr, 10));
            loop = PlayRange{b, e};
            i += 2;
        } else if (a == "--unloop-after" && i + 1 < argc) {
            unloopAfter = std::strtoull(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "kestrin_play_probe: unknown option %s\n", a.c_str());
            return 2;
        }
    }

    CAnalysisState state;
    if (state.LoadCoefficients(argv[1]).status == CoeffStatus::CannotOpen) {
        return Fail(std::string(argv[1]) + ": cannot be read");
    }
    const std::string path = argv[2];
    const WaveRoadChoice road = ChooseWaveRoad(path);
    SoundWave input;
    SoundWave output;
    if (road.sound) {
        SoundWaveRead in = ReadSoundWaveFile(path, &road.refusal);
        if (!in.ok) {
            return Fail(in.message);
        }
        SoundWaveRead out = FilteredSoundWave(path, state.Cascade());
        if (!out.ok) {
            return Fail(out.message);
        }
        input = std::move(in.wave);
        output = std::move(out.wave);
    } else {
        if (const WaveReadResult w = state.ReadWave(path); !w.Ok()) {
            return Fail(w.message);
        }
        ListeningWave in = InputListeningWave(state, path);
        ListeningWave out = OutputListeningWave(state, path);
        if (!in.ok || !out.ok) {
            return Fail(in.ok ? out.reason : in.reason);
        }
        input = std::move(in.wave);
        output = std::move(out.wave);
    }
    std::printf("road %s %d %d %zu\n", road.sound ? "model" : "state", input.samplesPerSec,
                input.ChannelCount(), input.Frames());
    std::fflush(stdout);
    CPlaybackController player;
    if (const std::string why = player.SetWaves(std::move(input), std::move(output));
        !why.empty()) {
        return Fail(why);
    }
    player.SetLoop(loop);
    if (!player.Start(side == "output" ? PlaySide::Output : PlaySide::Input, start)) {
        return Fail("cannot start at frame " + std::to_string(start));
    }

    CAudioOutput audio;
    bool switched = false;
    audio.OnTick([&] {
        if (switchAfter && !switched && audio.PulledFrames() >= *switchAfter) {
            player.Switch();
            switched = true;
        }
        if (unloopAfter && player.Loop() && audio.PulledFrames() >= *unloopAfter) {
            player.SetLoop(std::nullopt);
        }
    });
    int rc = 0;
    audio.OnFinished([&] {
        if (!audio.FailureReason().empty()) {
            rc = Fail(audio.FailureReason());
        }
        QCoreApplication::quit();
    });
    if (const std::string why =
            audio.Start(player.Rate(), player.Channels(),
                        [&](float* f, std::size_t n) { return player.Fill(f, n); });
        !why.empty()) {
        return Fail(why);
    }
    // A playing that does not end within a minute is a failure of its own.
    QTimer::singleShot(60000, [&] {
        rc = Fail("the output did not end");
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    audio.Stop();

    // The runs as handed out, from the controller's own record of them.
    const std::uint64_t handed = player.Handed();
    std::uint64_t h = 0;
    while (h < handed) {
        const auto first = player.FrameAt(h);
        if (!first) {
            rc = Fail("no record of frame " + std::to_string(h));
            break;
        }
        std::uint64_t n = 1;
        while (h + n < handed) {
            const auto next = player.FrameAt(h + n);
            if (!next || next->side != first->side || next->frame != first->frame + n) {
                break;
            }
            ++n;
        }
        std::printf("run %s %zu %llu\n", first->side == PlaySide::Input ? "input" : "output",
                    first->frame, static_cast<unsigned long long>(n));
        h += n;
    }
    std::printf("done\n");
    // Ends here, without the libraries' static destructors: Qt Multimedia's PulseAudio
    // engine disconnects from the server in one while the client library's own thread may
    // still be dispatching, which aborts now and then after everything has played (and
    // would lose the lines above, still buffered in stdio).
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
