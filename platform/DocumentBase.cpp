#include "DocumentBase.h"

#include "Application.h"
#include "FileChooser.h"
#include "FrameBase.h"
#include "MessageBox.h"
#include "PlatformInternal.h"
#include "Resource.h"
#include "ViewBase.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kestrin {

namespace {

QString PathToQt(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

void UpdateCaption(const CDocumentBase& doc) {
    if (doc.View() != nullptr && doc.View()->GetParentFrame() != nullptr) {
        doc.View()->GetParentFrame()->OnUpdateFrameTitle();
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
    // Written beside the target and moved over it only when complete, so a failed save
    // never leaves a damaged file where a good one was.
    QSaveFile file(PathToQt(path));
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(ar.Bytes().data(), static_cast<qint64>(ar.Bytes().size())) ==
                        static_cast<qint64>(ar.Bytes().size()) &&
                    file.commit();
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
    const std::string name = m_strTitle.empty() ? std::string("無題") : m_strTitle;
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
    UpdateCaption(*this);
}

void CDocumentBase::SetPathName(const std::string& path, bool bAddToRecent) {
    const QFileInfo info(PathToQt(path));
    m_strPathName = QFile::encodeName(info.absoluteFilePath()).toStdString();
    m_strTitle = internal::FromQt(info.fileName());
    if (bAddToRecent) {
        if (CApplication* app = CApplication::Current()) {
            app->AddToRecentFileList(m_strPathName);
        }
    }
    UpdateCaption(*this);
}

void CDocumentBase::OnFileSave() {
    DoSave();
}

bool CDocumentBase::DoSave() {
    // Always ask for the name: the document's form may differ from the file it was opened
    // from, and saving over that file unasked could destroy it.
    const std::string initial = m_strPathName.empty() ? m_strTitle : m_strPathName;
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
