// Printing and print preview through the real window: pages printed into PDF files (the
// printer a machine without printers offers), rasterized again by Poppler's pdftoppm to see
// where the picture landed in the printer's device units.

#include "PainterSurface.h"
#include "PrintPage.h"
#include "RecordingSurface.h"
#include "Resource.h"
#include "ShellFixture.h"
#include "StandardIds.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QTest>
#include <cstdlib>
#include <filesystem>

namespace kestrin::test {
namespace {

std::string Example(const char* name) {
    return (SourceDir() / "examples" / name).string();
}

// Runs a command line; its standard output.
std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        EXPECT_EQ(::pclose(pipe), 0) << command;
    }
    return out;
}

bool Ink(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

class PrintTest : public ShellTest {
protected:
    // The application's printer writes PDF files of this resolution.
    std::string PrintToPdf(int dpi, const std::string& name = "page.pdf") {
        std::string path = (m_dir.Path() / name).string();
        QPrinter& printer = App().Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        printer.setResolution(dpi);
        return path;
    }
    void LoadCoefficients() {
        seams::QueueFileDialogAnswer(Example("coeff0.txt"));
        ASSERT_TRUE(Frame().RouteCommand(ID_COEFF_LOAD));
    }
    // The pixels of the PDF's only page at the printer's resolution, from the painter's
    // origin (the printable area's corner) to the device point `size`.
    QImage Rasterize(const std::string& pdf, int dpi, QSize size) {
        const std::string info = RunTool("pdfinfo '" + pdf + "'");
        const std::size_t pages = info.find("Pages:");
        EXPECT_NE(pages, std::string::npos) << info;
        EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1) << info;
        const QPoint o = App().Printer().pageLayout().paintRectPixels(dpi).topLeft();
        const std::string prefix = (m_dir.Path() / "raster").string();
        RunTool("pdftoppm -r " + std::to_string(dpi) + " -x " + std::to_string(o.x()) + " -y " +
                std::to_string(o.y()) + " -W " + std::to_string(size.width()) + " -H " +
                std::to_string(size.height()) + " -aa no -aaVector no -png -singlefile '" + pdf +
                "' '" + prefix + "'");
        return QImage(QString::fromStdString(prefix + ".png"));
    }
};

// The response chart's frame has its top-left corner at logical (100, 60); on paper that is
// device (550, 420) of the printer: the scale is fixed in device units, so the picture's size
// on paper follows the resolution. A PDF file is printed at 600 dpi whatever the printer was
// set to (Qt's own choice for a PDF file is 1200), so the corner is 0.917 inches right of
// the printable area's and the 720-unit wide picture is 6.6 inches wide.
TEST_F(PrintTest, PdfFilePageLandsAtTheFixedScaleAt600Dpi) {
    ASSERT_TRUE(Start());
    LoadCoefficients();
    constexpr int kFileDpi = 600;
    for (int dpi : {1200, 600, 300}) {
        SCOPED_TRACE(dpi);
        seams::Reset();
        const std::string pdf = PrintToPdf(dpi, "page" + std::to_string(dpi) + ".pdf");
        seams::QueuePrintDialogAnswer(IDOK);
        QTest::keyClick(Window(), Qt::Key_P, Qt::ControlModifier);
        EXPECT_EQ(seams::PrintDialogsShown(), 1);
        ASSERT_TRUE(std::filesystem::exists(pdf));
        const QImage page = Rasterize(pdf, kFileDpi, QSize(2700, 2200));
        ASSERT_EQ(page.size(), QSize(2700, 2200));
        const QPoint o(0, 0);
        EXPECT_TRUE(Ink(page, o.x() + 550, o.y() + 420)) << "the frame's corner";
        EXPECT_TRUE(Ink(page, o.x() + 550 + 5 * 100, o.y() + 420)) << "its top edge";
        EXPECT_TRUE(Ink(page, o.x() + 550, o.y() + 420 + 7 * 100)) << "its left edge";
        EXPECT_TRUE(Ink(page, o.x() + 2530, o.y() + 420)) << "the top right corner at x 460";
        EXPECT_FALSE(Ink(page, o.x() + 540, o.y() + 420)) << "nothing left of the corner";
        EXPECT_FALSE(Ink(page, o.x() + 550, o.y() + 410)) << "nothing above it";
        EXPECT_FALSE(Ink(page, o.x() + 2545, o.y() + 420)) << "nothing right of x 460";
    }
}

