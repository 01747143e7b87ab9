// The platform's file dialog for real (no scripted answer): a wildcard name as a display
// filter, no file-type list, any name taken, the overwrite prompt, and Qt's own texts in
// Japanese.

#include "FileChooser.h"
#include "ShellFixture.h"
#include "StandardIds.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace kestrin::test {
namespace {

// Real dialogs for the life of the object: unscripted dialogs are shown, not cancelled.
class CRealDialogs {
public:
    // Drives Qt's own file dialogs by keyboard and reads back what CFileChooser reports. DoModal
    // does not return until the dialog closes, so a test first arms WhenModal, whose timer fires
    // inside the dialog's event loop and hands the visible widget to a callback. The callback
    // types into the name field, reads the list and finally accepts; only then does the test go on
    // to check the path. Strict mode has to be off all that time, which a CRealDialogs object
    // declared at the top of the test ensures. The last test opens nothing and only looks up
    // translations.
    CRealDialogs() { seams::SetStrict(false); }
    // Runs on an early ASSERT return too. It sets strict mode on rather than restoring an earlier
    // value, so of two overlapping objects the first to go ends the effect for both.
    ~CRealDialogs() { seams::SetStrict(true); }
    // A copy's destructor would turn strict mode back on while the original is still in use.
    CRealDialogs(const CRealDialogs&) = delete;
    CRealDialogs& operator=(const CRealDialogs&) = delete;
};

// Runs `act` once the modal widget of type T is up (inside its event loop).
template <class T> void WhenModal(std::function<void(T&)> act) {
    // Captures act by value, because WhenModal has returned by the time the timer fires. Whatever
    // act itself refers to must live until the dialog has closed.
    QTimer::singleShot(0, [act] {
        T* widget = nullptr;
        const bool up = QTest::qWaitFor([&] {
            // Gives null for a modal widget of another type, so waiting for a message box goes on
            // while the file dialog beneath is still the active one.
            widget = qobject_cast<T*>(QApplication::activeModalWidget());
            return widget != nullptr && widget->isVisible();
        });
        ASSERT_TRUE(up) << "the dialog did not come";
        act(*widget);
    });
}

// The names the dialog's list shows, once the folder has been read.
QStringList ListedNames(QFileDialog& dlg, int expected) {
    // The object name is the one Qt gives this child of its widget-based dialog.
    auto* list = dlg.findChild<QListView*>(QStringLiteral("listView"));
    EXPECT_NE(list, nullptr);
    QStringList names;
    // The model reads the folder in the background, so the rows are polled until the count fits. A
    // timeout is not reported here: the last names read are returned and the caller's comparison
    // fails with them.
    static_cast<void>(QTest::qWaitFor([&] {
        names.clear();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            names << list->model()->index(row, 0, root).data().toString();
        }
        return names.size() == expected;
    }));
    // Ignoring case puts a.wav before B.WAV; a plain sort would put the capital first.
    names.sort(Qt::CaseInsensitive);
    return names;
}

QLineEdit* NameField(QFileDialog& dlg) {
    auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(edit, nullptr);
    return edit;
}

