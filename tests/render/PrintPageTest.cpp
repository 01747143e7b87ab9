/*
 * Checks the exact sequence of calls DrawPrintPage makes on a recording surface. It sets the
 * mapping, derives a font from the selected one, runs the picture callback with it, then selects
 * the old font again and deletes its own. The callback notes how many calls came before it, and
 * the recording is then compared call by call.
 */
#include "PrintPage.h"
#include "RecordingSurface.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrin {
namespace {

TEST(PrintPage, MappingAndFontAroundThePicture) {
    LogFont stock;
    stock.lfHeight = 16;
    stock.lfWidth = 8;
    stock.lfWeight = 700;
    stock.lfItalic = 1;
    stock.lfCharSet = 128;
    stock.lfPitchAndFamily = 0x31;
    std::strcpy(stock.lfFaceName, "IPAGothic");
    CRecordingSurface dc(stock);

    int drawn = 0;
    std::size_t drawnAt = 0;
    DrawPrintPage(dc, [&](CDrawingSurface& page) {
        EXPECT_EQ(&page, &dc);
        ++drawn;
        // Nine calls come first: five for the mapping, two to read the font, then create and
        // select.
        drawnAt = dc.Calls().size();
        page.TextOut(50, 50, "picture");
    });
    ASSERT_EQ(drawn, 1);

    const std::vector<SurfaceCall>& c = dc.Calls();
    ASSERT_EQ(c.size(), 12u) << dc.Dump();
    EXPECT_EQ(drawnAt, 9u) << "the picture is drawn after the font is selected";
    const auto expectCall = [&](std::size_t i, SurfaceOp op, int x, int y) {
        SCOPED_TRACE(c[i].ToString());
        EXPECT_EQ(c[i].op, op);
        EXPECT_EQ(c[i].x, x);
        EXPECT_EQ(c[i].y, y);
    };
    // The mode leads because GDI ignores extents in its fixed modes. A window of 100 by 50 on a
    // viewport of 550 by 350 makes a unit 5.5 wide and 7 high.
    expectCall(0, SurfaceOp::SetMapMode, MM_ANISOTROPIC, 0);
    expectCall(1, SurfaceOp::SetWindowOrg, 0, 0);
    expectCall(2, SurfaceOp::SetWindowExt, 100, 50);
    expectCall(3, SurfaceOp::SetViewportOrg, 0, 0);
    expectCall(4, SurfaceOp::SetViewportExt, 550, 350);
    EXPECT_EQ(c[5].op, SurfaceOp::GetCurrentFont);
    EXPECT_EQ(c[6].op, SurfaceOp::GetFontDescription);
    EXPECT_EQ(c[6].handle, c[5].result);

    ASSERT_EQ(c[7].op, SurfaceOp::CreateFont);
    LogFont want = stock;
    want.lfHeight = 12;
    want.lfWidth = 6;
    // Compares the bytes of the whole structure, so fields this test does not set count as well.
    EXPECT_EQ(std::memcmp(&c[7].font, &want, sizeof want), 0)
        << "every field but height and width is taken over";

    ASSERT_EQ(c[8].op, SurfaceOp::SelectFont);
    EXPECT_EQ(c[8].handle, c[7].result);
    EXPECT_EQ(c[8].result, CRecordingSurface::kStockFont);
    expectCall(9, SurfaceOp::TextOut, 50, 50);
    ASSERT_EQ(c[10].op, SurfaceOp::SelectFont);
    EXPECT_EQ(c[10].handle, CRecordingSurface::kStockFont);
    // Deletion has to follow the reselection, as GDI does not delete a font that is still
    // selected.
    ASSERT_EQ(c[11].op, SurfaceOp::DeleteFont);
    EXPECT_EQ(c[11].handle, c[7].result);

    // After the page the surface holds the font it held before, and nothing is left over.
    EXPECT_EQ(dc.SelectedFont(), CRecordingSurface::kStockFont);
    EXPECT_EQ(dc.LiveFonts(), 0u);
}

} // namespace
} // namespace kestrin
