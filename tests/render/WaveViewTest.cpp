// The wave view against a plain reference drawing: each pixel column's minimum and maximum
// found by looking at every frame it covers, at several zooms, drawn as the view promises;
// and the analysis views' kept values: a window's CAnalysisViews draws every view exactly as
// a fresh PaintAnalysisPicture of the same state, computes again only what changed, and the
// wave view's output is what the write command writes.

#include "WaveView.h"
#include "AnalysisPicture.h"
#include "AnalysisViews.h"
#include "ChartTestSupport.h"
#include "FrequencyAnalysis.h"
#include "FrequencyView.h"
#include "TestFiles.h"
#include "WaveSummary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using test::LinesIn;

// A noisy tone with a few one-frame spikes, which a column must never lose, and a stretch of
// NaN, which leaves a gap.
std::vector<float> TestChannel(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0F, 800.0F);
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] =
            static_cast<float>(9000.0 * std::sin(2 * std::numbers::pi * 3.0 * i / n)) + noise(rng);
    }
    for (std::size_t i = 97; i < n; i += 7919) {
        s[i] = (i / 7919) % 2 == 0 ? 32000.0F : -32000.0F;
    }
    for (std::size_t i = n / 2; i < n / 2 + n / 50; ++i) {
        s[i] = std::numeric_limits<float>::quiet_NaN();
    }
    return s;
}

// The trace the view promises, from every frame of every column.
std::vector<RecordedLine> ReferenceTrace(const std::vector<float>& s, const PlotRect& r,
                                         const WaveViewData& d, ColorRef colour) {
    const double lo = d.automaticScale ? 0.0 : -d.fullScale;
    const double hi = d.automaticScale ? 0.0 : d.fullScale;
    // Automatic: the rounded range of the visible frames, found by looking at each.
    ValueRange vr{lo, hi};
    if (d.automaticScale) {
        float a = HUGE_VALF;
        float b = -HUGE_VALF;
        const std::size_t first = ColumnFrames(d.from, d.to, d.rate, 0, r.w, s.size()).first;
        const std::size_t last = ColumnFrames(d.from, d.to, d.rate, r.w - 1, r.w, s.size()).second;
        for (std::size_t i = first; i < last; ++i) {
            if (!std::isnan(s[i])) {
                a = std::min(a, s[i]);
                b = std::max(b, s[i]);
            }
        }
        vr = NiceRange(a, b);
    }
    const CValueAxis y(vr.lo, vr.hi, r.y, r.h);
    const auto clamp = [&](double v) {
        return static_cast<int>(
            std::clamp(v, static_cast<double>(r.y), static_cast<double>(r.Bottom())));
    };
    std::vector<RecordedLine> lines;
    bool previous = false;
    double pLo = 0.0;
    double pHi = 0.0;
    for (int x = 0; x < r.w; ++x) {
        const auto [first, last] = ColumnFrames(d.from, d.to, d.rate, x, r.w, s.size());
        double cLo = HUGE_VAL;
        double cHi = -HUGE_VAL;
        for (std::size_t i = first; i < last; ++i) {
            if (!std::isnan(s[i])) {
                cLo = std::min(cLo, static_cast<double>(s[i]));
                cHi = std::max(cHi, static_cast<double>(s[i]));
            }
        }
        if (cLo > cHi) {
            previous = false;
            continue;
        }
        const double a = previous ? std::min(cLo, pHi) : cLo;
        const double b = previous ? std::max(cHi, pLo) : cHi;
        lines.push_back({r.x + x, clamp(y.YOf(b)), r.x + x, clamp(y.YOf(a)) + 1, PS_SOLID, colour});
        previous = true;
        pLo = cLo;
        pHi = cHi;
    }
    return lines;
}

struct Zoom {
    double from, to; // in seconds
    bool automatic;
    int width;
};

class WaveViewZoom : public ::testing::TestWithParam<Zoom> {};