void Type(QLineEdit* edit, const QString& text) {
    // With everything selected, the first key typed replaces the old name instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

TEST_F(ShellTest, WildcardNameIsADisplayFilterAndAnyNameIsTaken) {
    ASSERT_TRUE(Start());
    const CRealDialogs real;
    m_dir.Write("a.wav", "x");
    // The capitals show that *.wav matches whatever the case.
    m_dir.Write("B.WAV", "x");
    m_dir.Write("notes.txt", "x");
    const QString folder = QString::fromStdString(m_dir.Path().string());
    bool checked = false;
    WhenModal<QFileDialog>([&](QFileDialog& dlg) {
        // translate() returns the source text when no translation is loaded, so this line alone
        // would also pass in English; the next one rules that out.
        EXPECT_EQ(dlg.windowTitle(), QCoreApplication::translate("QFileDialog", "Open"));
        EXPECT_NE(dlg.windowTitle(), QStringLiteral("Open")) << "Qt's texts in Japanese";
        EXPECT_EQ(NameField(dlg)->text(), QStringLiteral("*.wav"));
        EXPECT_EQ(ListedNames(dlg, 2), (QStringList{"a.wav", "B.WAV"}));
        auto* types = dlg.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        EXPECT_FALSE(types->isVisible()) << "no file-type list";

        // OK on another wildcard filters again and keeps the dialog open.
        Type(NameField(dlg), QStringLiteral("*.txt"));
        QTest::keyClick(NameField(dlg), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(NameField(dlg)->text(), QStringLiteral("*.txt"));
        EXPECT_EQ(ListedNames(dlg, 1), QStringList{"notes.txt"});

        // A name the filter does not show, and that does not even exist, is taken.
        Type(NameField(dlg), QStringLiteral("other.dat"));
        // Set just before the key that closes the dialog, so it stays false if an ASSERT leaves
        // the callback early.
        checked = true;
        QTest::keyClick(NameField(dlg), Qt::Key_Return);
    });
    CFileChooser chooser(true, {}, (m_dir.Path() / "*.wav").string(),
                         OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(chooser.DoModal(), IDOK);
    EXPECT_TRUE(checked);
    EXPECT_EQ(chooser.GetPathName(), (m_dir.Path() / "other.dat").string());
    EXPECT_EQ(chooser.GetFileName(), "other.dat");
}

TEST_F(ShellTest, SaveDialogAsksBeforeReplacingAFile) {
    ASSERT_TRUE(Start());
    const CRealDialogs real;
    const std::string existing = m_dir.Write("test1.wav", "x");
    int prompts = 0;
    const std::function<void(QMessageBox&, QMessageBox::StandardButton)> answer =
        [&](QMessageBox& box, QMessageBox::StandardButton button) {
            ++prompts;
            EXPECT_TRUE(box.text().contains(QStringLiteral("test1.wav")))
                << box.text().toStdString();
            // Only the wording is compared; the button itself is found by its role, which does not
            // depend on the language.
            EXPECT_NE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"))
                << "Qt's texts in Japanese";
            box.button(button)->click();
        };
    WhenModal<QFileDialog>([&](QFileDialog& dlg) {
        EXPECT_EQ(NameField(dlg)->text(), QStringLiteral("test1.wav"));
        // Armed before the key press, since keyClick returns only after the prompt it raises has
        // been answered.
        WhenModal<QMessageBox>([&](QMessageBox& box) { answer(box, QMessageBox::No); });
        QTest::keyClick(NameField(dlg), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible()) << "No keeps the file dialog open";
        // Each WhenModal serves one dialog, so the second prompt needs its own.
        WhenModal<QMessageBox>([&](QMessageBox& box) { answer(box, QMessageBox::Yes); });
        QTest::keyClick(NameField(dlg), Qt::Key_Return);
    });
    CFileChooser chooser(false, {}, m_dir.Path().string() + "/test1.wav",
                         OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(chooser.DoModal(), IDOK);
    // One prompt for No and one for Yes: refusing once must not silence the next question.
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(chooser.GetPathName(), existing);
}

// A plain TEST without Start(), so the translations must already be installed for the whole
// process, not by the shell.
TEST(PlatformTranslation, QtsOwnDialogsSpeakJapanese) {
    const struct {
        const char* context;
        const char* source;
    } texts[] = {
        {"QFileDialog", "Save As"},
        {"QPrintDialog", "Print"},
        {"QPrintPreviewDialog", "Print Preview"},
        {"QPageSetupWidget", "Paper"},
        {"QPlatformTheme", "Cancel"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.source);
        const QString translated = QCoreApplication::translate(t.context, t.source);
        EXPECT_NE(translated, QString::fromLatin1(t.source));
        // Hiragana, katakana and the common kanji all lie above U+3000. One such character is
        // enough, as a Japanese text may also contain Latin letters or an access key.
        EXPECT_TRUE(std::any_of(translated.begin(), translated.end(), [](QChar c) {
            return c.unicode() >= 0x3000;
        })) << translated.toStdString();
    }
}

} // namespace
} // namespace kestrin::test
