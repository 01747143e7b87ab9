#pragma once
// The main frame window: title bar, the menu bar of the resource's menu, the accelerator
// table as window shortcuts (both built by MenuBuilder.h), the icon, control bars
// (ControlBar.h: the status bar) and the view filling the client area. It routes every command
// (menu item, accelerator) by id through the view, the view's document, itself and the application,
// and closes when asked by the close box or the exit command, asking the document first.
//
// Menu items are never disabled by the framework; an update handler may check one. While a
// menu is open the message pane of the status bar shows the hovered item's prompt (the
// string of its id up to the line feed, empty when there is none) and the idle message
// again once the menu closes.

#include "ClassInfo.h"
#include "CommandTarget.h"
#include "CreateParams.h"

#include <memory>
#include <string>
#include <string_view>

class QMainWindow;

namespace kestrin {

class CApplication;
class CDocumentBase;
class CControlBar;
class CViewBase;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;

struct CCreateContext {
    const CClassInfo* viewClass = nullptr;
    CDocumentBase* document = nullptr;
};

class CFrameBase : public CCommandTarget {
public:
    CFrameBase();
    ~CFrameBase() override;

    // Builds the window from the resources of the id and the creation parameters that
    // PreCreateWindow leaves, then calls OnCreate. false when PreCreateWindow refused or
    // OnCreate returned -1; the window is gone again then.
    bool LoadFrame(int resourceId, CCreateContext& context);
    virtual bool PreCreateWindow(CCreateParams& cs);
    // Creates the view of the context's class in the client area; 0, or -1 on failure.
    virtual int OnCreate(CCreateContext& context);

    bool OnCommand(int id) override;
    bool OnUpdateCommand(CCommandState& state) override;
    // View, document, frame, application: true when a handler ran.
    bool RouteCommand(int id);
    CCommandState RouteUpdate(int id);

    void ShowWindow(int nCmdShow);
    void UpdateWindow();
    bool IsWindowVisible() const;
    std::string GetWindowText() const;
    // The caption: the document's title, " - ", the window title of the document string.
    void OnUpdateFrameTitle();

    // Message pane
    void SetMessageText(std::string_view text);
    void ShowPrompt(int commandId);
    void ShowIdleMessage();

    // Control bars
    void AddControlBar(CControlBar* bar);
    CControlBar* GetControlBar(int id) const;
    // Shows or hides the bar of the id; a missing bar is nothing to do.
    void OnBarCheck(int id);
    void OnUpdateControlBarMenu(CCommandState& state);
    void OnViewToolBar();
    void OnViewStatusBar();
    void UpdateKeyIndicators();

    CViewBase* GetActiveView() const;
    CDocumentBase* GetActiveDocument() const;

    // As the close box does: asks the document whether to save, then hides the window,
    // ends the application's loop and destroys itself once control is back in the loop.
    void Close();

    int ResourceId() const { return m_nResourceId; }
    QMainWindow* Window() const;

    struct CImpl;

private:
    int m_nResourceId = 0;
    std::unique_ptr<CImpl> m_impl;
};

} // namespace kestrin
