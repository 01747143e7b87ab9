/*
 * Checks the waveform chart by drawing sample arrays on a recording surface and comparing
 * segments, grid, labels and pens with exact expectations. The state supplies the frame count,
 * amplitude, start percentage, number of points and sampling frequency, while the samples come in
 * as a separate array, so a test can let the two disagree. Points without a sample are expected on
 * the zero line. The count from WaveSamplesRead is checked against the drawing itself: that many
 * samples must give the same picture as the whole array, and one fewer must not.
 */
#include "WaveChart.h"
#include "ChartTestSupport.h"
#include "FormatLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace kestrin {
namespace {

using test::ExpectPenDiscipline;
using test::LinesIn;
using test::TextAt;

// kX0 is the left edge and kY0 the zero line halfway up the chart, which spans 500 units to the
// right and 100 both up and down.
constexpr int kX0 = 80;
constexpr int kY0 = 160;
constexpr ColorRef kBlue = Rgb(0, 0, 255);
constexpr ColorRef kGreen = Rgb(0, 255, 0);
constexpr double kInf = std::numeric_limits<double>::infinity();

// A state whose wave has the given frame count and amplitude scale.
struct WaveState : CAnalysisState {
    // Sets the frame count without providing any samples; the array handed to DrawWave is
    // separate. The other settings keep their defaults, which the tests rely on for a start at
    // sample 0 and 500 points.
    WaveState(int frames, int amplitude) {
        m_nSampleCount = frames;
        m_nWaveAmp = amplitude;
    }
};

std::vector<RecordedLine> Curve(const CRecordingSurface& dc) {
    // The grid is green and dotted, so blue and solid selects the curve alone, in the order it was
    // drawn.
    return LinesIn(dc, kBlue, PS_SOLID);
}

// One constant sample value and the height its line must have. The amplitude is the value that
// reaches the edge, 100 units from the zero line.
struct Sample {
    const char* name;
    int amplitude;
    double value;
    int dy; // expected offset from the zero line, y downward
};

// The offset is 100 * value / amplitude, truncated toward zero, limited to 100 and negated because
// y grows downward. So 5000 at 10000 gives -50, and 99 gives 0.99, which is cut to 0. NaN goes to
// the zero line and not to an edge.
const Sample kSamples[] = {
    {"16-bit 5000: 50 up", 10000, 5000.0, -50},
    {"16-bit -5000: 50 down", 10000, -5000.0, 50},
    {"16-bit 20000 on the top edge", 10000, 20000.0, -100},
    {"16-bit 32767 on the top edge", 10000, 32767.0, -100},
    {"16-bit -32768 on the bottom edge", 10000, -32768.0, 100},
    {"16-bit 99 on the zero line", 10000, 99.0, 0},
    {"16-bit -99 on the zero line", 10000, -99.0, 0},
    {"16-bit 100: one unit up", 10000, 100.0, -1},
    {"8-bit 3: 3 up", 100, 3.0, -3},
    {"8-bit 127 on the top edge", 100, 127.0, -100},
    {"8-bit -128 on the bottom edge", 100, -128.0, 100},
    {"8-bit 99.9 truncates to 99 up", 100, 99.9, -99},
    {"8-bit -99.9 truncates to 99 down", 100, -99.9, 99},
    {"+inf on the top edge", 10000, kInf, -100},
    {"-inf on the bottom edge", 10000, -kInf, 100},
    {"NaN on the zero line", 10000, std::nan(""), 0},
    {"amplitude 0: a positive sample on the top edge", 0, 1.0, -100},
    {"amplitude 0: zero is NaN, on the zero line", 0, 0.0, 0},
};

TEST(WaveChart, SamplesAreScaledTruncatedAndLimited) {
    for (const Sample& c : kSamples) {
        SCOPED_TRACE(c.name);
        const WaveState state(500, c.amplitude);
        const std::vector<double> samples(500, c.value);
        CRecordingSurface dc;
        DrawWave(dc, kX0, kY0, samples, state);
        const std::vector<RecordedLine> curve = Curve(dc);
        ASSERT_EQ(curve.size(), 499u);
        for (const RecordedLine& l : curve) {
            ASSERT_EQ(l.y1, kY0 + c.dy);
            ASSERT_EQ(l.y2, kY0 + c.dy);
        }
    }
}

TEST(WaveChart, FiveHundredSamplesAs499Segments) {
    const WaveState state(1000, 10000);
    std::vector<double> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A sawtooth from -10000 to 9900 in steps of 100, one unit each. It stays within the
        // limits, so a shifted or skipped sample shows as a wrong height. Between samples 199 and
        // 200 it falls from 99 units up to 100 units down.
        samples[i] = 100.0 * static_cast<double>(i % 200) - 10000.0;
    }
    CRecordingSurface dc;
    DrawWave(dc, kX0, kY0, samples, state);
    const std::vector<RecordedLine> curve = Curve(dc);
    ASSERT_EQ(curve.size(), 499u);
    for (int i = 0; i < 499; ++i) {
        // Sample i is 100 * (i % 200) - 10000: (i % 200) - 100 units above the zero line.
        EXPECT_EQ(curve[i], (RecordedLine{kX0 + i, kY0 + 100 - i % 200, kX0 + i + 1,
                                          kY0 + 100 - (i + 1) % 200, PS_SOLID, kBlue}))
            << i;
    }
    // One unit short of the right grid line.
    EXPECT_EQ(curve.back().x2, kX0 + 499);
    // Each segment is its own move and line.
    std::size_t moves = 0;
    for (const SurfaceCall& c : dc.Calls()) {
        moves += c.op == SurfaceOp::MoveTo ? 1 : 0;
    }
    // One move for each curve segment and one for each of the eight grid lines. A curve drawn as
    // one connected polyline would record fewer.
    EXPECT_EQ(moves, 499u + 8u);
}

