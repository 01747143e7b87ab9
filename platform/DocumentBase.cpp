#include "DocumentBase.h"

#include "AppContext.h"
#include "FileChooser.h"
#include "MessageBox.h"
#include "QtStrings.h"
#include "ReplacingFileSink.h"
#include "StandardIds.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace kestrin {

namespace {

QString PathToQt(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

void UpdateCaption() {
    if (CAppContext* app = CAppContext::Current()) {
        app->OnDocumentTitleChanged();
    }
}

} // namespace

CDocumentBase::CDocumentBase() = default;
CDocumentBase::~CDocumentBase() = default;

bool CDocumentBase::OnCommand(int id) {
    static const CCommandTable<CDocumentBase> table{
        {ID_FILE_SAVE, &CDocumentBase::OnFileSave},
    };
    return table.Dispatch(*this, id) || CCommandTarget::OnCommand(id);
}

bool CDocumentBase::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocumentBase::OnOpenDocument(const std::string& path) {
    const QString qpath = PathToQt(path);
    QFile file(qpath);
    if (QFileInfo(qpath).isDir() || !file.open(QIODevice::ReadOnly)) {
        AppMessageBox("ファイル " + path + " を開けません。", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    file.close();
    DeleteContents();
    SetModifiedFlag(false);
    CArchive ar(CArchive::Mode::Load, path);
    Serialize(ar);
    return true;
}

bool CDocumentBase::OnSaveDocument(const std::string& path) {
    CArchive ar(CArchive::Mode::Store, path);
    Serialize(ar);
    // A file that is there already keeps its bytes: whatever the document's form, nothing
    // it writes could bring them back. Only an empty file may stand at the path.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (std::filesystem::exists(st)) {
        if (!std::filesystem::is_regular_file(st)) {
            AppMessageBox("ファイル " + path +
                              " は通常のファイルではないため、保存しませんでした。" +
                              "別の名前を指定してください。",
                          MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        if (ec || size != 0) {
            AppMessageBox("ファイル " + path + " には既にデータがあります。上書きするとその内容が" +
                              "失われるため、保存しませんでした。別の名前を指定してください。",
                          MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (ar.Bytes().empty()) {
            // The empty file already holds exactly what the document would write.
            SetModifiedFlag(false);
            return true;
        }
    }
    // Written beside the target and moved there only when complete, so a failed save
    // leaves nothing behind.
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
    const bool ok = opened.sink != nullptr &&
                    opened.sink->Write(ar.Bytes().data(), ar.Bytes().size()) &&
                    opened.sink->Commit();
    if (!ok) {
        AppMessageBox("ファイル " + path + " に保存できません。", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CDocumentBase::Serialize(CArchive& /*ar*/) {}

void CDocumentBase::DeleteContents() {}

bool CDocumentBase::SaveModified() {
    if (!IsModified()) {
        return true;
    }
    const std::string name = m_strTitle.empty() ? std::string(kUntitledTitle) : m_strTitle;
    switch (AppMessageBox(name + " への変更を保存しますか?", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        return DoSave();
    default:
        return true;
    }
}

void CDocumentBase::SetTitle(const std::string& title) {
    m_strTitle = title;
    UpdateCaption();
}

void CDocumentBase::SetPathName(const std::string& path, bool bAddToRecent) {
    const QFileInfo info(PathToQt(path));
    m_strPathName = QFile::encodeName(info.absoluteFilePath()).toStdString();
    m_strTitle = internal::FromQt(info.fileName());
    if (bAddToRecent) {
        if (CAppContext* app = CAppContext::Current()) {
            app->AddToRecentFileList(m_strPathName);
        }
    }
    UpdateCaption();
}

void CDocumentBase::OnFileSave() {
    DoSave();
}

bool CDocumentBase::DoSave() {
    // Always ask for the name, and never offer the document's own file: its form may differ
    // from what that file holds. A document with a file is offered that file's folder and
    // the name of a document never saved.
    std::string initial = m_strTitle;
    if (!m_strPathName.empty()) {
        const CAppContext* app = CAppContext::Current();
        const std::string untitled =
            app != nullptr ? app->DefaultTitle() : std::string(kUntitledTitle);
        initial = (std::filesystem::path(m_strPathName).parent_path() / untitled).string();
    }
    CFileChooser dlg(false, {}, initial, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    if (dlg.DoModal() != IDOK) {
        return false;
    }
    if (!OnSaveDocument(dlg.GetPathName())) {
        return false;
    }
    SetPathName(dlg.GetPathName());
    return true;
}

} // namespace kestrin
