// Dialogs from templates: dialog-unit conversion, the About box as built from template 100,
// and how a modal dialog ends.

#include "AboutDlg.h"
#include "DialogProbe.h"
#include "DialogUnits.h"
#include "DlgDisp.h"
#include "DlgFs.h"
#include "DlgRng.h"
#include "DlgWrErr.h"
#include "ExpectedControl.h"
#include "ShellFixture.h"
#include "StandardIds.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <memory>

namespace kestrin::test {
namespace {

// Checks that dialogs built from templates get the right pixel sizes, contents, position and
// result. The conversion from dialog units is tested first on bare numbers; the About box test
// then recomputes its expected pixels with DialogPixels, so it does not lean on the conversion
// under test. Tests that open a dialog queue a script beforehand, since the script acts on the
// dialog while it is running and also closes it. Where the script holds the checks, a flag set
// inside it proves that they were reached.
TEST(DialogUnits, ConvertWithQuarterWidthAndEighthHeight) {
    struct Case {
        int units, base, div, pixels;
    };
    const Case cases[] = {
        {235, 6, 4, 353}, // 352.5 rounds up
        {55, 12, 8, 83},  // 82.5 rounds up
        {178, 6, 4, 267}, {7, 12, 8, 11}, {50, 7, 4, 88}, {14, 13, 8, 23}, {0, 6, 4, 0},
        {1, 6, 4, 2},     {1, 5, 4, 1},   {3, 5, 4, 4},   {-3, 6, 4, -5},  {-1, 6, 4, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units << " * " << c.base << " / " << c.div);
        EXPECT_EQ(MulDivRound(c.units, c.base, c.div), c.pixels);
        // The two roundings part ways below zero: -3 * 6 / 4 = -4.5 must give -5 (halves away from
        // zero), while DialogPixels takes floor(-4.0) = -4. Negative cases are therefore held
        // against the table alone.
        if (c.units >= 0) {
            EXPECT_EQ(DialogPixels(c.units, c.base, c.div), c.pixels);
        }
    }
    const CDialogBaseUnits base{6, 12};
    EXPECT_EQ(DialogUnitsToPixelsX(40, base), 60);
    EXPECT_EQ(DialogUnitsToPixelsY(25, base), 38); // 37.5
    // Corners are converted, so touching controls still touch.
    EXPECT_EQ(DialogRectToPixels(11, 17, 20, 20, base), (CPixelRect{17, 26, 30, 30}));
    EXPECT_EQ(AverageCharWidthFromAlphabet(312), 6); // 312 / 26 = 12, (12 + 1) / 2
    // 338 / 26 = 13, and (13 + 1) / 2 = 7.
    EXPECT_EQ(AverageCharWidthFromAlphabet(338), 7);
    EXPECT_EQ(MapDialogFace("ＭＳ Ｐゴシック"), "IPAPGothic");
    // A face that has no substitute comes back unchanged.
    EXPECT_EQ(MapDialogFace("Sans"), "Sans");
}

TEST_F(ShellTest, AboutBoxIsBuiltFromItsTemplateAndOkClosesIt) {
    ASSERT_TRUE(Start());
    // In template order, because the loop below pairs controls by index. Positions and sizes are
    // dialog units and become pixels only once the running dialog's base units are known.
    const ExpectedControl expected[] = {
        {ControlKind::Icon, -1, "", 11, 17, 20, 20, SS_ICON},
        {ControlKind::LText, -1, "Kestrin Version 1.0", 40, 10, 119, 8,
         SS_LEFT | SS_NOPREFIX | WS_GROUP},
        {ControlKind::LText, -1, "Copyright (C) the Kestrin developers", 40, 25, 119, 8,
         SS_LEFT | WS_GROUP},
        {ControlKind::DefPushButton, IDOK, "OK", 178, 7, 50, 14,
         BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    };
    bool ran = false;
    seams::QueueDialogScript([&](CModalDialog& dlg) {
        ran = true;
        EXPECT_EQ(dlg.TemplateId(), 100);
        EXPECT_EQ(seams::Caption(dlg), "Kestrinのﾊﾞｰｼﾞｮﾝ情報");
        EXPECT_EQ(seams::FontFamily(dlg), "IPAPGothic");
        // The base units depend on the font actually loaded, so they are only held to a range, and
        // every pixel value below is worked out from what the dialog reports.
        const CDialogBaseUnits base = dlg.BaseUnits();
        EXPECT_GE(base.cy, 12); // 9 pt at 96 dpi is a 12-pixel em
        EXPECT_LE(base.cy, 16);
        EXPECT_GE(base.cx, 4);
        EXPECT_LE(base.cx, 9);
        EXPECT_EQ(seams::ClientWidth(dlg), DialogPixels(235, base.cx, 4));
        EXPECT_EQ(seams::ClientHeight(dlg), DialogPixels(55, base.cy, 8));
        const std::vector<seams::CControlInfo> controls = seams::Controls(dlg);
        // The loop indexes both lists together and controls[3] is read after it, so a wrong count
        // has to leave the script here.
        ASSERT_EQ(controls.size(), std::size(expected));
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const ExpectedControl& want = expected[i];
            const seams::CControlInfo& got = controls[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.id, want.id);
            EXPECT_EQ(got.style, want.style);
            EXPECT_EQ(got.rect.x, DialogPixels(want.x, base.cx, 4));
            EXPECT_EQ(got.rect.y, DialogPixels(want.y, base.cy, 8));
            // The template's 20 x 20 units do not size an icon; at a base width of 6 they would
            // give 30 pixels, not 32. Its text and height are left unchecked.
            if (want.kind == ControlKind::Icon) {
                EXPECT_TRUE(got.hasImage);
                EXPECT_EQ(got.rect.width, 32) << "an icon control takes its picture's size";
                continue;
            }
            EXPECT_EQ(got.text, want.text);
            // The width is the distance between two converted edges, not the converted width. For
            // OK at a base width of 7, the edges 178 and 228 become 312 and 399, so 87 pixels,
            // while 50 units alone would round up to 88.
            EXPECT_EQ(got.rect.width, DialogPixels(want.x + want.cx, base.cx, 4) -
                                          DialogPixels(want.x, base.cx, 4));
            EXPECT_EQ(got.rect.height, DialogPixels(want.y + want.cy, base.cy, 8) -
                                           DialogPixels(want.y, base.cy, 8));
        }
        EXPECT_TRUE(controls[3].isDefault);
        // The 3 here and on the next line is the position in the control list, not the control's
        // id. OK is the one control with WS_TABSTOP, so it is the whole tab order and holds the
        // focus from the start.
        EXPECT_EQ(seams::TabOrder(dlg), std::vector<int>{3});
        EXPECT_EQ(seams::FocusedControl(dlg), 3);
        seams::ClickButton(dlg, IDOK);
        // The dialog must count as ended as soon as the click is handled, while this script is
        // still on the stack.
        EXPECT_FALSE(dlg.IsRunning());
    });
    // Through the menu: ﾍﾙﾌﾟ(&H), the last popup, then its only item.
    const std::string caption = Frame().GetWindowText();
    // The menu is reached by position, so a popup added to the left of this one shifts the index.
    Window()->menuBar()->actions()[7]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(seams::DialogsShown(), std::vector<int>{100});
    EXPECT_EQ(Frame().GetWindowText(), caption);
    EXPECT_TRUE(Frame().IsWindowVisible());
}

TEST_F(ShellTest, ModalDialogEndsWithTheKeyOrButtonUsed) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* how;
        std::function<void(CModalDialog&)> act;
        int result;
    };
    // The value 7 is neither IDOK nor IDCANCEL, which shows that EndDialog's argument reaches
    // DoModal's caller unchanged.
    const Case cases[] = {
        {"OK button", [](CModalDialog& d) { seams::ClickButton(d, IDOK); }, IDOK},
        {"Enter", [](CModalDialog& d) { seams::PressEnter(d); }, IDOK},
        {"Esc", [](CModalDialog& d) { seams::PressEscape(d); }, IDCANCEL},
        {"EndDialog", [](CModalDialog& d) { d.EndDialog(7); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        seams::QueueDialogScript(c.act);
        // A fresh dialog for each pass, so no result or running state carries over from the pass
        // before.
        CAboutDlg dlg;
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_FALSE(dlg.IsRunning());
    }
    EXPECT_EQ(CModalDialog(4242).DoModal(), -1) << "no such template";
}

// Every template dialog: a caption with only a close button (no minimize or maximize), a
// fixed size, and opened over the middle of the main window wherever that stands; where
// the middle would put it partly off the screen's work area, it is pushed just inside.
TEST_F(ShellTest, DialogsOpenCentredOverTheMainWindowWithOnlyACloseButton) {
    ASSERT_TRUE(Start());
    const QRect work = Window()->screen()->availableGeometry();
    // Holds a factory rather than a dialog, because each template is opened once per window place
    // and needs a new object every time.
    struct Dialog {
        int id;
        std::function<std::unique_ptr<CModalDialog>()> make;
    };
    const Dialog dialogs[] = {
        {100, [] { return std::make_unique<CAboutDlg>(); }},
        {130, [] { return std::make_unique<CDlgDisp>(); }},
        {131, [] { return std::make_unique<CDlgFs>(); }},
        {132, [] { return std::make_unique<CDlgRng>(); }},
        {133, [] { return std::make_unique<CDlgWrErr>(); }},
    };
    // Where the main window's top-left corner is put.
    const QPoint places[] = {
        {0, 0}, {170, 45}, {-600, 10}, {work.right() - 300, 30}, {40, work.bottom() - 150}};
    for (const QPoint& place : places) {
        Window()->move(place);
        // Read after the move, and with the window frame included, to match the dialog's
        // frameGeometry() below.
        const QRect owner = Window()->frameGeometry();
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(testing::Message() << "dialog " << d.id << ", main window at " << place.x()
                                            << "," << place.y());
            bool ran = false;
            seams::QueueDialogScript([&](CModalDialog& dlg) {
                ran = true;
                QWidget* w = QApplication::activeModalWidget();
                // Leaves the script before the null pointer could be used.
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->windowTitle().toStdString(), seams::Caption(dlg));
                const Qt::WindowFlags flags = w->windowFlags();
                // The window type is a value spread over several bits, Qt::Dialog sharing one with
                // Qt::Window, so it is masked out and compared whole instead of tested as a flag.
                EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
                EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
                EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
                EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
                EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
                EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
                EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
                EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "a fixed size";

                const QRect r = w->frameGeometry();
                EXPECT_TRUE(work.contains(r)) << "within the work area";
                // Twice the centres, to stay in whole pixels.
                const QPoint want = owner.topLeft() + owner.bottomRight();
                const QPoint got = r.topLeft() + r.bottomRight();
                // Half the dialog's width on either side of the owner's centre, all doubled. With
                // a work area starting at 0, an owner spanning 0 to 800 gives 800; a dialog 401
                // wide gives 800 - 401 = 399, not below 0, so it fits on the left. An owner
                // spanning -600 to 199 gives -401 and does not. QRect's right() is the last pixel
                // inside, hence the + 1.
                const bool fitsX = want.x() - r.width() >= 2 * work.left() &&
                                   want.x() + r.width() <= 2 * (work.right() + 1);
                const bool fitsY = want.y() - r.height() >= 2 * work.top() &&
                                   want.y() + r.height() <= 2 * (work.bottom() + 1);
                if (fitsX) {
                    // Owner and dialog widths of different parity cannot share a centre pixel; the
                    // half pixel left over is 1 in doubled units.
                    EXPECT_LE(std::abs(got.x() - want.x()), 1) << "centred across";
                } else {
                    // Either edge is accepted here; the containment check above already rules out
                    // a dialog hanging over the other one.
                    EXPECT_TRUE(r.left() == work.left() || r.right() == work.right())
                        << "against the work area's nearer edge";
                }
                if (fitsY) {
                    EXPECT_LE(std::abs(got.y() - want.y()), 1) << "centred down";
                } else {
                    EXPECT_TRUE(r.top() == work.top() || r.bottom() == work.bottom())
                        << "against the work area's nearer edge";
                }
                dlg.EndDialog(IDCANCEL);
            });
            // The temporary pointer lives to the end of the full expression, so the dialog
            // outlasts its own DoModal.
            d.make()->DoModal();
            EXPECT_TRUE(ran);
        }
    }
}

} // namespace
} // namespace kestrin::test
