/*
 * Drives a drawing surface that offers GDI-style calls on top of a QPainter, and judges it by the
 * pixels, font metrics and handles that come out. Most drawing tests pass a callback to a helper
 * that paints on a white image and hands it back for colour and ink checks; the font tests ask the
 * surface for a QFont and measure it. Handles follow one pattern: create, select while keeping the
 * previous handle, select that one again, then delete. Expected text sizes hold for the IPAGothic
 * face, so that font must be installed.
 */
#include "PainterSurface.h"
#include "CoefficientTable.h"
#include "ImageInk.h"
#include "PrintPage.h"
#include "ViewPicture.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <string>

namespace kestrin {
namespace {

using test::InkBox;
using test::IsColour;

// A white image and a surface over it; draw, then read the pixels.
QImage Draw(QSize size, const std::function<void(CPainterSurface&)>& draw) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    {
        // The inner block ends the surface while the painter is still active, because the surface
        // puts the painter's pen and transform back when it is destroyed. Only then is the painter
        // ended, so the image is finished before it is returned.
        CPainterSurface surface(painter);
        draw(surface);
    }
    painter.end();
    return image;
}

// Everything except height and width stays as in the default font, so the cases below differ only
// in size and keep the same face.
LogFont Description(int height, int width) {
    LogFont f = CPainterSurface::DefaultFont();
    f.lfHeight = height;
    f.lfWidth = width;
    return f;
}

TEST(PainterSurface, TheDefaultViewFontHasA16UnitCellAndAJapaneseFace) {
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    const CPainterSurface surface(painter);
    const QFont font = surface.FontFor(CPainterSurface::DefaultFont());
    // A cell of 16 whole units (ascent 13 + descent 3), 16.1 before rounding.
    EXPECT_EQ(QFontMetrics(font, &image).height(), 16);
    EXPECT_NEAR(QFontMetricsF(font, &image).height(), 16.0, 0.5);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("IPAGothic"))
        << "the Japanese font (Debian's fonts-ipafont-gothic) is not installed";

    // Every text the view and the charts draw has its glyphs in that face.
    std::string all = std::string(kCoefficientNote) + kReadWaveHint;
    for (const char* line : kIntroLines) {
        all += line;
    }
    const QFontMetricsF metrics(font, &image);
    // Goes by whole code points, so a character stored as a surrogate pair is looked up once and
    // not as two halves.
    for (const char32_t c : QString::fromUtf8(all.c_str()).toUcs4()) {
        EXPECT_TRUE(metrics.inFontUcs4(c)) << "no glyph for U+" << std::hex << int(c);
    }
}

TEST(PainterSurface, FontsByDescription) {
    struct Case {
        const char* name;
        int height;
        int width;
        // For a positive height the em is height / 1.0757, rounded: 16 gives 14.87, so 15, and 30
        // gives 27.89, so 28. A negative height is the em itself, and the cell follows from it.
        int cell;      // expected ascent + descent in whole units
        int em;        // expected em size
        // With width 0 this is half the em, 7.5 for an em of 15. Any other width sets the advance
        // by its absolute value, so the wide font stretches 15 to 24 and the narrow one squeezes
        // 14 to 5.
        double xWidth; // expected advance of 'x'
    };
    // The IPA Gothic cell is 1.0757 em; its half-width letters are half an em wide.
    const Case cases[] = {
        {"positive height is the cell", 16, 0, 16, 15, 7.5},
        {"the print font", 12, 6, 12, 11, 6.0},
        {"negative height is the em", -20, 0, 22, 20, 10.0}, // 17.6 + 3.9 rounded
        {"height 0 is the default size", 0, 0, 16, 15, 7.5},
        {"a wide font", 32, 24, 32, 30, 24.0},
        {"a narrow font", 30, 5, 30, 28, 5.0},
        {"a negative width is a width", 30, -5, 30, 28, 5.0},
    };
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    const CPainterSurface surface(painter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Measuring against the image ties the metrics to the device that is drawn on.
        const QFont font = surface.FontFor(Description(c.height, c.width));
        EXPECT_EQ(font.pixelSize(), c.em);
        EXPECT_EQ(QFontMetrics(font, &image).height(), c.cell);
        EXPECT_NEAR(QFontMetricsF(font, &image).horizontalAdvance(QLatin1Char('x')), c.xWidth, 0.1);
    }
}

