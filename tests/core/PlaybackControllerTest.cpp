// The player's controller on small made waves (switching, looping, stopping, the end, the
// record of what was handed out), and the two waves it plays for a wave the state read:
// the input as the file holds it and the output as the write command's file holds it,
// both checked against the files' bytes decoded here.

#include "PlaybackController.h"
#include "AnalysisState.h"
#include "ListeningWaves.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// A wave whose every sample names its frame and channel: frame f of channel c holds
// sign * (f + 1000 c), in a 16-bit wave's units.
SoundWave Ramp(std::size_t frames, int channels, float sign, int rate = 8000) {
    SoundWave w;
    w.samplesPerSec = rate;
    w.fullScale = 32768.0;
    w.bitsPerSample = 16;
    w.channels.resize(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        for (std::size_t f = 0; f < frames; ++f) {
            w.channels[static_cast<std::size_t>(c)].push_back(
                sign * static_cast<float>(f + 1000 * static_cast<std::size_t>(c)));
        }
    }
    return w;
}

// The frames a stereo Fill wrote, back in the ramp's terms: (frame, sign) of channel 0,
// after checking that channel 1 belongs to the same frame.
struct Got {
    long frame;
    bool output;
};

std::vector<Got> Decode(const std::vector<float>& out, std::size_t frames) {
    std::vector<Got> got;
    for (std::size_t i = 0; i < frames; ++i) {
        const double l = static_cast<double>(out[2 * i]) * 32768.0;
        const double r = static_cast<double>(out[2 * i + 1]) * 32768.0;
        const bool output = l < 0 || r < 0;
        EXPECT_EQ(output ? -r : r, (output ? -l : l) + 1000) << "frame " << i << " mixes frames";
        got.push_back({static_cast<long>(output ? -l : l), output});
    }
    return got;
}

std::vector<Got> FillStereo(CPlaybackController& p, std::size_t ask, std::size_t want) {
    std::vector<float> out(2 * ask, 12345.0f);
    const std::size_t n = p.Fill(out.data(), ask);
    EXPECT_EQ(n, want);
    return Decode(out, n);
}

class PlaybackControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The output is 2 frames shorter: the end of the shorter wave ends its playing.
        ASSERT_EQ(m_player.SetWaves(Ramp(100, 2, 1.0f), Ramp(98, 2, -1.0f)), "");
    }
    CPlaybackController m_player;
};

TEST_F(PlaybackControllerTest, SwitchingKeepsThePositionFrameForFrame) {
    ASSERT_TRUE(m_player.Start(PlaySide::Input, 10));
    std::vector<Got> got = FillStereo(m_player, 5, 5);
    m_player.Switch();
    EXPECT_EQ(m_player.Side(), PlaySide::Output);
    EXPECT_EQ(m_player.Position(), 15u);
    for (const Got& g : FillStereo(m_player, 4, 4)) {
        got.push_back(g);
    }
    m_player.Select(PlaySide::Input);
    for (const Got& g : FillStereo(m_player, 3, 3)) {
        got.push_back(g);
    }
    ASSERT_EQ(got.size(), 12u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].frame, static_cast<long>(10 + i));
        EXPECT_EQ(got[i].output, i >= 5 && i < 9);
    }
    // The record maps every frame handed out back to its wave and frame.
    for (std::uint64_t h = 0; h < 12; ++h) {
        SCOPED_TRACE(h);
        const auto heard = m_player.FrameAt(h);
        ASSERT_TRUE(heard.has_value());
        EXPECT_EQ(heard->frame, 10 + h);
        EXPECT_EQ(heard->side, h >= 5 && h < 9 ? PlaySide::Output : PlaySide::Input);
    }
    EXPECT_FALSE(m_player.FrameAt(12).has_value());
    EXPECT_EQ(m_player.Handed(), 12u);
}