TEST_F(PrintTest, PrintedPageShowsTheIntroductionBeforeAnyCoefficients) {
    ASSERT_TRUE(Start());
    const std::string pdf = PrintToPdf(600);
    seams::QueuePrintDialogAnswer(IDOK);
    ASSERT_TRUE(Frame().RouteCommand(ID_FILE_PRINT));
    const std::string text = RunTool("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("Kestrin.exe"), std::string::npos) << text;
    EXPECT_NE(text.find("IIRフィルタの係数を読み込んで描画します。"), std::string::npos) << text;
    EXPECT_EQ(View().PrintedPageCount(), 1);
}

TEST_F(PrintTest, DirectPrintSkipsTheDialogAndCancelPrintsNothing) {
    ASSERT_TRUE(Start());
    const std::string direct = PrintToPdf(150, "direct.pdf");
    ASSERT_TRUE(Frame().RouteCommand(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(seams::PrintDialogsShown(), 0);
    EXPECT_TRUE(std::filesystem::exists(direct));
    EXPECT_EQ(View().PrintedPageCount(), 1);

    const std::string cancelled = PrintToPdf(150, "cancelled.pdf");
    seams::QueuePrintDialogAnswer(IDCANCEL);
    ASSERT_TRUE(Frame().RouteCommand(ID_FILE_PRINT));
    EXPECT_EQ(seams::PrintDialogsShown(), 1);
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_EQ(View().PrintedPageCount(), 1);
    EXPECT_TRUE(seams::MessageBoxesShown().empty());
}

TEST_F(PrintTest, PrinterThatCannotStartTheJobIsReported) {
    ASSERT_TRUE(Start());
    PrintToPdf(150, "no-folder/page.pdf");
    seams::QueuePrintDialogAnswer(IDOK);
    seams::QueueMessageBoxAnswer(IDOK);
    ASSERT_TRUE(Frame().RouteCommand(ID_FILE_PRINT));
    ASSERT_EQ(seams::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(seams::MessageBoxesShown()[0].text, kPrintFailedMessage);
    EXPECT_EQ(seams::MessageBoxesShown()[0].caption, "Kestrin");
    EXPECT_EQ(View().PrintedPageCount(), 0);
}

// The preview shows the page of the file it would print: at 600 dpi, whatever was set.
TEST_F(PrintTest, PreviewDrawsThePageWithoutPrinting) {
    ASSERT_TRUE(Start());
    LoadCoefficients();
    for (int dpi : {150, 1200}) {
        SCOPED_TRACE(dpi);
        seams::Reset();
        const std::string pdf = PrintToPdf(dpi, "preview" + std::to_string(dpi) + ".pdf");
        const int pagesBefore = View().PrintedPageCount();
        seams::QueuePrintPreviewAnswer(IDCANCEL);
        // 印刷(&P), its second item.
        QAction* item = Window()->menuBar()->actions()[3]->menu()->actions()[1];
        ASSERT_EQ(item->data().toInt(), ID_FILE_PRINT_PREVIEW);
        item->trigger();
        EXPECT_EQ(seams::PrintPreviewsShown(), 1);
        EXPECT_EQ(seams::PrintDialogsShown(), 0);
        EXPECT_GE(View().PrintedPageCount(), pagesBefore + 1);
        EXPECT_EQ(App().Printer().resolution(), 600);
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
}

// The page step around the picture, on the recorder and on a real painter: the print
// mapping, the print font, the view's picture, and afterwards the font held before.
TEST_F(PrintTest, PageStepPutsTheFontBack) {
    ASSERT_TRUE(Start());
    LoadCoefficients();
    CPrintInfo info;

    CRecordingSurface recorder;
    View().OnPrint(recorder, info);
    EXPECT_EQ(recorder.SelectedFont(), CRecordingSurface::kStockFont);
    EXPECT_EQ(recorder.LiveFonts(), 0u);
    EXPECT_EQ(recorder.LivePens(), 0u);
    const std::vector<SurfaceCall>& c = recorder.Calls();
    ASSERT_GT(c.size(), 12u);
    EXPECT_EQ(c[0].op, SurfaceOp::SetMapMode);
    EXPECT_EQ(c[0].x, MM_ANISOTROPIC);
    ASSERT_EQ(c[7].op, SurfaceOp::CreateFont);
    EXPECT_EQ(c[7].font.lfHeight, 12);
    EXPECT_EQ(c[7].font.lfWidth, 6);
    EXPECT_EQ(c[9].op, SurfaceOp::TextOut) << "then the response chart";
    EXPECT_EQ(c[9].text, "Phase [rad]");

    QImage image(4000, 4000, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CPainterSurface surface(painter);
    const FontHandle before = surface.GetCurrentFont();
    const LogFont description = surface.GetFontDescription(before);
    View().OnPrint(surface, info);
    EXPECT_EQ(surface.GetCurrentFont(), before);
    const LogFont after = surface.GetFontDescription(surface.GetCurrentFont());
    EXPECT_EQ(after.lfHeight, description.lfHeight);
    EXPECT_TRUE(Ink(image, 550, 420));
}

} // namespace
} // namespace kestrin::test
