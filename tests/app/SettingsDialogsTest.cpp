// Dialogs 130 to 133 as built from their templates, and how a double is shown in an edit
// field and read back from it.

#include "DdxRoutines.h"
#include "DialogProbe.h"
#include "DlgDisp.h"
#include "DlgFs.h"
#include "DlgRng.h"
#include "DlgWrErr.h"
#include "ExpectedControl.h"
#include "ModalDialog.h"
#include "Resource.h"
#include "ShellFixture.h"
#include "StandardIds.h"

#include <QApplication>
#include <QTest>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace kestrin::test {
namespace {

// What one dialog must look like once it is built from its template. Positions and sizes are in
// dialog units, and the test converts them to pixels with the dialog's own base units. The
// controls stand in template order, and tabOrder holds indices into that list, not control ids,
// since several labels share the id -1. The factory lets one loop create a fresh dialog of each
// class.
struct ExpectedDialog {
    int id;
    std::function<std::unique_ptr<CModalDialog>()> make;
    const char* caption;
    int cx, cy;
    std::vector<ExpectedControl> controls;
    std::vector<int> tabOrder; // template indices
};

// Styles shared by the rows below. They are compared for equality with the built control's style,
// so a surplus bit fails as much as a missing one.
constexpr std::uint32_t kOk = BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr std::uint32_t kCancel = BS_PUSHBUTTON | WS_TABSTOP;
constexpr std::uint32_t kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr ControlKind kDef = ControlKind::DefPushButton;
constexpr ControlKind kPush = ControlKind::PushButton;
constexpr ControlKind kRadio = ControlKind::AutoRadioButton;
constexpr ControlKind kEditKind = ControlKind::EditText;
constexpr ControlKind kLabel = ControlKind::LText;
constexpr ControlKind kGroup = ControlKind::GroupBox;

const std::vector<ExpectedDialog>& Dialogs() {
    // In dialog 130 the radio buttons count as a single tab stop: only the third, index 4, has
    // WS_TABSTOP, which gives {0, 1, 4}. In dialog 132 Tab follows the template and not the
    // layout: field 1004 at y 45 comes after field 1003 at y 91.
    static const std::vector<ExpectedDialog> dialogs = {
        {130,
         [] { return std::make_unique<CDlgDisp>(); },
         "表示切替",
         187,
         79,
         {
             {kDef, 1, "OK", 119, 19, 50, 14, kOk},
             {kPush, 2, "ｷｬﾝｾﾙ", 118, 44, 50, 14, kCancel},
             {kRadio, 1000, "周波数特性", 28, 13, 63, 14, BS_AUTORADIOBUTTON | WS_GROUP},
             {kRadio, 1001, "係数", 28, 31, 63, 14, BS_AUTORADIOBUTTON},
             {kRadio, 1002, "入出力特性", 28, 49, 63, 14, BS_AUTORADIOBUTTON | WS_TABSTOP},
         },
         {0, 1, 4}},
        {131,
         [] { return std::make_unique<CDlgFs>(); },
         "サンプリング周波数",
         167,
         80,
         {
             {kDef, 1, "OK", 21, 47, 50, 14, kOk},
             {kPush, 2, "ｷｬﾝｾﾙ", 94, 47, 50, 14, kCancel},
             {kLabel, -1, "サンプリング周波数 fs =", 18, 21, 80, 14, SS_LEFT},
             {kEditKind, 1001, "0", 104, 19, 28, 14, kEdit},
             {kLabel, -1, "[Hz]", 139, 22, 17, 14, SS_LEFT},
         },
         {0, 1, 3}},
        {132,
         [] { return std::make_unique<CDlgRng>(); },
         "レンジ",
         183,
         131,
         {
             {kDef, 1, "OK", 119, 31, 50, 14, kOk},
             {kPush, 2, "ｷｬﾝｾﾙ", 118, 80, 50, 14, kCancel},
             {kLabel, -1, "Y軸 max =", 25, 24, 40, 12, SS_LEFT},
             {kEditKind, 1002, "0", 67, 23, 25, 14, kEdit},
             {kGroup, -1, "周波数特性のレンジ", 12, 7, 94, 60, BS_GROUPBOX},
             {kLabel, -1, "Y軸 max =", 25, 92, 40, 12, SS_LEFT},
             {kEditKind, 1003, "0", 67, 91, 25, 14, kEdit},
             {kGroup, -1, "係数のレンジ", 12, 75, 94, 39, BS_GROUPBOX},
             {kLabel, -1, "Y軸 offset =", 25, 46, 40, 12, SS_LEFT},
             {kEditKind, 1004, "0", 67, 45, 25, 14, kEdit},
         },
         {0, 1, 3, 6, 9}},
        {133,
         [] { return std::make_unique<CDlgWrErr>(); },
         "書き込みエラー",
         187,
         56,
         {
             {kDef, 1, "OK", 130, 17, 50, 14, kOk},
             {kLabel, -1,
              "ファイルに書き込み出来ません。他のアプリケーションで使用中の可能性があります。", 13,
              14, 110, 35, SS_LEFT},
         },
         {0}},
    };
    return dialogs;
}

// The checks run inside DoModal, while the dialog is up. The script therefore has to be queued
// first, and it ends the dialog itself by pressing Enter.
TEST_F(ShellTest, SettingsDialogsAreBuiltFromTheirTemplates) {
    ASSERT_TRUE(Start());
    for (const ExpectedDialog& want : Dialogs()) {
        SCOPED_TRACE(want.id);
        const std::unique_ptr<CModalDialog> dlg = want.make();
        EXPECT_EQ(dlg->TemplateId(), want.id);
        // Proves that the script ran. Without it the expectations inside could be skipped
        // unnoticed.
        bool ran = false;
        seams::QueueDialogScript([&](CModalDialog& d) {
            ran = true;
            EXPECT_EQ(seams::Caption(d), want.caption);
            EXPECT_EQ(seams::FontFamily(d), "IPAPGothic") << "ＭＳ Ｐゴシック at 9 points";
            // The base units belong to the dialog's font. A horizontal dialog unit is a quarter of
            // base.cx and a vertical one an eighth of base.cy, hence the 4 and the 8 below.
            const CDialogBaseUnits base = d.BaseUnits();
            EXPECT_EQ(seams::ClientWidth(d), DialogPixels(want.cx, base.cx, 4));
            EXPECT_EQ(seams::ClientHeight(d), DialogPixels(want.cy, base.cy, 8));
            const std::vector<seams::CControlInfo> controls = seams::Controls(d);
            // The loop indexes both lists with the same i, so their lengths must agree first.
            ASSERT_EQ(controls.size(), want.controls.size());
            for (std::size_t i = 0; i < controls.size(); ++i) {
                const ExpectedControl& w = want.controls[i];
                const seams::CControlInfo& got = controls[i];
                SCOPED_TRACE(i);
                EXPECT_EQ(got.kind, w.kind);
                EXPECT_EQ(got.id, w.id);
                EXPECT_EQ(got.text, w.text);
                EXPECT_EQ(got.style, w.style);
                EXPECT_EQ(got.isDefault, w.kind == kDef);
                EXPECT_EQ(got.rect.x, DialogPixels(w.x, base.cx, 4));
                EXPECT_EQ(got.rect.y, DialogPixels(w.y, base.cy, 8));
                // The width is the distance between the two converted edges, not the converted cx.
                // With a base.cx of 7, x 21 and cx 50 put the edges at 36.75 and 124.25, so the
                // whole-pixel width depends on where the control stands. The height works the same
                // way.
                EXPECT_EQ(got.rect.width,
                          DialogPixels(w.x + w.cx, base.cx, 4) - DialogPixels(w.x, base.cx, 4));
                EXPECT_EQ(got.rect.height,
                          DialogPixels(w.y + w.cy, base.cy, 8) - DialogPixels(w.y, base.cy, 8));
            }
            EXPECT_EQ(seams::TabOrder(d), want.tabOrder);
            EXPECT_EQ(seams::FocusedControl(d), 0) << "OK, the first control with a tab stop";
            seams::PressEnter(d);
            EXPECT_FALSE(d.IsRunning()) << "Enter presses the default button";
        });
        EXPECT_EQ(dlg->DoModal(), IDOK);
        EXPECT_TRUE(ran);
    }
}

// m_nDisp carries the choice in and out as a position within the group. The first run uses clicks,
// the second the keyboard, both on the same dialog object.
TEST_F(ShellTest, DisplayDialogsRadioButtonsFormOneGroup) {
    ASSERT_TRUE(Start());
    CDlgDisp dlg;
    // Position 1 is the second button, IDC_RADIO_COEFF. The click on IDC_RADIO_WAVE below comes
    // back as 2.
    dlg.m_nDisp = 1;
    seams::QueueDialogScript([](CModalDialog& d) {
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_RADIO_RESP));
        EXPECT_TRUE(d.IsDlgButtonChecked(IDC_RADIO_COEFF));
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_RADIO_WAVE));
        seams::ClickButton(d, IDC_RADIO_WAVE);
        EXPECT_FALSE(d.IsDlgButtonChecked(IDC_RADIO_COEFF)) << "one checked button at a time";
        EXPECT_TRUE(d.IsRunning()) << "a radio button does not end the dialog";
        seams::ClickButton(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nDisp, 2);

    // From the keyboard: Tab reaches the group at its tab stop, the arrow keys move within
    // it to the buttons without one, taking the check along.
    seams::QueueDialogScript([](CModalDialog& d) {
        // The key events go to the application's focus widget, so the dialog window has to be
        // active before the first one.
        QWidget* window = QApplication::activeModalWidget();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "keys go to the active window";
        // Sends one key and returns the button checked afterwards. The focus widget is looked up
        // for each key because Tab and the arrows move it.
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            return d.GetCheckedRadioButton(IDC_RADIO_RESP, IDC_RADIO_WAVE);
        };
        // Focus starts on OK, index 0, with the third button checked. Tab moves the focus to
        // Cancel and then to the group without touching the check; the arrows move both.
        EXPECT_EQ(press(Qt::Key_Tab), IDC_RADIO_WAVE);
        EXPECT_EQ(seams::FocusedControl(d), 1) << "Cancel";
        EXPECT_EQ(press(Qt::Key_Tab), IDC_RADIO_WAVE);
        EXPECT_EQ(seams::FocusedControl(d), 4) << "the group's tab stop";
        EXPECT_EQ(press(Qt::Key_Up), IDC_RADIO_COEFF);
        EXPECT_EQ(seams::FocusedControl(d), 3);
        EXPECT_EQ(press(Qt::Key_Up), IDC_RADIO_RESP);
        EXPECT_EQ(press(Qt::Key_Down), IDC_RADIO_COEFF);
        // The focused button, index 3, has no tab stop of its own, yet Tab still leaves the group
        // as a whole.
        EXPECT_EQ(press(Qt::Key_Tab), IDC_RADIO_COEFF);
        EXPECT_EQ(seams::FocusedControl(d), 0) << "Tab leaves the group for OK";
        seams::PressEnter(d);
    });
    // Setting this after queueing is in time, because the script does not run before DoModal. The
    // keys then move the choice from 2 to 1.
    dlg.m_nDisp = 2;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nDisp, 1);
    // A dialog that was never run holds its constructor's values. -1 is not a position in the
    // group, so it differs from every real choice.
    EXPECT_EQ(CDlgDisp().m_nDisp, -1);
    EXPECT_EQ(CDlgFs().m_dFs, 0.0);
    const CDlgRng rng;
    EXPECT_EQ(rng.m_dCoeffMax, 0.0);
    EXPECT_EQ(rng.m_dGainMax, 0.0);
    EXPECT_EQ(rng.m_dGainOffset, 0.0);
}