TEST(WaveChart, AShortWaveEndsOnTheZeroLineWithoutReadingPastItsEnd) {
    // Exactly 100 samples on the heap: a read of sample 100 would be caught by the address
    // sanitizer, and a sample of 5000 there would show.
    const WaveState state(100, 10000);
    const std::vector<double> samples(100, 5000.0);
    CRecordingSurface dc;
    DrawWave(dc, kX0, kY0, samples, state);
    const std::vector<RecordedLine> curve = Curve(dc);
    ASSERT_EQ(curve.size(), 499u);
    for (int i = 0; i < 99; ++i) {
        EXPECT_EQ(curve[i].y1, kY0 - 50) << i;
        EXPECT_EQ(curve[i].y2, kY0 - 50) << i;
    }
    // Segment 99 joins the last real sample to the first missing one, so it slopes from 50 units
    // up down to the zero line. The segments after it are flat.
    EXPECT_EQ(curve[99], (RecordedLine{kX0 + 99, kY0 - 50, kX0 + 100, kY0, PS_SOLID, kBlue}));
    for (int i = 100; i < 499; ++i) {
        EXPECT_EQ(curve[i].y1, kY0) << i;
        EXPECT_EQ(curve[i].y2, kY0) << i;
    }
}

// A sample is read only if it lies within both the frame count and the array, so the curve drops
// to zero at the smaller of the two, and at once when that is zero or negative.
TEST(WaveChart, TheArrayHandedInBoundsTheReadsToo) {
    struct Case {
        const char* name;
        int frames;        // m_nSampleCount
        std::size_t given; // samples in the array
        int flatFrom;      // first dx on the zero line
    };
    const Case cases[] = {
        {"array shorter than the frame count", 300, 50, 50},
        {"no array at all", 300, 0, 0},
        {"a negative frame count reads nothing", -5, 100, 0},
        {"the output's margin: frames past the count are 0", 60, 1060, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveState state(c.frames, 10000);
        const std::vector<double> samples(c.given, 5000.0);
        CRecordingSurface dc;
        DrawWave(dc, kX0, kY0, samples, state);
        const std::vector<RecordedLine> curve = Curve(dc);
        ASSERT_EQ(curve.size(), 499u);
        for (int i = 0; i < 499; ++i) {
            // Segment i ends at point i + 1. With flatFrom 50, segment 48 ends at point 49, still
            // 50 units up, and segment 49 ends at point 50 on the zero line.
            ASSERT_EQ(curve[i].y2, i + 1 < c.flatFrom ? kY0 - 50 : kY0) << i;
        }
    }
}

TEST(WaveChart, TheStartPercentageSkipsSamples) {
    WaveState state(1000, 10000);
    // 50 percent of 1000 frames starts the chart at sample 500. Samples 500 to 999 then fill the
    // 500 points exactly, so both ends of the curve lie 20 units up.
    state.m_nWaveStartPct = 50;
    std::vector<double> samples(1000, 0.0);
    for (std::size_t i = 500; i < 1000; ++i) {
        samples[i] = 2000.0;
    }
    CRecordingSurface dc;
    DrawWave(dc, kX0, kY0, samples, state);
    const std::vector<RecordedLine> curve = Curve(dc);
    ASSERT_EQ(curve.size(), 499u);
    EXPECT_EQ(curve.front().y1, kY0 - 20);
    EXPECT_EQ(curve.back().y2, kY0 - 20);
}

// WaveSamplesRead is what the paint filters of the output before it draws: fewer samples
// would change the picture, and the picture must not need more.
TEST(WaveChart, ItReadsNoMoreThanWaveSamplesReadAndNeedsAllOfThem) {
    struct Case {
        const char* name;
        int frames;
        int startPct;
        int points;
        // Counted from the start of the array and not from the first point shown, because it is
        // the length of the head that must be ready.
        std::size_t read;
    };
    // The count is the start sample plus the points, limited to the frames: 50 percent of 100000
    // plus 500 is 50500. A start of -10 percent of 1000 is sample -100, which leaves 400 to read.
    // It is 0 when the start is at or past the end, when the last point lies before the wave, or
    // when fewer than two points leave no segment.
    const Case cases[] = {
        {"the 500 points of a long wave", 100000, 0, 500, 500},
        {"a wave of 500 frames", 500, 0, 500, 500},
        {"a short wave ends where it ends", 120, 0, 500, 120},
        {"an empty wave", 0, 0, 500, 0},
        {"half way in", 100000, 50, 500, 50500},
        {"the last 500", 1000, 50, 500, 1000},
        {"at the end nothing is read", 1000, 100, 500, 0},
        {"nor past it", 1000, 150, 500, 0},
        {"a start before the wave", 1000, -10, 500, 400},
        {"a start so early nothing is read", 1000, -60, 500, 0},
        {"two points: one segment", 1000, 0, 2, 2},
        {"one point: no segment", 1000, 0, 1, 0},
        {"more points than the wave", 900, 0, 2000, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveState state(c.frames, 10000);
        state.m_nWaveStartPct = c.startPct;
        state.m_nWavePoints = c.points;
        // Must hold before going on, since first(c.read) below requires a count no larger than the
        // array.
        ASSERT_EQ(WaveSamplesRead(state), c.read);

        // Every sample off the zero line, each a different height.
        std::vector<double> samples(static_cast<std::size_t>(c.frames));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Heights run from 1 to 97 units and are never 0, so a sample left out falls to the
            // zero line and changes the picture.
            samples[i] = 100.0 * static_cast<double>(1 + i % 97);
        }
        CRecordingSurface whole;
        DrawWave(whole, kX0, kY0, samples, state);
        CRecordingSurface head;
        DrawWave(head, kX0, kY0, std::span<const double>(samples).first(c.read), state);
        EXPECT_TRUE(head.Dump() == whole.Dump()) << "the head draws the whole picture";
        // With nothing read there is no last sample to leave out, and c.read - 1 would wrap round
        // to a huge unsigned count.
        if (c.read > 0) {
            CRecordingSurface shorter;
            DrawWave(shorter, kX0, kY0, std::span<const double>(samples).first(c.read - 1), state);
            EXPECT_TRUE(shorter.Dump() != whole.Dump()) << "the last sample read is drawn";
        }
    }
}

TEST(WaveChart, GridAndPens) {
    const WaveState state(500, 10000);
    const std::vector<double> samples(500, 0.0);
    CRecordingSurface dc;
    DrawWave(dc, kX0, kY0, samples, state);
    // Three horizontals at the zero line and both edges, then five verticals a quarter of the
    // width apart, 500 / 4 = 125.
    const std::vector<RecordedLine> grid = {
        {kX0, kY0, kX0 + 500, kY0, PS_DOT, kGreen},
        {kX0, kY0 - 100, kX0 + 500, kY0 - 100, PS_DOT, kGreen},
        {kX0, kY0 + 100, kX0 + 500, kY0 + 100, PS_DOT, kGreen},
        {kX0, kY0 - 100, kX0, kY0 + 100, PS_DOT, kGreen},
        {kX0 + 125, kY0 - 100, kX0 + 125, kY0 + 100, PS_DOT, kGreen},
        {kX0 + 250, kY0 - 100, kX0 + 250, kY0 + 100, PS_DOT, kGreen},
        {kX0 + 375, kY0 - 100, kX0 + 375, kY0 + 100, PS_DOT, kGreen},
        {kX0 + 500, kY0 - 100, kX0 + 500, kY0 + 100, PS_DOT, kGreen},
    };
    EXPECT_EQ(LinesIn(dc, kGreen, PS_DOT), grid);
    EXPECT_EQ(dc.Lines().size(), 8u + 499u);
    ExpectPenDiscipline(dc, {kGreen, kBlue}, {PS_DOT, PS_SOLID});
}

// The amplitude labels at the top and bottom edges and the time labels, in seconds, at the middle
// and end of the axis, as exact padded text.
struct Labels {
    const char* name;
    int amplitude;
    double fs;
    const char* top;
    const char* bottom;
    const char* middle;
    const char* end;
};

// The times are 250 / fs and 500 / fs, so 22050 Hz gives 0.0113 and 0.0227. At 8000 Hz the middle
// is exactly 0.03125, a tie that prints as 0.0312. The lowest int has no positive counterpart in
// int, so its bottom label needs a wider type.
const Labels kLabels[] = {
    {"16-bit at 22050 Hz", 10000, 22050.0, "  10000", "-10000", " 0.0113", " 0.0227"},
    {"8-bit at 22050 Hz", 100, 22050.0, "    100", "  -100", " 0.0113", " 0.0227"},
    {"44100 Hz", 10000, 44100.0, "  10000", "-10000", " 0.0057", " 0.0113"},
    {"8000 Hz", 10000, 8000.0, "  10000", "-10000", " 0.0312", " 0.0625"},
    {"fs 0: inf", 10000, 0.0, "  10000", "-10000", "    inf", "    inf"},
    {"negative fs", 10000, -22050.0, "  10000", "-10000", "-0.0113", "-0.0227"},
    {"the lowest amplitude negates without overflow", std::numeric_limits<int>::min(), 22050.0,
     "-2147483648", "2147483648", " 0.0113", " 0.0227"},
};

TEST(WaveChart, AmplitudeAndTimeLabels) {
    for (const Labels& c : kLabels) {
        SCOPED_TRACE(c.name);
        WaveState state(500, c.amplitude);
        state.m_fs = c.fs;
        state.m_fMax = c.fs / 2.0;
        const std::vector<double> samples(500, 0.0);
        CRecordingSurface dc;
        DrawWave(dc, kX0, kY0, samples, state);
        const std::vector<RecordedText> want = {
            {kX0 - 55, kY0 - 108, c.top},  {kX0 - 55, kY0 + 92, c.bottom},
            {kX0 - 20, kY0 - 8, "0"},      {kX0 + 220, kY0 + 108, c.middle},
            {kX0 + 470, kY0 + 108, c.end},
        };
        EXPECT_EQ(dc.Texts(), want);
    }
}

// 500 / 1e-300 is about 5e302, which has 303 digits before the point; the point and four decimals
// bring it to 308 characters. The middle label, about 2.5e302, is just as long.
TEST(WaveChart, ATinySamplingFrequencyGivesLongLabelsDrawnWhole) {
    WaveState state(500, 10000);
    state.m_fs = 1e-300;
    const std::vector<double> samples(500, 0.0);
    CRecordingSurface dc;
    DrawWave(dc, kX0, kY0, samples, state);
    const std::string end = TextAt(dc, kX0 + 470, kY0 + 108);
    EXPECT_EQ(end, FormatLabel("%7.4f", 500 / 1e-300));
    EXPECT_EQ(end.size(), 308u);
    EXPECT_EQ(TextAt(dc, kX0 + 220, kY0 + 108).size(), 308u);
}

} // namespace
} // namespace kestrin
