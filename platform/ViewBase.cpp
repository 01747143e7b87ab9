#include "ViewBase.h"

#include "AppContext.h"
#include "CreateParams.h"
#include "MessageBox.h"
#include "PainterSurface.h"
#include "StandardIds.h"
#include "TestHook.h"

#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace kestrin {

namespace {

class CViewWidget final : public QWidget {
public:
    explicit CViewWidget(CViewBase& owner) : m_owner(owner) {
        // Every paint erases the whole area itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        CPainterSurface surface(painter);
        m_owner.PaintNow(surface);
    }

private:
    CViewBase& m_owner;
};

// A PDF file is printed at the resolution of a common printer: the print scale is fixed in
// device units, so this gives the file the page such a printer prints. A printer keeps its
// own resolution.
constexpr int kPdfFileDpi = 600;

void UseFileResolution(QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.resolution() != kPdfFileDpi) {
        printer.setResolution(kPdfFileDpi);
    }
}

} // namespace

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
void CViewBase::OnPrint(CDrawingSurface& dc, CPrintInfo& /*info*/) {
    OnDraw(dc);
}
void CViewBase::OnEndPrinting(CDrawingSurface& /*dc*/, CPrintInfo& /*info*/) {}

bool CViewBase::DoPreparePrinting(CPrintInfo& info) {
    if (info.bPreview || info.bDirect) {
        return true;
    }
    if (CTestHook* hook = TestHook()) {
        if (const auto answer = hook->AnswerPrintDialog()) {
            return *answer == IDOK;
        }
    }
    QPrintDialog dialog(&CAppContext::Current()->Printer(), Widget());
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
    if (!painter.begin(&printer)) {
        return false;
    }
    {
        CPainterSurface job(painter);
        OnBeginPrinting(job, info);
    }
    // Without a page count the job is its first page.
    const int last = info.nMaxPage > 0 ? std::min(info.nToPage, info.nMaxPage) : info.nFromPage;
    for (info.nCurPage = info.nFromPage; info.nCurPage <= last && info.bContinuePrinting;
         ++info.nCurPage) {
        if (info.nCurPage != info.nFromPage) {
            printer.newPage();
        }
        // Every page starts from the default mapping and font.
        CPainterSurface page(painter);
        ++m_nPrintedPages;
        OnPrint(page, info);
    }
    {
        CPainterSurface job(painter);
        OnEndPrinting(job, info);
    }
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
    if (!answer && strict) {
        return;
    }
    QPrinter& printer = CAppContext::Current()->Printer();
    UseFileResolution(printer);
    QPrintPreviewDialog dialog(&printer, internal::MainWindowWidget());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &dialog, info, answer](QPrinter* printer) {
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
    ++m_nInvalidations;
    if (m_impl->widget) {
        m_impl->widget->update();
    }
}

void CViewBase::UpdateWindow() {
    if (m_impl->widget && m_impl->widget->isVisible()) {
        m_impl->widget->repaint();
    }
}

QWidget* CViewBase::Widget() const {
    return m_impl->widget.data();
}

void CViewBase::PaintNow(CDrawingSurface& dc) {
    ++m_nPaints;
    OnDraw(dc);
}

} // namespace kestrin
