/*
 * Carries the application from its start-up services to teardown, owning the document template,
 * settings, recent files and printer. Start-up fills in the settings and the template, and the
 * shell command and the file commands then open documents through that template. When the main
 * frame closes, the quit flag is set and the message loop told to end; Run then goes on to
 * ExitInstance, which saves the recent files and closes what is left.
 */
#include "Application.h"

#include "DocumentBase.h"
#include "FileChooser.h"
#include "FrameBase.h"
#include "RecentFiles.h"
#include "SettingsStore.h"
#include "SingleDocTemplate.h"
#include "StandardIds.h"
#include "TestHook.h"

#include <QApplication>
#include <QMainWindow>
#include <QPageSetupDialog>
#include <QPrinter>
#include <cassert>
#include <cstdio>

namespace kestrin {

CApplication::CApplication(const CResourceTable& resources, std::string_view appName)
    : m_resources(resources) {
    // A resource table without the title string gives an empty name, not a failure.
    m_strAppName = appName.empty() ? std::string(resources.FindString(IDS_APP_TITLE).value_or(""))
                                   : std::string(appName);
}

CApplication::~CApplication() {
    const bool windowSystemUp = QCoreApplication::instance() != nullptr;
    if (!windowSystemUp && ((m_pTemplate && m_pTemplate->Frame() != nullptr) || m_pPrinter)) {
        // The window system has gone before ExitInstance ran: its objects cannot be
        // destroyed any more, and the process is ending anyway.
        static_cast<void>(m_pTemplate.release());
        static_cast<void>(m_pPrinter.release());
    }
    // The explicit order matters: left to the members' own destruction, which goes in reverse of
    // declaration, the printer would go before the template.
    m_pTemplate.reset();
    m_pPrinter.reset();
}

CApplication* CApplication::Current() {
    // The only class that can make an application context.
    return static_cast<CApplication*>(CAppContext::Current());
}

bool CApplication::InitInstance() {
    return true;
}

int CApplication::ExitInstance() {
    // The list exists only once LoadStandardSettings has run; without it nothing is written back.
    if (m_pRecentFiles && m_pSettings) {
        m_pRecentFiles->WriteTo(*m_pSettings);
        m_pSettings->Flush();
    }
    // The loop may end before the call queued by OnMainFrameClosed is handled, so the closing is
    // done here as well; in some runs both happen.
    if (m_pTemplate) {
        m_pTemplate->CloseAll();
    }
    m_pPrinter.reset();
    return 0;
}

int CApplication::Run() {
    // The main frame can close during start-up, when exit() has no loop to end. Entering the loop
    // after that would wait for a close that has already happened.
    if (!m_bQuitRequested) {
        QApplication::exec();
    }
    return ExitInstance();
}

bool CApplication::OnCommand(int id) {
    static const CCommandTable<CApplication> table{
        {ID_APP_EXIT, &CApplication::OnAppExit},
    };
    return table.Dispatch(*this, id) || CCommandTarget::OnCommand(id);
}

void CApplication::EnableControlContainment() {
    LogService("EnableControlContainment");
}

void CApplication::EnableDialog3dLook() {
    LogService("EnableDialog3dLook");
}

void CApplication::SetSettingsKey(std::string_view key) {
    LogService("SetSettingsKey");
    m_strSettingsKey = key;
    // This replaces the store but does not read an already loaded recent-file list again, so the
    // key has to be set before LoadStandardSettings.
    m_pSettings = std::make_unique<CSettingsStore>(m_strSettingsKey, m_strAppName);
}

void CApplication::LoadStandardSettings(int nMaxRecentFiles) {
    LogService("LoadStandardSettings");
    if (!m_pSettings) {
        m_pSettings = std::make_unique<CSettingsStore>(m_strSettingsKey, m_strAppName);
    }
    m_pRecentFiles = std::make_unique<CRecentFiles>(nMaxRecentFiles);
    m_pRecentFiles->ReadFrom(*m_pSettings);
}

void CApplication::AddDocumentTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate) {
    LogService("AddDocumentTemplate");
    assert(!m_pTemplate && "a single-document application has one template");
    m_pTemplate = std::move(docTemplate);
}