TEST_F(PlaybackControllerTest, LoopWrapsAtItsEndExactlyAndKeepsThePlayingInside) {
    struct Case {
        const char* what;
        std::size_t start;
        std::vector<long> frames; // of 12 asked for, loop [20, 25)
    };
    const Case cases[] = {
        {"from inside", 22, {22, 23, 24, 20, 21, 22, 23, 24, 20, 21, 22, 23}},
        {"from before it", 3, {20, 21, 22, 23, 24, 20, 21, 22, 23, 24, 20, 21}},
        {"from behind it", 60, {20, 21, 22, 23, 24, 20, 21, 22, 23, 24, 20, 21}},
        {"from its last frame", 24, {24, 20, 21, 22, 23, 24, 20, 21, 22, 23, 24, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_player.SetLoop(PlayRange{20, 25});
        ASSERT_TRUE(m_player.Start(PlaySide::Output, c.start));
        const std::vector<Got> got = FillStereo(m_player, 12, 12);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].frame, c.frames[i]) << i;
            EXPECT_TRUE(got[i].output);
            EXPECT_EQ(m_player.FrameAt(i)->frame, static_cast<std::size_t>(c.frames[i]));
        }
        EXPECT_TRUE(m_player.Playing());
    }
    // The loop cleared mid-play: on from where it is to the end of the wave.
    m_player.SetLoop(std::nullopt);
    const std::vector<Got> rest = FillStereo(m_player, 200, 98 - 21);
    EXPECT_EQ(rest.front().frame, 21);
    EXPECT_EQ(rest.back().frame, 97);
    EXPECT_TRUE(m_player.Ended());
}

TEST_F(PlaybackControllerTest, LoopRangesAreCutToTheShorterWaveOrCleared) {
    m_player.SetLoop(PlayRange{90, 200});
    ASSERT_TRUE(m_player.Loop().has_value());
    EXPECT_EQ(m_player.Loop()->begin, 90u);
    EXPECT_EQ(m_player.Loop()->end, 98u);
    m_player.SetLoop(PlayRange{98, 120}); // begins where the output ends
    EXPECT_FALSE(m_player.Loop().has_value());
    m_player.SetLoop(PlayRange{30, 30});
    EXPECT_FALSE(m_player.Loop().has_value());
    m_player.SetLoop(PlayRange{40, 30});
    EXPECT_FALSE(m_player.Loop().has_value());
}

TEST_F(PlaybackControllerTest, EndOfTheWaveEndsThePlayingThere) {
    ASSERT_TRUE(m_player.Start(PlaySide::Input, 97));
    const std::vector<Got> got = FillStereo(m_player, 10, 3);
    EXPECT_EQ(got.back().frame, 99);
    EXPECT_TRUE(m_player.Ended());
    EXPECT_FALSE(m_player.Playing());
    FillStereo(m_player, 10, 0);

    // Switched to the shorter output past its end: the playing ends at once.
    ASSERT_TRUE(m_player.Start(PlaySide::Input, 95));
    FillStereo(m_player, 4, 4);
    m_player.Switch();
    FillStereo(m_player, 4, 0);
    EXPECT_TRUE(m_player.Ended());

    EXPECT_FALSE(m_player.Start(PlaySide::Input, 100)) << "at the end";
    EXPECT_FALSE(m_player.Start(PlaySide::Output, 98)) << "at the output's end";
}

TEST_F(PlaybackControllerTest, StopHandsOutNothingMoreAndIsNoEnd) {
    ASSERT_TRUE(m_player.Start(PlaySide::Output, 0));
    FillStereo(m_player, 8, 8);
    m_player.Stop();
    EXPECT_FALSE(m_player.Playing());
    EXPECT_FALSE(m_player.Ended());
    FillStereo(m_player, 8, 0);
    EXPECT_EQ(m_player.Position(), 8u);
    // A new start begins a new record.
    ASSERT_TRUE(m_player.Start(PlaySide::Input, 50));
    EXPECT_EQ(m_player.Handed(), 0u);
    EXPECT_FALSE(m_player.FrameAt(0).has_value());
    FillStereo(m_player, 1, 1);
    EXPECT_EQ(m_player.FrameAt(0)->frame, 50u);
}