// Switches the process to a comma-decimal locale for the life of the object.
class CCommaLocale {
public:
    // Calling setlocale with a null pointer only asks for the current name. The name is copied
    // into a string because a later setlocale call may overwrite the buffer it returns.
    CCommaLocale() : m_previous(std::setlocale(LC_ALL, nullptr)) {
        // setlocale returns null and changes nothing when the locale is not installed. Callers
        // have to check Active().
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // Restores every category, including an LC_NUMERIC that a test changed on its own in the
    // meantime.
    ~CCommaLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

TEST(DialogDouble, ShownWithFifteenSignificantDigitsInAnyLocale) {
    const double inf = std::numeric_limits<double>::infinity();
    // The cases sit on the edges of the format. 0.1 + 0.2 differs from 0.3 only beyond the 15th
    // digit, so it shows as "0.3". 123456789012345 has 15 digits and stays plain, while
    // 1234567890123456 has 16, is rounded to ...346 and switches to an exponent.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {22050.0, "22050"},
        {0.0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {44100.5, "44100.5"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.1 + 0.2, "0.3"},
        {1e-20, "1e-20"},
        {1e21, "1e+21"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346e+15"},
        {-2.5e-5, "-2.5e-05"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    const CCommaLocale comma;
    // Under a locale with a decimal point the loop could pass without showing that the locale is
    // ignored.
    ASSERT_TRUE(comma.Active()) << "the bootstrap generates de_DE.UTF-8";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatDialogDouble(c.value), c.text);
    }
    // The C library's "%.15g" in the "C" locale is the reference.
    std::setlocale(LC_NUMERIC, "C");
    // snprintf follows LC_NUMERIC and would write a comma under the German locale. The guard
    // object puts the old locale back at the end.
    for (const auto& c : cases) {
        char oracle[64];
        std::snprintf(oracle, sizeof oracle, "%.15g", c.value);
        EXPECT_EQ(FormatDialogDouble(c.value), oracle);
    }
}

TEST(DialogDouble, ReadBackFromWhatWasTyped) {
    const double inf = std::numeric_limits<double>::infinity();
    // Blanks and tabs around the number are accepted, as are a leading plus and a missing digit on
    // one side of the point. A number too small for a double, 1e-400, reads as 0, whereas one too
    // large is refused further down. Infinity has to be typed as a word.
    const struct {
        const char* text;
        double value;
    } numbers[] = {
        {"22050", 22050.0}, {" 8000 ", 8000.0},  {"\t1.5\t", 1.5},
        {"+2", 2.0},        {"-2.5e3", -2500.0}, {".5", 0.5},
        {"5.", 5.0},        {"1E2", 100.0},      {"-0", -0.0},
        {"1e-400", 0.0},    {"inf", inf},        {"-Infinity", -inf},
        {"0.1", 0.1},       {"1e308", 1e308},    {"4.9e-324", 4.9e-324},
    };
    const CCommaLocale comma;
    ASSERT_TRUE(comma.Active());
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.text);
        const std::optional<double> v = ParseDialogDouble(c.text);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.value);
        // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
        EXPECT_EQ(std::signbit(*v), std::signbit(c.value));
    }
    // NaN equals nothing, itself included, so it cannot stand in the table above. A failed parse
    // yields 0.0 here and fails the check.
    EXPECT_TRUE(std::isnan(ParseDialogDouble("nan").value_or(0.0)));
    // The whole text has to be one decimal number. "12Hz" and "1 2" fail for what follows the
    // digits, "1e" for its missing exponent, "0x10" for being hexadecimal, and "1,5" even though
    // the active locale uses the comma.
    for (const char* text : {"", " ", "abc", "12Hz", "1,5", "0x10", "1e999", "-1e999", "--3", "+-3",
                             "-+3", "1 2", "e5", "-", "+", ".", "1e", "２"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseDialogDouble(text).has_value());
    }
    // Whatever is shown reads back to a value that shows the same.
    for (double v : {22050.0, 0.1, 1.0 / 3.0, -1e-300, 6.02214076e23}) {
        const std::optional<double> back = ParseDialogDouble(FormatDialogDouble(v));
        ASSERT_TRUE(back.has_value());
        // The texts are compared, not the doubles: 1/3 is shown as 0.333333333333333, which reads
        // back as a slightly different value but shows the same again.
        EXPECT_EQ(FormatDialogDouble(*back), FormatDialogDouble(v));
    }
}

} // namespace
} // namespace kestrin::test