void CApplication::ParseCommandLine(CShellCommand& info) const {
    // The cast is valid only while the application object itself is not declared const.
    const_cast<CApplication*>(this)->LogService("ParseCommandLine");
    info = CShellCommand::Parse(m_args);
}

bool CApplication::ProcessShellCommand(const CShellCommand& info) {
    LogService("ProcessShellCommand");
    switch (info.kind) {
    case CShellCommand::Kind::FileNew:
        // Through the command table, as the menu would: a derived class may handle it.
        if (!OnCommand(ID_FILE_NEW)) {
            OnFileNew();
        }
        // OnCommand's result says only that the command was handled, so success is judged by
        // whether a main frame now exists.
        return MainFrame() != nullptr;
    case CShellCommand::Kind::FileOpen:
        return OpenDocumentFile(info.fileName) != nullptr;
    case CShellCommand::Kind::Invalid:
        std::fprintf(stderr, "kestrin: %s\nusage: kestrin [FILE] | --help | --version\n",
                     info.error.c_str());
        return false;
    }
    return false;
}

CFrameBase* CApplication::MainFrame() const {
    return m_pTemplate ? m_pTemplate->Frame() : nullptr;
}

QWidget* CApplication::MainWindow() const {
    const CFrameBase* frame = MainFrame();
    return frame != nullptr ? frame->Window() : nullptr;
}

QPrinter& CApplication::Printer() {
    // Made late because the application object is built before the window system starts, and a
    // QPrinter needs that system running.
    if (!m_pPrinter) {
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return *m_pPrinter;
}

void CApplication::OnFileNew() {
    if (m_pTemplate) {
        m_pTemplate->OpenDocumentFile({});
    }
}

void CApplication::OnFileOpen() {
    CFileChooser dlg(true, {}, {}, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
    if (dlg.DoModal() == IDOK) {
        OpenDocumentFile(dlg.GetPathName());
    }
}

void CApplication::OnFilePrintSetup() {
    // When the hook answers, the command ends here and neither the printer nor the modal box is
    // created.
    if (CTestHook* hook = TestHook(); hook != nullptr && hook->AnswerPrinterSetup()) {
        return;
    }
    QPageSetupDialog dlg(&Printer(), internal::MainWindowWidget());
    dlg.exec();
}

void CApplication::OnAppExit() {
    if (CFrameBase* frame = MainFrame()) {
        frame->Close();
    } else {
        OnMainFrameClosed();
    }
}

CDocumentBase* CApplication::OpenDocumentFile(const std::string& path) {
    // An empty path stops here because the template takes one as a request for a new document,
    // which is how OnFileNew calls it.
    if (!m_pTemplate || path.empty()) {
        return nullptr;
    }
    return m_pTemplate->OpenDocumentFile(path);
}

void CApplication::AddToRecentFileList(const std::string& path) {
    if (m_pRecentFiles) {
        m_pRecentFiles->Add(path);
    }
}

std::string CApplication::DefaultTitle() const {
    return m_pTemplate ? m_pTemplate->DefaultTitle() : std::string(kUntitledTitle);
}

void CApplication::OnDocumentTitleChanged() {
    if (CFrameBase* frame = MainFrame()) {
        frame->OnUpdateFrameTitle();
    }
}

void CApplication::OnMainFrameClosed() {
    m_bQuitRequested = true;
    QCoreApplication::exit(0);
    // The frame may have been closed from inside one of its own widgets' handlers (a menu
    // item): it is destroyed once control is back in the loop, or by ExitInstance.
    std::weak_ptr<int> alive = m_pAlive;
    QMetaObject::invokeMethod(
        qApp,
        [this, alive] {
            // The order of the tests matters: once the application object is gone, m_pAlive has
            // expired and lock() fails, so m_pTemplate is not read through a dangling this. The
            // capture is weak so that the queued call does not itself keep the token alive.
            if (alive.lock() && m_pTemplate) {
                m_pTemplate->CloseAll();
            }
        },
        Qt::QueuedConnection);
}

} // namespace kestrin