void ExpectSameBits(const float (&got)[5], const float (&want)[5]) {
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
            << i << ": " << got[i] << " for " << want[i];
    }
}

TEST(PlaybackController, PlayValuesAreTheSamplesOverFullScaleExactly) {
    SoundWave in;
    in.samplesPerSec = 44100;
    in.fullScale = 32768.0;
    in.channels = {{-32768.0f, 32767.0f, 1.0f, 0.0f, -1.0f}};
    SoundWave out = in;
    out.fullScale = 128.0; // an 8-bit wave's units
    out.channels = {{-128.0f, 127.0f, 1.0f, 0.0f, -1.0f}};
    CPlaybackController p;
    ASSERT_EQ(p.SetWaves(in, out), "");
    EXPECT_EQ(p.Channels(), 1);
    EXPECT_EQ(p.Rate(), 44100);
    float values[5] = {};
    ASSERT_TRUE(p.Start(PlaySide::Input, 0));
    ASSERT_EQ(p.Fill(values, 5), 5u);
    const float want16[5] = {-1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f, 0.0f, -1.0f / 32768.0f};
    ExpectSameBits(values, want16);
    ASSERT_TRUE(p.Start(PlaySide::Output, 0));
    ASSERT_EQ(p.Fill(values, 5), 5u);
    const float want8[5] = {-1.0f, 127.0f / 128.0f, 1.0f / 128.0f, 0.0f, -1.0f / 128.0f};
    ExpectSameBits(values, want8);
}

TEST(PlaybackController, RefusesWavesThatCannotPlayTogether) {
    CPlaybackController p;
    EXPECT_NE(p.SetWaves(SoundWave{}, Ramp(10, 1, 1.0f)), "");
    EXPECT_NE(p.SetWaves(Ramp(10, 1, 1.0f), Ramp(10, 2, 1.0f)), "");
    EXPECT_NE(p.SetWaves(Ramp(10, 1, 1.0f, 8000), Ramp(10, 1, 1.0f, 44100)), "");
    EXPECT_NE(p.SetWaves(Ramp(10, 1, 1.0f, 0), Ramp(10, 1, 1.0f, 0)), "");
    EXPECT_FALSE(p.HasWaves());
    EXPECT_FALSE(p.Start(PlaySide::Input, 0));
    float f = 0.0f;
    EXPECT_EQ(p.Fill(&f, 1), 0u);
}

// ----- the waves of a read file -----

