/*
 * Runs a modal dialog for choosing one file and keeps the resulting path. DoModal first puts the
 * question to a test hook, whose answer replaces the whole dialog; otherwise it sets up a Qt file
 * dialog from the constructor's arguments. A QFileDialog subclass adds the wildcard handling: a
 * pattern confirmed in the name field filters the list again instead of ending the dialog. Each
 * run clears the path first, so a cancelled run leaves no earlier choice behind.
 */
#include "FileChooser.h"

#include "AppContext.h"
#include "QtStrings.h"
#include "StandardIds.h"
#include "TestHook.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace kestrin {

using internal::ToQt;

namespace {

bool HasWildcard(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

class CChooserWidget final : public QFileDialog {
public:
    explicit CChooserWidget(QWidget* parent) : QFileDialog(parent) {}

    // Shows only the files the pattern matches, the pattern in the name field.
    void SetDisplayFilter(const QString& pattern) {
        setNameFilter(pattern);
        selectFile(pattern);
    }

    // Without a filter of the program's own there is no file-type list to choose from; a
    // display filter is not one.
    void HideFileTypes() {
        // These are the names Qt gives the widgets inside its own dialog. They can be found only
        // once Qt has built them, and a name that is not found is passed over.
        for (const char* name : {"fileTypeCombo", "fileTypeLabel"}) {
            if (auto* w = findChild<QWidget*>(QLatin1String(name))) {
                w->hide();
            }
        }
    }

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1) {
            const QFileInfo typed(files.first());
            if (HasWildcard(typed.fileName())) {
                setDirectory(typed.absolutePath());
                SetDisplayFilter(typed.fileName());
                return;
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

CFileChooser::CFileChooser(bool bOpenFileDialog, std::string_view defaultExt,
                           std::string_view initialName, std::uint32_t flags,
                           std::string_view filter)
    : m_bOpen(bOpenFileDialog), m_strDefaultExt(defaultExt), m_strInitialName(initialName),
      m_nFlags(flags), m_strFilter(filter) {}

// Empty when no path has been chosen.
std::string CFileChooser::GetFileName() const {
    return QFileInfo(QFile::decodeName(m_strPath.c_str())).fileName().toStdString();
}

int CFileChooser::DoModal() {
    m_strPath.clear();
    if (CTestHook* hook = TestHook()) {
        const auto answer = hook->AnswerFileDialog(
            {m_bOpen, m_strDefaultExt, m_strInitialName, m_nFlags, m_strFilter});
        // The answer has two levels: none at all falls through to the real dialog, an answer
        // without a value is a cancel, and one with a value is the path, stored just as the hook
        // gave it.
        if (answer) {
            if (!answer->has_value()) {
                return IDCANCEL;
            }
            m_strPath = **answer;
            return IDOK;
        }
    }

    CChooserWidget dlg(internal::MainWindowWidget());
    // The platform's own dialog everywhere: the same behaviour on every desktop and under a
    // bare X server.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_bOpen) {
        dlg.setFileMode((m_nFlags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile
                                                            : QFileDialog::AnyFile);
    } else {
        dlg.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so the option is set when the flag is absent.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, (m_nFlags & OFN_OVERWRITEPROMPT) == 0);
    }
    if (!m_strDefaultExt.empty()) {
        dlg.setDefaultSuffix(ToQt(m_strDefaultExt));
    }
    if (!m_strFilter.empty()) {
        dlg.setNameFilter(ToQt(m_strFilter));
    }
    const QFileInfo initial(QFile::decodeName(m_strInitialName.c_str()));
    const QString name = initial.fileName();
    // A relative folder counts from the current one: "sub/a.wav" starts the dialog in "sub" below
    // it.
    dlg.setDirectory(m_strInitialName.find('/') != std::string::npos ? initial.absolutePath()
                                                                     : QDir::currentPath());
    if (HasWildcard(name)) {
        dlg.SetDisplayFilter(name);
    } else if (!name.isEmpty()) {
        dlg.selectFile(name);
    }
    // Tests the program's filter only, so a wildcard in the initial name does not bring the list
    // back.
    if (m_strFilter.empty()) {
        dlg.HideFileTypes();
    }
    // The second test guards the first() below against an empty list.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return IDCANCEL;
    }
    m_strPath =
        QFile::encodeName(QFileInfo(dlg.selectedFiles().first()).absoluteFilePath()).toStdString();
    return IDOK;
}

} // namespace kestrin