TEST(PainterSurface, TheDescriptionOfAFontIsTheOneItWasMadeFrom) {
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    CPainterSurface surface(painter);
    const LogFont stock = surface.GetFontDescription(surface.GetCurrentFont());
    const LogFont def = CPainterSurface::DefaultFont();
    // The comparison covers the whole structure, so fields that no test sets must come back
    // unchanged too.
    EXPECT_EQ(std::memcmp(&stock, &def, sizeof stock), 0);

    LogFont bold = Description(20, 0);
    bold.lfWeight = 700;
    bold.lfItalic = 1;
    const FontHandle h = surface.CreateFont(bold);
    const LogFont back = surface.GetFontDescription(h);
    EXPECT_EQ(std::memcmp(&back, &bold, sizeof back), 0);
    const QFont font = surface.FontFor(bold);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());

    // SelectFont returns the handle that was selected until then. The second call therefore yields
    // h and also puts the first font back, so h is no longer in use when it is deleted.
    const FontHandle before = surface.SelectFont(h);
    EXPECT_EQ(surface.SelectFont(before), h);
    surface.DeleteFont(h);
    EXPECT_EQ(surface.GetCurrentFont(), before);
}

TEST(PainterSurface, TextHasItsCellsTopLeftCornerAtThePoint) {
    const QImage image = Draw(QSize(200, 100), [](CPainterSurface& dc) {
        // A red pen must not colour the text: texts are black.
        dc.SelectPen(dc.CreatePen(PS_SOLID, 1, Rgb(255, 0, 0)));
        dc.TextOut(20, 30, "H");
    });
    // InkBox counts a pixel only if all three channels are below 128. Text in the pen's red would
    // leave the box empty and stop the test at the next assertion.
    const QRect ink = InkBox(image, image.rect());
    ASSERT_FALSE(ink.isEmpty());
    // The cell is rows 30..45; a capital sits on the baseline 13 units down, 11 high.
    EXPECT_GE(ink.top(), 30);
    EXPECT_LE(ink.top(), 33);
    EXPECT_GE(ink.bottom(), 41);
    EXPECT_LE(ink.bottom(), 44);
    EXPECT_GE(ink.left(), 20);
    EXPECT_LE(ink.left(), 22);
    EXPECT_EQ(image.pixelColor(ink.center()).red(), image.pixelColor(ink.center()).green());
}

// One mapping setup with a point before and after it. The device point is (logical - window
// origin) * viewport extent / window extent + viewport origin, where the extents count only in
// MM_ANISOTROPIC.
struct Mapping {
    const char* name;
    std::function<void(CDrawingSurface&)> set;
    QPoint logical;
    QPoint device; // where a one-pixel line starting at the logical point lands
};