std::uint32_t Le32At(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

// The samples of an 8- or 16-bit PCM WAV file over full scale, channel by channel, decoded
// here from its bytes: the "fmt " chunk's fields and the "data" chunk.
std::vector<std::vector<float>> FileSamples(const std::string& b) {
    std::size_t at = 12;
    int channels = 0;
    int width = 0;
    while (at + 8 <= b.size()) {
        const std::string tag = b.substr(at, 4);
        const std::uint32_t size = Le32At(b, at + 4);
        if (tag == "fmt ") {
            channels = static_cast<unsigned char>(b[at + 10]);
            width = static_cast<unsigned char>(b[at + 22]) / 8;
        } else if (tag == "data") {
            std::vector<std::vector<float>> out(static_cast<std::size_t>(channels));
            const std::size_t frameBytes =
                static_cast<std::size_t>(channels) * static_cast<std::size_t>(width);
            const std::size_t frames = std::min<std::size_t>(size, b.size() - at - 8) / frameBytes;
            for (std::size_t f = 0; f < frames; ++f) {
                for (int c = 0; c < channels; ++c) {
                    const std::size_t p =
                        at + 8 + f * frameBytes +
                        static_cast<std::size_t>(c) * static_cast<std::size_t>(width);
                    const auto lo = static_cast<unsigned char>(b[p]);
                    const float v = width == 1
                                        ? static_cast<float>(lo - 128) / 128.0f
                                        : static_cast<float>(static_cast<std::int16_t>(
                                              lo | static_cast<unsigned char>(b[p + 1]) << 8)) /
                                              32768.0f;
                    out[static_cast<std::size_t>(c)].push_back(v);
                }
            }
            return out;
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk";
    return {};
}

std::vector<std::vector<float>> PlayValues(const SoundWave& w) {
    std::vector<std::vector<float>> out;
    for (const std::vector<float>& c : w.channels) {
        std::vector<float> v;
        v.reserve(c.size());
        for (const float s : c) {
            v.push_back(static_cast<float>(static_cast<double>(s) / w.fullScale));
        }
        out.push_back(v);
    }
    return out;
}

struct FileCase {
    const char* wave;
    const char* coeff;
};

class ListeningWavesTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ListeningWavesTest, InputIsTheFileAndOutputIsTheWrittenFile) {
    const auto wav =
        (test::SourceDir() / "tests/fixtures/wav/generated" / GetParam().wave).string();
    const auto coeff = (test::SourceDir() / "tests/fixtures/coeff" / GetParam().coeff).string();
    CAnalysisState state;
    ASSERT_EQ(state.LoadCoefficients(coeff).status, CoeffStatus::Ok);
    ASSERT_TRUE(state.ReadWave(wav).Ok());

    const ListeningWave in = InputListeningWave(state, wav);
    ASSERT_TRUE(in.ok) << in.reason;
    EXPECT_EQ(in.wave.samplesPerSec, state.m_nSamplesPerSec);
    EXPECT_EQ(PlayValues(in.wave), FileSamples(test::ReadFileBytes(wav)));

    const ListeningWave out = OutputListeningWave(state, wav);
    ASSERT_TRUE(out.ok) << out.reason;
    // The write command's file, written through its own road to a real file.
    test::CScratchDir dir;
    const std::string written = (dir.Path() / "out.wav").string();
    ASSERT_TRUE(state.WriteWave(written).Ok());
    const std::vector<std::vector<float>> file = FileSamples(test::ReadFileBytes(written));
    EXPECT_EQ(PlayValues(out.wave), file);
    ASSERT_EQ(out.wave.ChannelCount(), in.wave.ChannelCount());
    EXPECT_EQ(out.wave.Frames(), in.wave.Frames());
    EXPECT_NE(PlayValues(out.wave), PlayValues(in.wave)) << "the filter changes the wave";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ListeningWavesTest,
    ::testing::Values(FileCase{"pywave-s16-stereo-44100.wav", "butterworth-lowpass.txt"},
                      FileCase{"sox-u8-mono-22050.wav", "chebyshev-bandpass-6.txt"},
                      // Clipped at full scale, and a header of more than 44 bytes read.
                      FileCase{"sox-s16-mono-8000-fullscale-square.wav", "narrow-resonator.txt"},
                      FileCase{"ffmpeg-s16-stereo-96000-extensible.wav", "elliptic-highpass-8.txt"},
                      FileCase{"ffmpeg-u8-mono-22050-list.wav", "one-pole.txt"}));

TEST(ListeningWaves, WithoutAWaveTheReasonIsGiven) {
    CAnalysisState state;
    const ListeningWave in = InputListeningWave(state, "x");
    const ListeningWave out = OutputListeningWave(state, "x");
    EXPECT_FALSE(in.ok);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(in.reason, "");
    EXPECT_NE(out.reason, "");
    const std::string cut("RIFF\x04\0\0\0WAVE", 12); // a header and nothing behind it
    const ListeningWave bytes = ListeningWaveOfBytes(cut, "cut.wav");
    EXPECT_FALSE(bytes.ok);
    EXPECT_NE(bytes.reason.find("cut.wav"), std::string::npos) << bytes.reason;
}

} // namespace
} // namespace kestrin
