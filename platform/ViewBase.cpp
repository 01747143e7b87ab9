/*
 * Connects a derived view to Qt in both directions: a private widget turns Qt's paint, pointer,
 * key and size events into calls of the view's virtual handlers, and the view asks that widget for
 * repaints and its size. Painting ends in paintEvent, PaintNow and the derived OnDraw. Printing
 * takes a separate path: the two print commands fill a CPrintInfo, ask OnPreparePrinting, and let
 * PrintJob run the begin, page and end hooks on the application's printer. Create has to succeed
 * before there is a widget; until then repaint requests reach no window and the size is 0.
 */
#include "ViewBase.h"

#include "AppContext.h"
#include "CreateParams.h"
#include "MessageBox.h"
#include "PainterSurface.h"
#include "StandardIds.h"
#include "TestHook.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace kestrin {

namespace {

// Holds a plain reference to its view, so it must not outlive it; the view's destructor deletes
// the widget for that reason.
class CViewWidget final : public QWidget {
public:
    explicit CViewWidget(CViewBase& owner) : m_owner(owner) {
        // Every paint erases the whole area itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // A plain QWidget takes no keyboard focus; without this keyPressEvent would not be reached
        // by clicking or tabbing into the view.
        setFocusPolicy(Qt::StrongFocus);
        // Views read the pointer also while no button is held (values under the pointer).
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        CPainterSurface surface(painter);
        m_owner.PaintNow(surface);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Qt reports fractional positions in device-independent pixels; toPoint rounds them, so
        // (10.6, 4.2) becomes (11, 4).
        const QPoint p = event->position().toPoint();
        m_owner.OnMouseMove(Flags(event->buttons(), event->modifiers()), p.x(), p.y());
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            const QPoint p = event->position().toPoint();
            m_owner.OnLButtonDown(Flags(event->buttons(), event->modifiers()), p.x(), p.y());
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            const QPoint p = event->position().toPoint();
            m_owner.OnLButtonUp(Flags(event->buttons(), event->modifiers()), p.x(), p.y());
        }
    }
    void leaveEvent(QEvent* /*event*/) override { m_owner.OnMouseLeave(); }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint p = event->position().toPoint();
        // Qt's angleDelta is 120 for one notch of a common wheel, which equals WHEEL_DELTA, so it
        // is passed on unscaled. An ignored event goes on to the parent widget.
        if (!m_owner.OnMouseWheel(Flags(event->buttons(), event->modifiers()),
                                  event->angleDelta().y(), p.x(), p.y())) {
            event->ignore();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = VirtualKeyOf(event->key());
        // 0 stands for a key outside the view's set. Such a key, and one the view declines, goes
        // to QWidget so that a parent can still use it.
        if (key == 0 || !m_owner.OnKeyDown(key)) {
            QWidget::keyPressEvent(event);
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        m_owner.OnSize(event->size().width(), event->size().height());
    }

private:
    // Left button with Shift gives 0x0001 | 0x0004 = 0x0005. Qt's buttons() already contains the
    // button on a press but no longer on its release, so OnLButtonUp comes without MK_LBUTTON for
    // the button just let go.
    static int Flags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
        int flags = 0;
        if ((buttons & Qt::LeftButton) != 0) {
            flags |= CViewBase::MK_LBUTTON;
        }
        if ((modifiers & Qt::ShiftModifier) != 0) {
            flags |= CViewBase::MK_SHIFT;
        }
        if ((modifiers & Qt::ControlModifier) != 0) {
            flags |= CViewBase::MK_CONTROL;
        }
        return flags;
    }
    static int VirtualKeyOf(int key) {
        if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
            return key; // Qt's letters and digits are their upper-case ASCII codes
        }
        switch (key) {
        case Qt::Key_Space:
            return ViewKeys::VK_SPACE;
        case Qt::Key_Home:
            return ViewKeys::VK_HOME;
        case Qt::Key_Left:
            return ViewKeys::VK_LEFT;
        case Qt::Key_Up:
            return ViewKeys::VK_UP;
        case Qt::Key_Right:
            return ViewKeys::VK_RIGHT;
        case Qt::Key_Down:
            return ViewKeys::VK_DOWN;
        // Both map to VK_ADD because many keyboards have + and = on one key, where Qt reports
        // Key_Equal when Shift is not held.
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return ViewKeys::VK_ADD;
        case Qt::Key_Minus:
            return ViewKeys::VK_SUBTRACT;
        default:
            return 0;
        }
    }

    CViewBase& m_owner;
};