TEST(PainterSurface, MappingModes) {
    const Mapping cases[] = {
        {"default: one unit one pixel", [](CDrawingSurface&) {}, {30, 40}, {30, 40}},
        {"window origin shifts the picture",
         [](CDrawingSurface& dc) { dc.SetWindowOrg(10, 20); },
         {30, 40},
         {20, 20}},
        {"viewport origin shifts it back",
         [](CDrawingSurface& dc) {
             dc.SetWindowOrg(10, 20);
             dc.SetViewportOrg(5, 5);
         },
         {30, 40},
         {25, 25}},
        {"extents are ignored in MM_TEXT",
         [](CDrawingSurface& dc) {
             dc.SetWindowExt(1, 1);
             dc.SetViewportExt(3, 3);
         },
         {30, 40},
         {30, 40}},
        {"the print mapping: (100, 60) lands at (550, 420)",
         [](CDrawingSurface& dc) {
             // x is 100 * 550 / 100 = 550 and y is 60 * 350 / 50 = 420.
             dc.SetMapMode(MM_ANISOTROPIC);
             dc.SetWindowExt(100, 50);
             dc.SetViewportExt(550, 350);
         },
         {100, 60},
         {550, 420}},
        {"a zero extent is refused",
         [](CDrawingSurface& dc) {
             dc.SetMapMode(MM_ANISOTROPIC);
             dc.SetWindowExt(1, 1);
             dc.SetViewportExt(2, 2);
             // The whole call is dropped, not just the zero: had the 5 been taken, y would be 60 *
             // 2 / 5 = 24 and not 120.
             dc.SetWindowExt(0, 5);
         },
         {100, 60},
         {200, 120}},
        {"back to MM_TEXT drops the scale",
         [](CDrawingSurface& dc) {
             dc.SetMapMode(MM_ANISOTROPIC);
             dc.SetViewportExt(2, 2);
             dc.SetMapMode(MM_TEXT);
         },
         {100, 60},
         {100, 60}},
    };
    for (const Mapping& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Draw(QSize(800, 600), [&](CPainterSurface& dc) {
            c.set(dc);
            // A width of 0 stays one pixel under any scale, which lets the rows two above and two
            // below be expected white in every case.
            dc.SelectPen(dc.CreatePen(PS_SOLID, 0, Rgb(255, 0, 0))); // one device pixel
            dc.MoveTo(c.logical.x(), c.logical.y());
            dc.LineTo(c.logical.x() + 20, c.logical.y());
        });
        const QPoint d = c.device;
        EXPECT_TRUE(IsColour(image, d.x() + 1, d.y(), Qt::red));
        // White two pixels to the left shows that the line starts at the device point and does not
        // merely cross it.
        EXPECT_TRUE(IsColour(image, d.x() - 2, d.y(), Qt::white));
        EXPECT_TRUE(IsColour(image, d.x() + 1, d.y() - 2, Qt::white));
        EXPECT_TRUE(IsColour(image, d.x() + 1, d.y() + 2, Qt::white));
    }
}

TEST(PainterSurface, ThePrintPageScalesLinesAndTextAndRestoresTheFont) {
    const char* text = "HHHHHHHHHH";
    // The print font at one unit per pixel, for comparison.
    const QImage plain = Draw(QSize(400, 100), [&](CPainterSurface& dc) {
        const LogFont print = Description(kPrintFontHeight, kPrintFontWidth);
        dc.SelectFont(dc.CreateFont(print));
        dc.TextOut(20, 20, text);
    });
    const QRect unit = InkBox(plain, plain.rect());
    ASSERT_FALSE(unit.isEmpty());
    // Nine advances of 6 units lead to the last letter, whose own ink adds about 4, so roughly 58
    // pixels.
    EXPECT_NEAR(unit.width(), 9 * 6 + 4, 3) << "ten characters 6 units apart";

    FontHandle before = 0;
    FontHandle after = 0;
    FontHandle during = 0;
    const QImage image = Draw(QSize(1600, 1000), [&](CPainterSurface& dc) {
        before = dc.GetCurrentFont();
        // The callback draws in page units and sets no mapping or font itself; both come from
        // DrawPrintPage. The handles are noted before, inside and after the call to show that the
        // page font is selected only for its duration.
        DrawPrintPage(dc, [&](CDrawingSurface& page) {
            during = page.GetCurrentFont();
            page.TextOut(20, 20, text);
            page.SelectPen(page.CreatePen(PS_SOLID, 1, Rgb(0, 0, 255)));
            page.MoveTo(100, 60);
            page.LineTo(200, 60);
        });
        after = dc.GetCurrentFont();
    });
    EXPECT_NE(during, before);
    EXPECT_EQ(after, before);

    // The same text, 5.5 times wider and 7 times taller, from (110, 140).
    const QRect ink = InkBox(image, QRect(0, 0, 1600, 400));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left(), unit.left() * 5.5, 6);
    EXPECT_NEAR(ink.top(), unit.top() * 7.0, 7);
    EXPECT_NEAR(ink.width(), unit.width() * 5.5, 8);
    EXPECT_NEAR(ink.height(), unit.height() * 7.0, 8);

    // A width-1 pen is one logical unit thick: 7 device pixels on a horizontal line.
    int thickness = 0;
    // Column 800 is well inside the line, which runs from 100 * 5.5 = 550 to 200 * 5.5 = 1100, so
    // its ends do not affect the count.
    for (int y = 400; y < 440; ++y) {
        thickness += IsColour(image, 800, y, Qt::blue) ? 1 : 0;
    }
    EXPECT_NEAR(thickness, 7, 1);
    EXPECT_TRUE(IsColour(image, 560, 420, Qt::blue));
    EXPECT_TRUE(IsColour(image, 1090, 420, Qt::blue));
    // Twenty pixels past the end leaves room for a pen 5.5 pixels wide to overhang, but not for a
    // line that is too long.
    EXPECT_TRUE(IsColour(image, 1120, 420, Qt::white));
}

