#pragma once
// A started Kestrin window for a test: settings in a scratch folder, seams cleared, the
// application object made and its start-up run, torn down again afterwards.

#include "Kestrin.h"
#include "KestrinView.h"
#include "MainFrm.h"
#include "TestFiles.h"
#include "TestSeams.h"

#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kestrin::test {

class CTestKestrinApp : public CKestrinApp {
public:
    CTestKestrinApp() = default;
    explicit CTestKestrinApp(const CResourceTable& resources) : CKestrinApp(resources) {}
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A test before may have ended the application (exit, the close box): Qt then ends
        // every event loop at once, modal dialogs' too, until the main loop has run again.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        seams::Reset();
        seams::SetSettingsFolder(m_dir.Path().string());
    }

    void TearDown() override {
        if (m_app) {
            m_app->ExitInstance();
            m_app.reset();
        }
        seams::ProcessPendingEvents();
        EXPECT_EQ(seams::UnexpectedDialogs(), 0) << "a dialog came that the test did not expect";
    }

    // Makes the application and runs its start-up with these arguments.
    bool Start(std::vector<std::string> args = {}) {
        m_app = std::make_unique<CTestKestrinApp>();
        m_app->SetArguments(std::move(args));
        const bool started = m_app->InitInstance();
        if (started) {
            // Keys reach the window's shortcuts only while it is the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(Window(), 2000));
        }
        return started;
    }

    CKestrinApp& App() { return *m_app; }
    CMainFrame& Frame() {
        auto* frame = dynamic_cast<CMainFrame*>(m_app->MainFrame());
        EXPECT_NE(frame, nullptr);
        return *frame;
    }
    CKestrinView& View() {
        auto* view = dynamic_cast<CKestrinView*>(Frame().GetActiveView());
        EXPECT_NE(view, nullptr);
        return *view;
    }
    QMainWindow* Window() { return Frame().Window(); }
    std::string SettingsFile() const {
        return (m_dir.Path() / "Local AppWizard-Generated Applications" / "Kestrin.conf").string();
    }

    CScratchDir m_dir;
    std::unique_ptr<CTestKestrinApp> m_app;
};

} // namespace kestrin::test