// A PDF file is printed at the resolution of a common printer: the print scale is fixed in
// device units, so this gives the file the page such a printer prints. A printer keeps its
// own resolution.
constexpr int kPdfFileDpi = 600;

// Runs before a preview opens and again at the start of each job, since the output format can
// change in between. Other output formats are left alone.
void UseFileResolution(QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.resolution() != kPdfFileDpi) {
        printer.setResolution(kPdfFileDpi);
    }
}

} // namespace

// The QPointer becomes null when the widget is deleted from Qt's side, for example by a parent
// widget. The methods below therefore test it before use, and the destructor cannot delete the
// widget twice.
struct CViewBase::CImpl {
    QPointer<CViewWidget> widget;
};

CViewBase::CViewBase() : m_impl(std::make_unique<CImpl>()) {}

CViewBase::~CViewBase() {
    delete m_impl->widget.data();
}

bool CViewBase::PreCreateWindow(CCreateParams& /*cs*/) {
    return true;
}

// A refusal by PreCreateWindow comes before anything is stored, so the view then has no frame,
// document or widget. The widget is made without a parent; placing it in a window is up to the
// caller.
bool CViewBase::Create(CFrameBase* parent, CDocumentBase* document) {
    CCreateParams cs;
    if (!PreCreateWindow(cs)) {
        return false;
    }
    m_pFrame = parent;
    m_pDocument = document;
    m_impl->widget = new CViewWidget(*this);
    return true;
}

void CViewBase::OnInitialUpdate() {
    Invalidate(true);
}

bool CViewBase::OnPreparePrinting(CPrintInfo& info) {
    return DoPreparePrinting(info);
}
void CViewBase::OnBeginPrinting(CDrawingSurface& /*dc*/, CPrintInfo& /*info*/) {}
// Ignores the page number, so a view with several pages that keeps this default draws the same
// content on each. Such a view overrides it and reads info.nCurPage.
void CViewBase::OnPrint(CDrawingSurface& dc, CPrintInfo& /*info*/) {
    OnDraw(dc);
}
void CViewBase::OnEndPrinting(CDrawingSurface& /*dc*/, CPrintInfo& /*info*/) {}

bool CViewBase::DoPreparePrinting(CPrintInfo& info) {
    // A preview or direct print keeps the page range that info already holds.
    if (info.bPreview || info.bDirect) {
        return true;
    }
    if (CTestHook* hook = TestHook()) {
        // A hook's answer replaces the dialog and leaves the page range as it was; an empty answer
        // lets the real dialog open.
        if (const auto answer = hook->AnswerPrintDialog()) {
            return *answer == IDOK;
        }
    }
    QPrintDialog dialog(&CAppContext::Current()->Printer(), Widget());
    // The dialog's range comes from nMaxPage, so an override of OnPreparePrinting must set the
    // page count before it calls this method. Without a count the range is 1 to 1.
    dialog.setMinMax(1, info.nMaxPage > 0 ? info.nMaxPage : 1);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    info.nFromPage = dialog.fromPage() > 0 ? dialog.fromPage() : 1;
    info.nToPage = dialog.toPage() > 0 ? dialog.toPage() : info.nFromPage;
    return true;
}

bool CViewBase::PrintJob(QPrinter& printer, CPrintInfo& info) {
    // The print dialog may just have turned the printer into a file.
    UseFileResolution(printer);
    QPainter painter;
    // When the painter cannot begin, none of the hooks is called, so OnEndPrinting never runs
    // without OnBeginPrinting.
    if (!painter.begin(&printer)) {
        return false;
    }
    {
        CPainterSurface job(painter);
        OnBeginPrinting(job, info);
    }
    // Without a page count the job is its first page.
    const int last = info.nMaxPage > 0 ? std::min(info.nToPage, info.nMaxPage) : info.nFromPage;
    // Pages 2 to 9 of a document with nMaxPage 4 give 2, 3 and 4. A hook that clears
    // bContinuePrinting ends the loop before the next page. If nFromPage lies beyond the last
    // page, nothing is drawn, yet the begin and end hooks still run.
    for (info.nCurPage = info.nFromPage; info.nCurPage <= last && info.bContinuePrinting;
         ++info.nCurPage) {
        // The painter's begin has already opened the first page; a break here too would put an
        // empty one in front.
        if (info.nCurPage != info.nFromPage) {
            printer.newPage();
        }
        // Every page starts from the default mapping and font.
        const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
        // In device pixels at the printer's resolution: a printable width of 8 inches at 600 dots
        // per inch gives 4800.
        info.nDrawWidth = area.width();
        info.nDrawHeight = area.height();
        CPainterSurface page(painter);
        ++m_nPrintedPages;
        OnPrint(page, info);
    }
    {
        CPainterSurface job(painter);
        OnEndPrinting(job, info);
    }
    // The result of ending counts as well: false here brings up the same message in OnFilePrint as
    // a job that could not begin.
    return painter.end();
}

