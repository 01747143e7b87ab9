#pragma once
// The application object: one per process, created before the window system starts (a
// static object of the program's class) and found again through Current(). RunApplication
// (ApplicationMain.h), the process's entry, starts the window system, calls InitInstance,
// runs the message loop while it returned true and ends with ExitInstance, whose result is
// the exit status.
//
// The start-up services are meant to be called by InitInstance in this order:
// EnableControlContainment, EnableDialog3dLook (both without meaning on this platform, kept
// so that the order reads as written), SetSettingsKey, LoadStandardSettings,
// AddDocumentTemplate, ParseCommandLine, ProcessShellCommand, then the main frame's
// ShowWindow and UpdateWindow. Each records its name in ServiceLog().
//
// Standard commands: OnFileNew, OnFileOpen and OnFilePrintSetup are there for a derived
// class's command table; ID_APP_EXIT is handled by this class's own table.

#include "AppContext.h"
#include "ResourceTypes.h"
#include "ShellCommand.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPrinter;

namespace kestrin {

class CDocumentBase;
class CFrameBase;
class CRecentFiles;
class CSettingsStore;
class CSingleDocTemplate;

class CApplication : public CAppContext {
public:
    // With no name the application's name is string 57344 of the resources.
    explicit CApplication(const CResourceTable& resources, std::string_view appName = {});
    ~CApplication() override;

    static CApplication* Current();

    virtual bool InitInstance();
    // Writes the settings back and tears down what is left of the document and its windows
    // (it must run while the window system is still up). Returns the exit status, 0.
    virtual int ExitInstance();
    // The message loop; returns ExitInstance's result once the main window has closed.
    int Run();

    bool OnCommand(int id) override;

    const CResourceTable& Resources() const override { return m_resources; }
    const std::string& AppName() const override { return m_strAppName; }

    // ----- start-up services -----
    void EnableControlContainment(); // no controls of that kind exist here: nothing to do
    void EnableDialog3dLook();       // the platform draws its own controls: nothing to do
    void SetSettingsKey(std::string_view key);
    void LoadStandardSettings(int nMaxRecentFiles = 4);
    void AddDocumentTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate);
    void ParseCommandLine(CShellCommand& info) const;
    // New document or the file opened; false when that failed (the user has been told).
    bool ProcessShellCommand(const CShellCommand& info);

    // The arguments after the program's name (RunApplication sets them, tests may).
    void SetArguments(std::vector<std::string> args) { m_args = std::move(args); }
    const std::vector<std::string>& ServiceLog() const { return m_serviceLog; }
    void LogService(std::string_view name) override { m_serviceLog.emplace_back(name); }

    CFrameBase* MainFrame() const;
    CSingleDocTemplate* DocTemplate() const { return m_pTemplate.get(); }
    CSettingsStore* Settings() const { return m_pSettings.get(); }
    CRecentFiles* RecentFiles() const { return m_pRecentFiles.get(); }
    QPrinter& Printer() override;
    // The main frame's window.
    QWidget* MainWindow() const override;

    // ----- standard commands -----
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();

    CDocumentBase* OpenDocumentFile(const std::string& path);
    void AddToRecentFileList(const std::string& path) override;
    // The document template's.
    std::string DefaultTitle() const override;
    // Updates the main frame's caption.
    void OnDocumentTitleChanged() override;

    // Called by the main frame once it has closed: ends the message loop.
    void OnMainFrameClosed() override;
    bool QuitRequested() const { return m_bQuitRequested; }

private:
    const CResourceTable& m_resources;
    std::string m_strAppName;
    std::string m_strSettingsKey;
    std::vector<std::string> m_args;
    std::vector<std::string> m_serviceLog;
    std::unique_ptr<CSingleDocTemplate> m_pTemplate;
    std::unique_ptr<CSettingsStore> m_pSettings;
    std::unique_ptr<CRecentFiles> m_pRecentFiles;
    std::unique_ptr<QPrinter> m_pPrinter;
    bool m_bQuitRequested = false;
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0); // for calls posted to the loop
};

} // namespace kestrin
