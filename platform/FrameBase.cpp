/*
 * Owns the main window and the view inside it, and connects menus, shortcuts, control bars and the
 * document's title to them. LoadFrame comes first: it builds the window from the resources under
 * one id and has OnCreate make the view, through which the document is then found. Commands and
 * menu-state updates take the same route, from view to document, frame and application, and stop
 * at the first that handles them. Closing asks the document, hides the window and tells the
 * application; the window itself lives until the frame is destroyed.
 */
#include "FrameBase.h"

#include "AppContext.h"
#include "ControlBar.h"
#include "DocumentBase.h"
#include "Image16.h"
#include "KeyboardLocks.h"
#include "MenuBuilder.h"
#include "QtStrings.h"
#include "StandardIds.h"
#include "ViewBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <cassert>

namespace kestrin {

using internal::FromQt;
using internal::ToQt;

namespace {

class CFrameWidget final : public QMainWindow {
public:
    explicit CFrameWidget(CFrameBase& owner) : m_owner(owner) {}

protected:
    // The close box asks the frame, which closes itself when the document agrees.
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event keeps Qt from closing the window by itself, even when Close() goes
        // ahead; Close() does the hiding.
        event->ignore();
        m_owner.Close();
    }

private:
    CFrameBase& m_owner;
};

// Keeps the lock-key indicators current: they can only change with a key or while another
// window had the keyboard.
class CLockWatcher final : public QObject {
public:
    explicit CLockWatcher(CFrameBase& owner) : m_owner(owner) {}

protected:
    // The filter sits on the application, so it sees the events of all its objects, and one key
    // press may pass through more than once. The base call returns false, so no event is
    // swallowed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::WindowActivate:
        case QEvent::ApplicationStateChange:
            m_owner.UpdateKeyIndicators();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CFrameBase& m_owner;
};

} // namespace

// The bars are plain pointers that the frame does not own, so a bar must outlive its place in the
// list. Once set, `closing` is never cleared.
struct CFrameBase::CImpl {
    std::unique_ptr<CFrameWidget> window;
    std::unique_ptr<CViewBase> view;
    std::unique_ptr<CLockWatcher> lockWatcher;
    std::vector<CControlBar*> bars;
    std::string title;
    bool closing = false;
};

CFrameBase::CFrameBase() : m_impl(std::make_unique<CImpl>()) {}

CFrameBase::~CFrameBase() {
    // The watcher calls into this frame, so it is unhooked before anything is torn down. qApp is
    // null when the application object has already gone, and then there is nothing to unhook from.
    if (m_impl->lockWatcher && qApp != nullptr) {
        qApp->removeEventFilter(m_impl->lockWatcher.get());
    }
    // The view's widget lives inside the window: the view goes first.
    m_impl->view.reset();
    m_impl->window.reset();
}

// LoadFrame passes the parameters here before the window exists, and false stops it with nothing
// built. This one accepts them unchanged.
bool CFrameBase::PreCreateWindow(CCreateParams& /*cs*/) {
    return true;
}

// May run only while the frame has no window. Icon, menu and accelerators are optional; a refusal
// by PreCreateWindow or a failing OnCreate gives false and leaves the frame without a window.
bool CFrameBase::LoadFrame(int resourceId, CCreateContext& context) {
    CAppContext* app = CAppContext::Current();
    assert(app != nullptr && !m_impl->window);
    m_nResourceId = resourceId;
    const CResourceTable& res = app->Resources();

    CCreateParams cs;
    cs.title = res.FindStringField(resourceId, 0);
    if (!PreCreateWindow(cs)) {
        return false;
    }
    m_impl->title = cs.title;
    m_impl->window = std::make_unique<CFrameWidget>(*this);
    QMainWindow* window = m_impl->window.get();
    window->setWindowTitle(ToQt(cs.title));
    // Room for the largest picture the view draws (the two wave charts).
    window->resize(cs.cx > 0 ? cs.cx : 800, cs.cy > 0 ? cs.cy : 680);
    // Zero for both means no position was given, and placement is left to the window system. A
    // position of (0, 40) is still applied.
    if (cs.x != 0 || cs.y != 0) {
        window->move(cs.x, cs.y);
    }
    if (const CIconGroup* icon = res.FindIcon(resourceId)) {
        window->setWindowIcon(internal::ToQIcon(*icon));
    }

    // Menu items and accelerators share the same command handler, so a shortcut takes the same
    // route as its menu entry.
    const internal::CMenuHandlers handlers{
        [this](int id) { RouteCommand(id); },
        [this](int id) { ShowPrompt(id); },
        [this](int id) { return RouteUpdate(id); },
        [this] { ShowIdleMessage(); },
    };
    if (const CMenuTemplate* menu = res.FindMenu(resourceId)) {
        internal::BuildMenuBar(*window, *menu, handlers);
    }
    if (const CAcceleratorTable* accel = res.FindAccelerators(resourceId)) {
        internal::BuildAccelerators(*window, *accel, handlers.command);
    }

    // OnCreate may have added bars or a view before it failed. They go first, and the view goes
    // before the window that holds its widget.
    if (OnCreate(context) == -1) {
        m_impl->bars.clear();
        m_impl->view.reset();
        m_impl->window.reset();
        return false;
    }
    // Installed only after OnCreate has succeeded, so a failed load leaves no filter on the
    // application. The update that follows shows the present lock state without waiting for a key.
    m_impl->lockWatcher = std::make_unique<CLockWatcher>(*this);
    qApp->installEventFilter(m_impl->lockWatcher.get());
    UpdateKeyIndicators();
    return true;
}