TEST(PainterSurface, DottedAndSolidPens) {
    const QImage image = Draw(QSize(200, 60), [](CPainterSurface& dc) {
        const PenHandle dot = dc.CreatePen(PS_DOT, 1, Rgb(0, 255, 0));
        const PenHandle kept = dc.SelectPen(dot);
        dc.MoveTo(10, 10);
        dc.LineTo(110, 10);
        // The earlier pen goes back in before the dotted one is deleted, so the surface never
        // holds a deleted pen as its current one.
        dc.SelectPen(kept);
        dc.DeletePen(dot);
        dc.MoveTo(10, 30); // the stock pen: solid black
        dc.LineTo(110, 30);
    });
    const int green = test::CountOnRow(image, 10, 10, 110, Qt::green);
    const int white = test::CountOnRow(image, 10, 10, 110, Qt::white);
    // Columns 10 to 110 are 101 pixels with both ends counted. Dots and gaps of equal length split
    // them into about 50 and 51, and the gaps leave the white ground visible.
    EXPECT_NEAR(green, 50, 2);
    EXPECT_NEAR(white, 51, 2);
    EXPECT_EQ(test::CountOnRow(image, 30, 10, 110, Qt::black), 101) << "both ends covered";
    EXPECT_EQ(test::CountOnRow(image, 31, 0, 199, Qt::black), 0) << "one pixel thick";
}

TEST(PainterSurface, ThePaintersStateIsRestoredAfterwards) {
    QImage image(50, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    // Pen and offset differ from the painter's defaults, so a surface that merely reset the
    // painter would fail the checks at the end.
    const QPen pen(QColor(1, 2, 3), 4);
    painter.setPen(pen);
    painter.translate(7, 9);
    const QTransform transform = painter.worldTransform();
    {
        CPainterSurface surface(painter);
        surface.SetMapMode(MM_ANISOTROPIC);
        surface.SetViewportExt(3, 3);
        surface.SelectPen(surface.CreatePen(PS_DOT, 1, Rgb(9, 9, 9)));
        surface.SelectFont(surface.CreateFont(Description(40, 0)));
        // Shows that the surface really changed the transform; without this the equality below
        // could hold for a surface that did nothing. The new pen and font are still selected when
        // the block ends, so restoring does not depend on the caller.
        EXPECT_NE(painter.worldTransform(), transform);
    }
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.worldTransform(), transform);
}

TEST(PainterSurface, TheTransformAlreadyInThePainterStaysUnderneath) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.translate(10, 20);
        CPainterSurface surface(painter);
        surface.SelectPen(surface.CreatePen(PS_SOLID, 0, Rgb(255, 0, 0)));
        surface.MoveTo(5, 5);
        surface.LineTo(30, 5);
    }
    // The painter's shift of (10, 20) is added to the logical start (5, 5), so the line begins at
    // (15, 25). Row 5, where it would lie if the surface replaced the transform, must stay white.
    EXPECT_TRUE(IsColour(image, 16, 25, Qt::red));
    EXPECT_TRUE(IsColour(image, 16, 5, Qt::white));
}

} // namespace
} // namespace kestrin
