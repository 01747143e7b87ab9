#pragma once
// The view: the frame's client area, showing the document. The platform calls OnDraw with a
// drawing surface over the window whenever the view must be painted (after Invalidate, on
// exposure and resizing), the background already erased to the window colour (white).
// Invalidate never paints by itself: the paint comes from the message loop.
//
// Printing hooks, called by the print machinery for a print job or a preview: preparation
// (default: DoPreparePrinting, the print dialog), begin, one page (default: OnDraw on the
// page's surface) and end. With no page count set one page is printed.
//
// The print commands, for a derived view's command table:
// - OnFilePrint (ID_FILE_PRINT, and ID_FILE_PRINT_DIRECT without the print dialog): prints
//   on the application's printer, which may be a PDF file (the print dialog offers one when
//   no printer is installed). The page's surface starts with the default mapping (one
//   logical unit per device pixel of the printer, from the top-left corner of the printable
//   area) and the view's default font, as the window's does. A PDF file is printed at 600
//   dots per inch, whatever resolution was set before; a printer keeps its own. A printer
//   that cannot start the job gets kPrintFailedMessage in a message box.
// - OnFilePrintPreview (ID_FILE_PRINT_PREVIEW): the preview window over the same printer
//   (at the same resolution), its pages drawn by the same hooks; it can print from there.
//
// Input: the pointer and the keyboard reach the view through the handlers below, in the
// view's logical units (one unit per device-independent pixel, (0, 0) its top-left corner;
// the screen's pixel ratio is applied underneath). The pointer's moves are reported also
// without a button held. The default handlers do nothing (the wheel's returns false: not
// used). OnSize follows every change of the view's size.

#include "CommandTarget.h"
#include "CreateParams.h"
#include "PrintInfo.h"

#include <memory>

class QPrinter;
class QWidget;

namespace kestrin {

class CDocumentBase;
class CDrawingSurface;
class CFrameBase;

class CViewBase : public CCommandTarget {
public:
    CViewBase();
    ~CViewBase() override;

    // Creates the view's window in the frame's client area; false when PreCreateWindow
    // refused.
    bool Create(CFrameBase* parent, CDocumentBase* document);
    virtual bool PreCreateWindow(CCreateParams& cs);
    // After a new or opened document: repaints the whole view.
    virtual void OnInitialUpdate();
    virtual void OnDraw(CDrawingSurface& dc) = 0;

    virtual bool OnPreparePrinting(CPrintInfo& info);
    virtual void OnBeginPrinting(CDrawingSurface& dc, CPrintInfo& info);
    virtual void OnPrint(CDrawingSurface& dc, CPrintInfo& info);
    virtual void OnEndPrinting(CDrawingSurface& dc, CPrintInfo& info);
    // The print dialog for a print job (none for a preview or a direct print); false when
    // the user cancelled.
    bool DoPreparePrinting(CPrintInfo& info);

    void OnFilePrint();
    void OnFilePrintPreview();

    CDocumentBase* GetDocument() const { return m_pDocument; }
    CFrameBase* GetParentFrame() const { return m_pFrame; }

    // Marks the whole view for repainting, with the background erased first when bErase.
    void Invalidate(bool bErase = true);
    // Paints now when a repaint is pending.
    void UpdateWindow();
    // How often the view has been invalidated and painted, for tests.
    int InvalidationCount() const { return m_nInvalidations; }
    int PaintCount() const { return m_nPaints; }
    // How many pages the print hooks have drawn (printed and previewed), for tests.
    int PrintedPageCount() const { return m_nPrintedPages; }

    // Key states of a pointer event (MK_ values, or'ed).
    static constexpr int MK_LBUTTON = 0x0001;
    static constexpr int MK_SHIFT = 0x0004;
    static constexpr int MK_CONTROL = 0x0008;
    // One notch of a wheel.
    static constexpr int WHEEL_DELTA = 120;
    virtual void OnMouseMove(int flags, int x, int y);
    virtual void OnLButtonDown(int flags, int x, int y);
    virtual void OnLButtonUp(int flags, int x, int y);
    virtual void OnMouseLeave();
    // delta: WHEEL_DELTA per notch away from the user.
    virtual bool OnMouseWheel(int flags, int delta, int x, int y);
    // key: the virtual-key code (letters and digits as their upper-case ASCII, VK_ values
    // of ViewKeys below); true when the view used it.
    virtual bool OnKeyDown(int key);
    virtual void OnSize(int cx, int cy);
    // The size of the view in logical units, and device pixels per logical unit.
    int ClientWidth() const;
    int ClientHeight() const;
    double DevicePixelRatio() const;

    QWidget* Widget() const;
    // Paints the view through a surface on the given painter area (the view's paint event).
    void PaintNow(CDrawingSurface& dc);

private:
    // Runs begin, the pages and end on the printer; false when the job could not start.
    bool PrintJob(QPrinter& printer, CPrintInfo& info);

    struct CImpl;
    std::unique_ptr<CImpl> m_impl;
    CDocumentBase* m_pDocument = nullptr;
    CFrameBase* m_pFrame = nullptr;
    int m_nInvalidations = 0;
    int m_nPaints = 0;
    int m_nPrintedPages = 0;
};

// The virtual keys a view is told about besides letters and digits.
namespace ViewKeys {
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SUBTRACT = 0x6D;
} // namespace ViewKeys

inline constexpr const char* kPrintFailedMessage = "印刷を開始できません。";

} // namespace kestrin