TEST_P(WaveViewZoom, EveryColumnIsTheMinimumAndMaximumOfItsFrames) {
    const Zoom z = GetParam();
    constexpr double kRate = 8000.0;
    const std::vector<float> in = TestChannel(600000, 1); // 75 s
    const std::vector<float> out = TestChannel(600000, 2);
    CWaveSummary si;
    CWaveSummary so;
    // Appended in reader-sized blocks.
    for (std::size_t at = 0; at < in.size(); at += 4099) {
        const std::size_t n = std::min<std::size_t>(4099, in.size() - at);
        si.Append(std::span<const float>(in).subspan(at, n));
        so.Append(std::span<const float>(out).subspan(at, n));
    }
    WaveViewData d;
    d.name = "test.wav";
    d.rate = kRate;
    d.fullScale = 32768.0;
    d.channels = 1;
    d.input = {in, &si};
    d.output = {out, &so};
    d.from = z.from;
    d.to = z.to;
    d.automaticScale = z.automatic;
    d.cursor = -1.0; // off the picture: only the traces in their colours
    const PlotRect whole{0, 0, z.width, 600};
    CRecordingSurface dc;
    DrawWaveView(dc, whole, d);
    const WaveViewLayout layout = LayoutWaveView(whole);
    EXPECT_EQ(LinesIn(dc, kWaveInputColour, PS_SOLID),
              ReferenceTrace(in, layout.input, d, kWaveInputColour));
    EXPECT_EQ(LinesIn(dc, kWaveOutputColour, PS_SOLID),
              ReferenceTrace(out, layout.output, d, kWaveOutputColour));
    EXPECT_EQ(dc.LivePens(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Zooms, WaveViewZoom,
                         ::testing::Values(Zoom{0.0, 75.0, false, 1000},  // 600 frames a column
                                           Zoom{0.0, 75.0, true, 333},    // uneven columns
                                           Zoom{37.4, 37.6, true, 900},   // the NaN gap's edge
                                           Zoom{10.0, 10.05, false, 800}, // < 1 frame a column
                                           Zoom{74.99, 75.0, true, 640}), // the last frames
                         [](const ::testing::TestParamInfo<Zoom>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(WaveView, CursorAndSelectionStandInBothPanels) {
    const std::vector<float> s = TestChannel(8000, 3);
    CWaveSummary sum;
    sum.Append(s);
    WaveViewData d;
    d.rate = 8000.0;
    d.fullScale = 32768.0;
    d.channels = 1;
    d.input = d.output = {s, &sum};
    d.from = 0.0;
    d.to = 1.0;
    d.cursor = 0.25;
    d.selection = std::make_pair(0.5, 0.75);
    const PlotRect whole{0, 0, 1000, 600};
    CRecordingSurface dc;
    DrawWaveView(dc, whole, d);
    const WaveViewLayout layout = LayoutWaveView(whole);
    const std::vector<RecordedLine> cursor = LinesIn(dc, kWaveCursorColour, PS_SOLID);
    ASSERT_EQ(cursor.size(), 2u);
    for (const RecordedLine& l : cursor) {
        EXPECT_EQ(l.x1, layout.input.x + layout.input.w / 4);
        EXPECT_EQ(l.x1, l.x2);
    }
    const std::vector<RecordedLine> sel = LinesIn(dc, kWaveSelectionColour, PS_SOLID);
    ASSERT_FALSE(sel.empty());
    for (const RecordedLine& l : sel) {
        EXPECT_GE(std::min(l.x1, l.x2), layout.input.x + layout.input.w / 2);
        EXPECT_LE(std::max(l.x1, l.x2), layout.input.x + layout.input.w * 3 / 4 + 1);
    }
}

// ----- the kept values -----

void SetLowPass(CAnalysisState& s, double f0) {
    ResetToPassThrough(s);
    const double w = 2 * std::numbers::pi * f0 / s.m_fs;
    const double alpha = std::sin(w) / (2 * 0.7071);
    const double a0 = 1 + alpha;
    s.m_a0[0] = (1 - std::cos(w)) / 2 / a0;
    s.m_a1[0] = (1 - std::cos(w)) / a0;
    s.m_a2[0] = (1 - std::cos(w)) / 2 / a0;
    s.m_b1[0] = -2 * std::cos(w) / a0;
    s.m_b2[0] = (1 - alpha) / a0;
    s.m_nStages = 1;
    s.m_bCoeffLoaded = 1;
}

std::string Fresh(CAnalysisState& s, const AnalysisViewSettings& st, const PlotRect& whole) {
    CRecordingSurface dc;
    PaintAnalysisPicture(dc, s, st, whole);
    return dc.Dump();
}

std::string Kept(CAnalysisViews& views, CAnalysisState& s, const AnalysisViewSettings& st,
                 const PlotRect& whole) {
    CRecordingSurface dc;
    views.Paint(dc, s, st, whole);
    return dc.Dump();
}

TEST(AnalysisViews, KeptValuesDrawWhatAFreshPaintDrawsThroughEveryChange) {
    CAnalysisState s;
    ASSERT_TRUE(s.ReadWave((test::SourceDir() / "examples" / "two-tones.wav").string()).Ok());
    SetLowPass(s, 1000.0);
    CAnalysisViews views;
    views.SetStateWaveName("two-tones.wav");
    const PlotRect whole{0, 0, 1100, 760};
    const AnalysisView all[] = {AnalysisView::Frequency, AnalysisView::Impulse,
                                AnalysisView::Step,      AnalysisView::PoleZero,
                                AnalysisView::Spectrum,  AnalysisView::Wave};
    AnalysisViewSettings st;
    // Each step changes something a view is computed from, or only how it is drawn.
    const std::function<void()> changes[] = {
        [] {},
        [&] { SetLowPass(s, 3000.0); },
        [&] { st.logAxis = !st.logAxis; },
        [&] { ZoomFrequency(st, s.m_fs, whole, 400, 0.3); },
        [&] {
            st.perSection = true;
            st.unwrapPhase = true;
        },
        [&] {
            s.m_fs = 48000.0;
            s.m_fMax = 24000.0;
        },
        [&] {
            ZoomTime(st, 0.1, 22050.0, whole, 500, 0.25);
            st.waveAutoScale = true;
        },
        [&] {
            st.waveCursor = 0.02;
            st.waveSelection = std::make_pair(0.01, 0.03);
        },
        [&] { s.m_b2[0] = std::numeric_limits<double>::quiet_NaN(); },
    };
    int step = 0;
    for (const auto& change : changes) {
        change();
        for (const AnalysisView v : all) {
            SCOPED_TRACE(testing::Message() << "step " << step << " view " << static_cast<int>(v));
            st.view = v;
            const std::string kept = Kept(views, s, st, whole);
            // The fresh paint has no name for the state's wave: compare the wave view's
            // picture but for its title, whose name the kept views know.
            std::string fresh = Fresh(s, st, whole);
            if (v == AnalysisView::Wave) {
                const std::size_t at = fresh.find("Wave, channel");
                ASSERT_NE(at, std::string::npos);
                fresh.replace(at, 4, "Wave two-tones.wav");
            }
            EXPECT_EQ(kept, fresh);
        }
        ++step;
    }
}

// A zoomed frequency view computes only the points it shows: its picture is the one drawn
// from the whole grid, at every zoom and pan, both axes, with each section's curves.
TEST(AnalysisViews, AZoomedFrequencyViewIsThePictureOfItsWholeGrid) {
    CAnalysisState s;
    s.m_fs = 44100.0;
    s.m_fMax = 22050.0;
    SetLowPass(s, 1000.0);
    s.m_a0[1] = 0.9;
    s.m_a1[1] = -1.7;
    s.m_a2[1] = 0.85;
    s.m_b1[1] = -1.6;
    s.m_b2[1] = 0.7;
    s.m_nStages = 2;
    const PlotRect whole{0, 0, 1100, 760};
    std::vector<Biquad> sections;
    sections.reserve(2);
    for (int k = 0; k < 2; ++k) {
        sections.push_back(StageAt(s, k));
    }
    for (const bool log : {true, false}) {
        AnalysisViewSettings st;
        st.view = AnalysisView::Frequency;
        st.logAxis = log;
        st.perSection = true;
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(testing::Message() << (log ? "log" : "linear") << " step " << step);
            if (step % 2 == 0) {
                ZoomFrequency(st, s.m_fs, whole, 300 + 50 * step, 0.35);
            } else {
                PanFrequency(st, s.m_fs, whole, 137);
            }
            const FrequencyViewAxis shown = VisibleFrequencyAxis(st, s.m_fs);
            AnalysisViewSettings unzoomed;
            unzoomed.logAxis = log;
            const FrequencyViewAxis all = VisibleFrequencyAxis(unzoomed, s.m_fs);
            const auto fraction = [&](double hz) {
                return log ? std::log(hz / all.lo) / std::log(all.hi / all.lo)
                           : (hz - all.lo) / (all.hi - all.lo);
            };
            // The view's grid: at least kFrequencyViewPoints across the part shown.
            const double share = fraction(shown.hi) - fraction(shown.lo);
            const std::size_t points = std::clamp<std::size_t>(
                static_cast<std::size_t>(std::ceil(kFrequencyViewPoints / share)) + 1,
                kFrequencyViewPoints, std::size_t{1} << 17);
            const FrequencyAnalysisResult r = AnalyseFrequency(
                Cascade(sections),
                {s.m_fs, points, log ? FrequencyScale::Log : FrequencyScale::Linear, true});
            ASSERT_TRUE(r.ok);
            FrequencyViewData data;
            data.fs = s.m_fs;
            data.hz = r.analysis.hz;
            data.cascade = {r.analysis.cascade.gainDb, r.analysis.cascade.phaseRad,
                            r.analysis.cascade.groupDelaySamples};
            for (const ResponseCurves& c : r.analysis.sections) {
                data.sections.push_back({c.gainDb, c.phaseRad, c.groupDelaySamples});
            }
            CRecordingSurface reference;
            DrawFrequencyView(reference, whole, data, shown);
            CRecordingSurface dc;
            PaintAnalysisPicture(dc, s, st, whole);
            EXPECT_EQ(dc.Dump(), reference.Dump());
        }
    }
}

TEST(AnalysisViews, APaintComputesOnlyWhatChanged) {
    CAnalysisState s;
    ASSERT_TRUE(s.ReadWave((test::SourceDir() / "examples" / "two-tones.wav").string()).Ok());
    SetLowPass(s, 1000.0);
    CAnalysisViews views;
    const PlotRect whole{0, 0, 1000, 700};
    AnalysisViewSettings st;
    const auto paintAll = [&] {
        for (const AnalysisView v :
             {AnalysisView::Frequency, AnalysisView::Impulse, AnalysisView::Step,
              AnalysisView::PoleZero, AnalysisView::Spectrum, AnalysisView::Wave}) {
            st.view = v;
            CRecordingSurface dc;
            views.Paint(dc, s, st, whole);
            static_cast<void>(views.Describe(s, st, whole, 500, 300));
        }
    };
    paintAll();
    const CAnalysisViews::Computations first = views.Counts();
    EXPECT_EQ(first.frequency, 1);
    EXPECT_EQ(first.timeResponse, 2);
    EXPECT_EQ(first.roots, 1);
    EXPECT_EQ(first.spectrum, 1);
    EXPECT_EQ(first.waves, 1);
    // Again, and with the wave zoomed, the cursor moved: nothing is computed anew.
    paintAll();
    st.waveCursor = 0.05;
    ZoomTime(st, 0.1, 22050.0, whole, 300, 0.5);
    paintAll();
    EXPECT_EQ(views.Counts().frequency, 1);
    EXPECT_EQ(views.Counts().timeResponse, 2);
    EXPECT_EQ(views.Counts().spectrum, 1);
    EXPECT_EQ(views.Counts().waves, 1);
    // New coefficients: everything that comes from the cascade, once.
    SetLowPass(s, 2000.0);
    paintAll();
    paintAll();
    EXPECT_EQ(views.Counts().frequency, 2);
    EXPECT_EQ(views.Counts().timeResponse, 4);
    EXPECT_EQ(views.Counts().roots, 2);
    EXPECT_EQ(views.Counts().spectrum, 2);
    EXPECT_EQ(views.Counts().waves, 2);
    // The same wave read again is another wave.
    ASSERT_TRUE(s.ReadWave((test::SourceDir() / "examples" / "two-tones.wav").string()).Ok());
    paintAll();
    EXPECT_EQ(views.Counts().spectrum, 3);
    EXPECT_EQ(views.Counts().waves, 3);
    EXPECT_EQ(views.Counts().frequency, 2);
}

TEST(AnalysisViews, TheWaveViewShowsWhatTheWriteCommandWrites) {
    CAnalysisState s;
    ASSERT_TRUE(s.ReadWave((test::SourceDir() / "tests" / "fixtures" / "wav" / "generated" /
                            "pywave-s16-stereo-44100.wav")
                               .string())
                    .Ok());
    SetLowPass(s, 500.0);
    CAnalysisViews views;
    const CAnalysisViews::Waves w = views.CurrentWaves(s);
    ASSERT_NE(w.input, nullptr);
    ASSERT_NE(w.output, nullptr);
    ASSERT_EQ(w.input->ChannelCount(), 2);
    ASSERT_EQ(w.output->ChannelCount(), 2);
    EXPECT_EQ(w.input->fullScale, 32768.0);
    // The whole filtering, both channels, as FilterWave makes it for the writer.
    CAnalysisState reference;
    ASSERT_TRUE(reference
                    .ReadWave((test::SourceDir() / "tests" / "fixtures" / "wav" / "generated" /
                               "pywave-s16-stereo-44100.wav")
                                  .string())
                    .Ok());
    SetLowPass(reference, 500.0);
    ASSERT_TRUE(reference.FilterWave());
    const auto n = static_cast<std::size_t>(reference.m_nSampleCount);
    ASSERT_EQ(w.output->Frames(), n);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(w.input->channels[0][i], static_cast<float>(reference.m_pInL[i])) << i;
        ASSERT_EQ(w.input->channels[1][i], static_cast<float>(reference.m_pInR[i])) << i;
        ASSERT_EQ(w.output->channels[0][i], static_cast<float>(reference.m_pOutL[i])) << i;
        ASSERT_EQ(w.output->channels[1][i], static_cast<float>(reference.m_pOutR[i])) << i;
    }
    // Waves handed in take the state's place.
    SoundWave given;
    given.name = "given.flac";
    given.samplesPerSec = 48000;
    given.channels = {std::vector<float>(480, 0.5F), std::vector<float>(480, -0.5F),
                      std::vector<float>(480, 0.25F)};
    views.SetWaves(&given, nullptr, 7);
    EXPECT_EQ(views.CurrentWaves(s).input, &given);
    EXPECT_EQ(views.CurrentWaves(s).output, nullptr);
    AnalysisViewSettings st;
    st.view = AnalysisView::Wave;
    st.waveChannel = 2;
    CRecordingSurface dc;
    views.Paint(dc, s, st, {0, 0, 900, 600});
    EXPECT_NE(dc.Dump().find("Wave given.flac, channel 3 of 3, 48000 Hz"), std::string::npos);
    EXPECT_NE(dc.Dump().find("No samples."), std::string::npos); // no output yet
    const std::string under = views.Describe(s, st, {0, 0, 900, 600}, 400, 100);
    EXPECT_NE(under.find("in = 0.25"), std::string::npos) << under;
    views.SetWaves(nullptr, nullptr, 0);
    EXPECT_NE(views.CurrentWaves(s).input, &given);
}

// The summaries a reader built are drawn instead of new ones, and draw the same pictures:
// the state's read gives its input's (only the output's are built, as the output is made),
// a given wave's are taken when they fit it and built anew when they do not.
TEST(AnalysisViews, TheWaveViewDrawsTheReadersSummaries) {
    CAnalysisState s;
    ASSERT_TRUE(s.ReadWave((test::SourceDir() / "tests" / "fixtures" / "wav" / "generated" /
                            "pywave-s16-stereo-44100.wav")
                               .string())
                    .Ok());
    ASSERT_NE(s.InputSummaries(), nullptr);
    SetLowPass(s, 500.0);
    const PlotRect whole{0, 0, 1100, 760};
    std::vector<AnalysisViewSettings> settings(4);
    for (AnalysisViewSettings& st : settings) {
        st.view = AnalysisView::Wave;
    }
    settings[1].waveAutoScale = true;
    settings[2].waveChannel = 1;
    ZoomTime(settings[3], 1.0, 44100.0, whole, 300, 0.01);
    settings[3].waveAutoScale = true;

    CAnalysisViews views;
    views.SetStateWaveName("w.wav");
    std::vector<std::string> pictures;
    pictures.reserve(std::size(settings));
    for (const AnalysisViewSettings& st : settings) {
        pictures.push_back(Kept(views, s, st, whole));
    }
    EXPECT_EQ(views.Counts().summaries, 2) << "the output's two channels only";

    // The same waves handed in without summaries: built here, the same pictures.
    const CAnalysisViews::Waves w = views.CurrentWaves(s);
    ASSERT_NE(w.output, nullptr);
    const SoundWave input = *w.input;
    const SoundWave output = *w.output;
    CAnalysisViews built;
    built.SetWaves(&input, &output, 1);
    for (std::size_t k = 0; k < settings.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "settings " << k);
        EXPECT_EQ(Kept(built, s, settings[k], whole), pictures[k]);
    }
    EXPECT_EQ(built.Counts().summaries, 4);

    // Handed in with summaries that fit: none built, the same pictures.
    std::vector<CWaveSummary> in(2);
    std::vector<CWaveSummary> out(2);
    for (std::size_t c = 0; c < 2; ++c) {
        in[c].Append(
            std::span<const double>(c == 0 ? s.m_pInL.data() : s.m_pInR.data(), input.Frames()));
        out[c].Append(output.channels[c]);
    }
    CAnalysisViews given;
    given.SetWaves(&input, &output, 1, &in, &out);
    for (std::size_t k = 0; k < settings.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "settings " << k);
        EXPECT_EQ(Kept(given, s, settings[k], whole), pictures[k]);
    }
    EXPECT_EQ(given.Counts().summaries, 0);

    // A summary of another length is not the wave's: built anew.
    std::vector<CWaveSummary> shorter(2);
    for (std::size_t c = 0; c < 2; ++c) {
        shorter[c].Append(std::span<const float>(input.channels[c]).first(input.Frames() - 1));
    }
    CAnalysisViews refused;
    refused.SetWaves(&input, &output, 1, &shorter, &out);
    EXPECT_EQ(Kept(refused, s, settings[1], whole), pictures[1]);
    EXPECT_EQ(refused.Counts().summaries, 2);
}

