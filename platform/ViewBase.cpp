#include "ViewBase.h"

#include "Application.h"
#include "FrameBase.h"
#include "PainterSurface.h"
#include "Resource.h"
#include "SeamsInternal.h"

#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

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
    if (const auto answer = seams::internal::TakePrintDialogAnswer()) {
        return *answer == IDOK;
    }
    QPrintDialog dialog(&CApplication::Current()->Printer(), Widget());
    dialog.setMinMax(1, info.nMaxPage > 0 ? info.nMaxPage : 1);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    info.nFromPage = dialog.fromPage() > 0 ? dialog.fromPage() : 1;
    info.nToPage = dialog.toPage() > 0 ? dialog.toPage() : info.nFromPage;
    return true;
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
