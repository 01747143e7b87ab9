#include "PictureFile.h"
#include "ImageInk.h"
#include "ResponseChart.h"
#include "TestFiles.h"
#include "WaveChart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kestrin {
namespace {

using test::CountOnRow;
using test::InkBox;
using test::IsColour;
using test::MiddleRow;

const QSize kPage(720, 560);

QImage WritePng(const test::CScratchDir& dir, const std::function<void(CDrawingSurface&)>& draw) {
    const std::string path = (dir.Path() / "picture.png").string();
    const PictureFileResult r = WritePictureFile(path, PictureFormat::Png, kPage, 96, draw);
    EXPECT_TRUE(r.Ok()) << r.message;
    QImage image(QString::fromStdString(path), "PNG");
    EXPECT_EQ(image.size(), kPage);
    return image.convertToFormat(QImage::Format_RGB32);
}

// The flat response of a pass-through cascade at the view's origin (100, 60).
QImage FlatResponse(const test::CScratchDir& dir) {
    CAnalysisState state;
    state.ComputeResponse(state.m_gainDb, state.m_phaseRad);
    return WritePng(dir, [&](CDrawingSurface& dc) {
        DrawResponse(dc, 100, 60, state.m_gainDb, state.m_phaseRad, state);
    });
}

TEST(PictureFile, ResponseChartPixels) {
    const test::CScratchDir dir;
    const QImage image = FlatResponse(dir);
    // The red gain curve covers the dotted reference line y0 + 40 from x0 to x0 + 358.
    EXPECT_EQ(CountOnRow(image, 100, 100, 458, Qt::red), 359);
    // The green phase curve lies on the grid line y0 + 140.
    EXPECT_EQ(CountOnRow(image, 200, 100, 458, Qt::green), 359);
    // A grid line is dotted: about every other pixel grey, the rest white.
    const QColor grid(100, 100, 100);
    EXPECT_NEAR(CountOnRow(image, 80, 101, 459, grid), 180, 3);
    EXPECT_NEAR(CountOnRow(image, 80, 101, 459, Qt::white), 179, 3);
    // The centre frequency line is dotted in the darker grey.
    int dark = 0;
    for (int y = 61; y < 300; ++y) {
        dark += IsColour(image, 280, y, QColor(50, 50, 50)) ? 1 : 0;
    }
    EXPECT_NEAR(dark, 110, 12); // every other pixel, less the crossings and the curves
    // The frame, in the black pen the chart began with, closed at its corners.
    for (const QPoint p : {QPoint(100, 150), QPoint(460, 150), QPoint(300, 60), QPoint(300, 300),
                           QPoint(100, 60), QPoint(460, 300)}) {
        EXPECT_TRUE(IsColour(image, p.x(), p.y(), Qt::black)) << p.x() << "," << p.y();
    }
    // Nothing outside: the page is white.
    EXPECT_TRUE(IsColour(image, 700, 540, Qt::white));
}

TEST(PictureFile, LabelsSitCentredOnTheirLines) {
    const test::CScratchDir dir;
    const QImage response = FlatResponse(dir);
    CAnalysisState state;
    state.m_nSampleCount = 0;
    const QImage wave =
        WritePng(dir, [&](CDrawingSurface& dc) { DrawWave(dc, 80, 160, {}, state); });

    struct Label {
        const char* name;
        const QImage* image;
        QRect area; // the label's cell, clear of any line
        int line;   // the row of its grid line
    };
    const Label labels[] = {
        {"phase 0", &response, QRect(470, 190, 45, 20), 200},
        {"gain top 20.0", &response, QRect(40, 50, 58, 20), 60},
        {"gain reference 0", &response, QRect(60, 90, 38, 20), 100},
        {"gain middle -50.0", &response, QRect(30, 190, 68, 20), 200},
        {"wave top 10000", &wave, QRect(20, 50, 58, 20), 60},
        {"wave zero", &wave, QRect(55, 150, 23, 20), 160},
        {"wave bottom -10000", &wave, QRect(20, 250, 58, 20), 260},
    };
    for (const Label& l : labels) {
        SCOPED_TRACE(l.name);
        const QRect ink = InkBox(*l.image, l.area);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(MiddleRow(ink), l.line, 1.5);
    }
}

TEST(PictureFile, WaveChartPixels) {
    const test::CScratchDir dir;
    CAnalysisState state;
    state.m_nSampleCount = 100;
    const std::vector<double> samples(100, 5000.0);
    const QImage image =
        WritePng(dir, [&](CDrawingSurface& dc) { DrawWave(dc, 80, 160, samples, state); });
    // Blue: 50 units above the zero line while the samples last, on it afterwards.
    EXPECT_EQ(CountOnRow(image, 110, 80, 179, Qt::blue), 100);
    EXPECT_TRUE(IsColour(image, 179, 135, Qt::blue) || IsColour(image, 180, 135, Qt::blue))
        << "the step down at dx 100";
    EXPECT_EQ(CountOnRow(image, 160, 181, 579, Qt::blue), 399);
    // Green dotted grid: the top edge alternates green and white.
    EXPECT_NEAR(CountOnRow(image, 60, 81, 579, Qt::green), 250, 3);
    EXPECT_NEAR(CountOnRow(image, 60, 81, 579, Qt::white), 249, 5);
}

TEST(PictureFile, SvgAndPdfFiles) {
    const test::CScratchDir dir;
    CAnalysisState state;
    state.ComputeResponse(state.m_gainDb, state.m_phaseRad);
    const auto draw = [&](CDrawingSurface& dc) {
        DrawResponse(dc, 100, 60, state.m_gainDb, state.m_phaseRad, state);
    };
    const std::string svg = (dir.Path() / "r.svg").string();
    ASSERT_TRUE(WritePictureFile(svg, PictureFormat::Svg, kPage, 96, draw).Ok());
    const std::string text = test::ReadFileBytes(svg);
    EXPECT_NE(text.find("viewBox=\"0 0 720 560\""), std::string::npos);
    EXPECT_NE(text.find(">Phase [rad]</text>"), std::string::npos);
    EXPECT_NE(text.find(">  5512.500</text>"), std::string::npos);
    EXPECT_NE(text.find("stroke=\"#ff0000\""), std::string::npos);

    const std::string pdf = (dir.Path() / "r.pdf").string();
    ASSERT_TRUE(WritePictureFile(pdf, PictureFormat::Pdf, kPage, 96, draw).Ok());
    const std::string bytes = test::ReadFileBytes(pdf);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    // 720 x 560 pixels at 96 per inch: a 7.5 x 5.83 inch page, 540 x 420 points.
    EXPECT_NE(bytes.find("/MediaBox [0 0 540.000000 420.000000]"), std::string::npos);
}

TEST(PictureFile, FailuresLeaveNoFileAndSayWhy) {
    const test::CScratchDir dir;
    const auto draw = [](CDrawingSurface& dc) { dc.TextOut(0, 0, "x"); };
    const std::string missing = (dir.Path() / "no-such-folder" / "p.png").string();
    const PictureFileResult r = WritePictureFile(missing, PictureFormat::Png, kPage, 96, draw);
    EXPECT_EQ(r.status, PictureStatus::CannotWrite);
    EXPECT_NE(r.message.find(missing), std::string::npos);

    const std::string path = (dir.Path() / "p.png").string();
    for (const QSize size : {QSize(0, 10), QSize(10, -1), QSize(kMaxPictureSide + 1, 10)}) {
        EXPECT_EQ(WritePictureFile(path, PictureFormat::Png, size, 96, draw).status,
                  PictureStatus::BadSize);
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // A file that stood at the path survives a failed write.
    const std::string kept = dir.Write("kept.png", "old");
    EXPECT_EQ(WritePictureFile(kept, PictureFormat::Png, QSize(0, 0), 96, draw).status,
              PictureStatus::BadSize);
    EXPECT_EQ(test::ReadFileBytes(kept), "old");
}

// Every format reaches its file through the replacing sink: a full disk is reported and keeps
// the old file, a read-only file and an empty path are refused before anything is drawn, and
// a name is kept byte for byte.
TEST(PictureFile, EveryFormatIsWrittenThroughTheReplacingSink) {
    const struct {
        const char* ext;
        PictureFormat format;
        const char* signature;
    } formats[] = {{"png", PictureFormat::Png, "\x89PNG\r\n"},
                   {"svg", PictureFormat::Svg, "<?xml"},
                   {"pdf", PictureFormat::Pdf, "%PDF-"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.ext);
        const test::CScratchDir dir;
        bool drawn = false;
        const auto draw = [&](CDrawingSurface& dc) {
            drawn = true;
            dc.TextOut(10, 10, "Kestrin");
        };
        const auto write = [&](const std::string& path) {
            drawn = false;
            return WritePictureFile(path, f.format, kPage, 96, draw);
        };
        const std::string name = std::string("picture.") + f.ext;

        // A name that is not UTF-8, new and then replaced.
        const std::string odd = (dir.Path() / (std::string("\xff\xfe-\xe9.") + f.ext)).string();
        for (int pass = 0; pass < 2; ++pass) {
            const PictureFileResult r = write(odd);
            ASSERT_TRUE(r.Ok()) << r.message;
            EXPECT_EQ(test::ReadFileBytes(odd).rfind(f.signature, 0), 0u);
        }
        EXPECT_EQ(test::NamesIn(dir.Path()),
                  std::vector<std::string>{std::string("\xff\xfe-\xe9.") + f.ext});

        // Refused before drawing: a read-only file, an empty path.
        const std::string readOnly = dir.Write("read-only." + std::string(f.ext), "keep me");
        ::chmod(readOnly.c_str(), 0444);
        const struct {
            std::string path;
            const char* reason;
        } refused[] = {{readOnly, "the file is read-only"}, {"", "the file name is empty"}};
        for (const auto& c : refused) {
            SCOPED_TRACE(c.path);
            const PictureFileResult r = write(c.path);
            EXPECT_EQ(r.status, PictureStatus::CannotWrite);
            EXPECT_EQ(r.message, c.path + ": cannot write: " + c.reason);
            EXPECT_FALSE(drawn);
        }
        EXPECT_EQ(test::ReadFileBytes(readOnly), "keep me");

        // A full disk: the old file stays, nothing is left beside it.
        test::CSmallDisk disk(dir.Path(), 64 << 10);
        if (!disk.Mounted()) {
            GTEST_SKIP() << disk.Why();
        }
        const std::string full = dir.Write("disk/" + name, "old picture");
        disk.Fill();
        const PictureFileResult r = write(full);
        EXPECT_EQ(r.status, PictureStatus::CannotWrite);
        EXPECT_EQ(r.message, full + ": cannot write: No space left on device");
        EXPECT_EQ(test::ReadFileBytes(full), "old picture");
        EXPECT_EQ(test::NamesIn(disk.Path()), (std::vector<std::string>{"filler", name}));
    }
}

TEST(PictureFile, FormatFromTheExtension) {
    EXPECT_EQ(PictureFormatFromPath("a/b.png"), PictureFormat::Png);
    EXPECT_EQ(PictureFormatFromPath("B.SVG"), PictureFormat::Svg);
    EXPECT_EQ(PictureFormatFromPath("x.Pdf"), PictureFormat::Pdf);
    EXPECT_EQ(PictureFormatFromPath("x.jpg"), std::nullopt);
    EXPECT_EQ(PictureFormatFromPath("png"), std::nullopt);
    EXPECT_EQ(PictureFormatFromPath("a.png/b"), std::nullopt);
    EXPECT_EQ(PictureFormatFromPath("a.png/"), std::nullopt);
    EXPECT_EQ(PictureFormatFromPath("dir/.svg"), PictureFormat::Svg);
    EXPECT_EQ(PictureFormatFromPath("\xff\xfe.PNG"), PictureFormat::Png);
    EXPECT_EQ(PictureFormatFromPath(""), std::nullopt);
}

} // namespace
} // namespace kestrin
