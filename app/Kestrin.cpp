/*
 * Starts the application and routes its commands. InitInstance prepares the settings, registers
 * the one document template, then lets the command line decide what to do, and shows the main
 * window only if that succeeds.
 */
#include "Kestrin.h"

#include "AboutDlg.h"
#include "ClassInfo.h"
#include "FrameBase.h"
#include "KestrinDoc.h"
#include "KestrinResources.h"
#include "KestrinView.h"
#include "MainFrm.h"
#include "Resource.h"
#include "SingleDocTemplate.h"
#include "StandardIds.h"

namespace kestrin {

CKestrinApp::CKestrinApp() : CApplication(KestrinResources()) {}

CKestrinApp::CKestrinApp(const CResourceTable& resources) : CApplication(resources) {}

CKestrinApp::~CKestrinApp() = default;

bool CKestrinApp::OnCommand(int id) {
    static const CCommandTable<CKestrinApp> table{
        {ID_APP_ABOUT, &CKestrinApp::OnAppAbout},
        {ID_FILE_NEW, &CApplication::OnFileNew},
        {ID_FILE_OPEN, &CApplication::OnFileOpen},
        {ID_FILE_PRINT_SETUP, &CApplication::OnFilePrintSetup},
    };
    // The base class sees an id only when the table does not dispatch it.
    return table.Dispatch(*this, id) || CApplication::OnCommand(id);
}

bool CKestrinApp::InitInstance() {
    EnableControlContainment();
    EnableDialog3dLook();
    // The key is set first, since the settings are loaded from under it.
    SetSettingsKey("Local AppWizard-Generated Applications");
    LoadStandardSettings(4);

    // Registered before the shell command runs, which needs a template to create the document,
    // frame and view.
    AddDocumentTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, ClassInfoOf<CKestrinDoc>(), ClassInfoOf<CMainFrame>(),
        ClassInfoOf<CKestrinView>()));

    CShellCommand cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo)) {
        return false;
    }

    // The frame is used without a null test, so the shell command must have created it by now.
    MainFrame()->ShowWindow(SW_SHOW);
    MainFrame()->UpdateWindow();
    return true;
}

void CKestrinApp::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}

} // namespace kestrin