// Makes the view with the class's factory function, then ties it to the window and the document.
// Any failure gives -1, which LoadFrame turns into false.
int CFrameBase::OnCreate(CCreateContext& context) {
    CAppContext* app = CAppContext::Current();
    app->LogService("CreateView");
    if (context.viewClass == nullptr || context.viewClass->create == nullptr) {
        return -1;
    }
    CCommandTarget* object = context.viewClass->create();
    auto* view = dynamic_cast<CViewBase*>(object);
    // The cast gives null for an object that is no view as well as for a null object. The first
    // must be deleted here, since nothing owns it yet; deleting null does nothing.
    if (view == nullptr) {
        delete object;
        return -1;
    }
    // The frame owns the view before Create runs, so GetActiveView() already finds it during that
    // call.
    m_impl->view.reset(view);
    if (!view->Create(this, context.document)) {
        m_impl->view.reset();
        return -1;
    }
    m_impl->window->setCentralWidget(view->Widget());
    if (context.document != nullptr) {
        context.document->AttachView(view);
    }
    return 0;
}

bool CFrameBase::OnCommand(int id) {
    static const CCommandTable<CFrameBase> table{
        {ID_VIEW_TOOLBAR, &CFrameBase::OnViewToolBar, &CFrameBase::OnUpdateControlBarMenu},
        {ID_VIEW_STATUS_BAR, &CFrameBase::OnViewStatusBar, &CFrameBase::OnUpdateControlBarMenu},
    };
    return table.Dispatch(*this, id) || CCommandTarget::OnCommand(id);
}

// The entries carry no command handler, as this table serves updates only. One function does for
// both bars because it finds the bar by the state's id.
bool CFrameBase::OnUpdateCommand(CCommandState& state) {
    static const CCommandTable<CFrameBase> table{
        {ID_VIEW_TOOLBAR, nullptr, &CFrameBase::OnUpdateControlBarMenu},
        {ID_VIEW_STATUS_BAR, nullptr, &CFrameBase::OnUpdateControlBarMenu},
    };
    return table.DispatchUpdate(*this, state) || CCommandTarget::OnUpdateCommand(state);
}

// A target that returns true ends the walk, so a view that handles an id hides the document's
// handler for it. False means that no target took the command.
bool CFrameBase::RouteCommand(int id) {
    if (CViewBase* view = GetActiveView(); view != nullptr && view->OnCommand(id)) {
        return true;
    }
    if (CDocumentBase* doc = GetActiveDocument(); doc != nullptr && doc->OnCommand(id)) {
        return true;
    }
    if (OnCommand(id)) {
        return true;
    }
    CAppContext* app = CAppContext::Current();
    return app != nullptr && app->OnCommand(id);
}

// Uses the order of RouteCommand, so that a menu item's state comes from the same end of the chain
// as its action. With no taker the state is returned as it stands after the last target.
CCommandState CFrameBase::RouteUpdate(int id) {
    CCommandState state(id);
    CViewBase* view = GetActiveView();
    CDocumentBase* doc = GetActiveDocument();
    CAppContext* app = CAppContext::Current();
    if (view != nullptr && view->OnUpdateCommand(state)) {
        return state;
    }
    if (doc != nullptr && doc->OnUpdateCommand(state)) {
        return state;
    }
    if (OnUpdateCommand(state)) {
        return state;
    }
    if (app != nullptr) {
        app->OnUpdateCommand(state);
    }
    return state;
}