void CViewBase::OnFilePrint() {
    CPrintInfo info;
    info.bDirect = CurrentCommandId() == ID_FILE_PRINT_DIRECT;
    if (!OnPreparePrinting(info)) {
        return;
    }
    if (!PrintJob(CAppContext::Current()->Printer(), info)) {
        AppMessageBox(kPrintFailedMessage, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CViewBase::OnFilePrintPreview() {
    CPrintInfo info;
    info.bPreview = true;
    if (!OnPreparePrinting(info)) {
        return;
    }
    bool strict = false;
    std::optional<int> answer;
    if (CTestHook* hook = TestHook()) {
        answer = hook->AnswerPrintPreview(strict);
    }
    // Only a hook can set strict; together with no answer it means that no preview window opens.
    // Without a hook strict stays false and the user gets the dialog.
    if (!answer && strict) {
        return;
    }
    QPrinter& printer = CAppContext::Current()->Printer();
    UseFileResolution(printer);
    QPrintPreviewDialog dialog(&printer, internal::MainWindowWidget());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &dialog, info, answer](QPrinter* printer) {
                         // The preview may ask for its pages more than once. Each run works on its
                         // own copy, since a hook that cleared bContinuePrinting in a shared one
                         // would leave the next run without pages.
                         CPrintInfo page = info;
                         PrintJob(*printer, page);
                         if (answer) {
                             // A test's answer: the preview has its pages, now it closes.
                             QMetaObject::invokeMethod(
                                 &dialog, [&dialog, result = *answer] { dialog.done(result); },
                                 Qt::QueuedConnection);
                         }
                     });
    dialog.exec();
}

void CViewBase::Invalidate(bool bErase) {
    // Every paint erases; the flag is kept for the callers' sake.
    static_cast<void>(bErase);
    // Counted even without a widget. Qt merges several update() calls into one paint, so this
    // count can run ahead of PaintCount.
    ++m_nInvalidations;
    if (m_impl->widget) {
        m_impl->widget->update();
    }
}

void CViewBase::UpdateWindow() {
    // A hidden widget has nothing to paint on; it gets its paint event when it is shown.
    if (m_impl->widget && m_impl->widget->isVisible()) {
        m_impl->widget->repaint();
    }
}

void CViewBase::OnMouseMove(int /*flags*/, int /*x*/, int /*y*/) {}
void CViewBase::OnLButtonDown(int /*flags*/, int /*x*/, int /*y*/) {}
void CViewBase::OnLButtonUp(int /*flags*/, int /*x*/, int /*y*/) {}
void CViewBase::OnMouseLeave() {}
bool CViewBase::OnMouseWheel(int /*flags*/, int /*delta*/, int /*x*/, int /*y*/) {
    return false;
}
bool CViewBase::OnKeyDown(int /*key*/) {
    return false;
}
void CViewBase::OnSize(int /*cx*/, int /*cy*/) {}

int CViewBase::ClientWidth() const {
    return m_impl->widget ? m_impl->widget->width() : 0;
}

int CViewBase::ClientHeight() const {
    return m_impl->widget ? m_impl->widget->height() : 0;
}

double CViewBase::DevicePixelRatio() const {
    return m_impl->widget ? m_impl->widget->devicePixelRatioF() : 1.0;
}

QWidget* CViewBase::Widget() const {
    return m_impl->widget.data();
}

void CViewBase::PaintNow(CDrawingSurface& dc) {
    // Only window paints come through here. Printed and previewed pages go through OnPrint and are
    // counted in PrintJob.
    ++m_nPaints;
    OnDraw(dc);
}

} // namespace kestrin