TEST(AnalysisViews, TimeZoomKeepsTheTimeUnderThePointerAndStaysInTheWave) {
    AnalysisViewSettings st;
    const PlotRect whole{0, 0, 1000, 600};
    const PlotRect panel = LayoutWaveView(whole).input;
    const int x = panel.x + panel.w / 4;
    const double before = TimeAt(st, 3600.0, whole, x);
    ZoomTime(st, 3600.0, 44100.0, whole, x, 0.1);
    EXPECT_NEAR(TimeAt(st, 3600.0, whole, x), before, 1e-9);
    EXPECT_NEAR(st.waveTo - st.waveFrom, 360.0, 1e-9);
    // Zoomed in as far as it goes: kMinWaveFrames frames across the panel.
    for (int i = 0; i < 100; ++i) {
        ZoomTime(st, 3600.0, 44100.0, whole, x, 0.1);
    }
    EXPECT_NEAR((st.waveTo - st.waveFrom) * 44100.0, kMinWaveFrames, 1e-6);
    // Pans stop at the ends.
    st = {};
    ZoomTime(st, 3600.0, 44100.0, whole, x, 0.5);
    for (int i = 0; i < 50; ++i) {
        PanTime(st, 3600.0, whole, 100000);
    }
    EXPECT_EQ(st.waveFrom, 0.0);
    st = {};
    ZoomTime(st, 3600.0, 44100.0, whole, x, 0.5);
    for (int i = 0; i < 50; ++i) {
        PanTime(st, 3600.0, whole, -100000);
    }
    EXPECT_DOUBLE_EQ(st.waveTo, 3600.0);
    // Zoomed out past the whole: all of it again.
    ZoomTime(st, 3600.0, 44100.0, whole, x, 10.0);
    EXPECT_EQ(VisibleTimeSpan(st, 3600.0).from, 0.0);
    EXPECT_EQ(VisibleTimeSpan(st, 3600.0).to, 3600.0);
}

} // namespace
} // namespace kestrin