// Values other than SW_HIDE are treated alike: the window is shown, raised and activated. Before
// LoadFrame the call is only logged.
void CFrameBase::ShowWindow(int nCmdShow) {
    CAppContext::Current()->LogService("ShowWindow");
    if (!m_impl->window) {
        return;
    }
    if (nCmdShow == SW_HIDE) {
        m_impl->window->hide();
        return;
    }
    m_impl->window->show();
    m_impl->window->raise();
    m_impl->window->activateWindow();
}

void CFrameBase::UpdateWindow() {
    CAppContext::Current()->LogService("UpdateWindow");
    if (m_impl->view) {
        m_impl->view->UpdateWindow();
    }
}

bool CFrameBase::IsWindowVisible() const {
    return m_impl->window && m_impl->window->isVisible();
}

std::string CFrameBase::GetWindowText() const {
    return m_impl->window ? FromQt(m_impl->window->windowTitle()) : std::string();
}

void CFrameBase::OnUpdateFrameTitle() {
    if (!m_impl->window) {
        return;
    }
    const CDocumentBase* doc = GetActiveDocument();
    std::string caption = m_impl->title;
    // With the document title "a.wav" and the frame title "App" the caption is "a.wav - App";
    // without a document title it is "App".
    if (doc != nullptr && !doc->GetTitle().empty()) {
        caption = doc->GetTitle() + " - " + m_impl->title;
    }
    m_impl->window->setWindowTitle(ToQt(caption));
}

void CFrameBase::SetMessageText(std::string_view text) {
    for (CControlBar* bar : m_impl->bars) {
        bar->SetMessageText(text);
    }
}

void CFrameBase::ShowPrompt(int commandId) {
    SetMessageText(PromptOf(CAppContext::Current()->Resources(), commandId));
}

void CFrameBase::ShowIdleMessage() {
    SetMessageText(CAppContext::Current()->LoadString(IDS_IDLE_MESSAGE));
}

void CFrameBase::AddControlBar(CControlBar* bar) {
    m_impl->bars.push_back(bar);
}

// Returns the first bar with this id, or null when none was added, which the callers below take as
// nothing to do.
CControlBar* CFrameBase::GetControlBar(int id) const {
    for (CControlBar* bar : m_impl->bars) {
        if (bar->GetDlgCtrlID() == id) {
            return bar;
        }
    }
    return nullptr;
}

void CFrameBase::OnBarCheck(int id) {
    if (CControlBar* bar = GetControlBar(id)) {
        bar->Show(!bar->IsVisible());
    }
}

void CFrameBase::OnUpdateControlBarMenu(CCommandState& state) {
    if (const CControlBar* bar = GetControlBar(state.Id())) {
        // An item whose bar was never added keeps the state it came with.
        state.SetCheck(bar->IsVisible());
    }
}

void CFrameBase::OnViewToolBar() {
    OnBarCheck(ID_VIEW_TOOLBAR);
}
void CFrameBase::OnViewStatusBar() {
    OnBarCheck(ID_VIEW_STATUS_BAR);
}

void CFrameBase::UpdateKeyIndicators() {
    const auto locks = QueryKeyboardLocks();
    for (CControlBar* bar : m_impl->bars) {
        // Null stands for a lock state that could not be read. The pointer refers to a local, so a
        // bar must not keep it after the call.
        bar->UpdateKeyIndicators(locks ? &*locks : nullptr);
    }
}

CViewBase* CFrameBase::GetActiveView() const {
    return m_impl->view.get();
}

// Callers must expect null, as there is no document before the view exists.
CDocumentBase* CFrameBase::GetActiveDocument() const {
    return m_impl->view ? m_impl->view->GetDocument() : nullptr;
}

void CFrameBase::Close() {
    if (m_impl->closing || !m_impl->window) {
        return;
    }
    // False comes from a cancelled question and also from a save that was cancelled or failed. The
    // frame then stays open, and `closing` is still false, so a later attempt asks again.
    if (CDocumentBase* doc = GetActiveDocument(); doc != nullptr && !doc->SaveModified()) {
        return;
    }
    // Set before the calls below, so a Close() reached from within them returns at once.
    m_impl->closing = true;
    // Hidden, not destroyed: Close() may be running inside the window's own closeEvent, and
    // deleting the window there would pull it from under its handler.
    m_impl->window->hide();
    if (CAppContext* app = CAppContext::Current()) {
        app->OnMainFrameClosed();
    }
}

QMainWindow* CFrameBase::Window() const {
    return m_impl->window.get();
}

} // namespace kestrin
