#pragma once
// The drawing surface over a QPainter: one implementation for the window, the printer and
// the print preview, and image files (PNG through QImage, SVG, PDF). The painter must be
// active for the whole life of the surface; the surface saves the painter's state when it is
// made and restores it when it ends.

#include "DrawingSurface.h"

#include <QFont>
#include <QPen>
#include <map>

class QPainter;

namespace kestrin {

class CPainterSurface final : public CDrawingSurface {
public:
    // The surface starts in MM_TEXT with the default view font (DefaultFont()) and a solid
    // black pen of width 1 selected, as the window's drawing context does.
    explicit CPainterSurface(QPainter& painter);
    ~CPainterSurface() override;
    CPainterSurface(const CPainterSurface&) = delete;
    CPainterSurface& operator=(const CPainterSurface&) = delete;

    // The font a view draws with when nobody selected another: its character cell is 16
    // logical units high, which the charts' label positions assume.
    static LogFont DefaultFont();

    PenHandle CreatePen(int style, int width, ColorRef colour) override;
    PenHandle SelectPen(PenHandle pen) override;
    void DeletePen(PenHandle pen) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, std::string_view text) override;
    void SetMapMode(int mode) override;
    void SetWindowOrg(int x, int y) override;
    void SetWindowExt(int cx, int cy) override;
    void SetViewportOrg(int x, int y) override;
    void SetViewportExt(int cx, int cy) override;
    FontHandle GetCurrentFont() override;
    LogFont GetFontDescription(FontHandle font) override;
    FontHandle CreateFont(const LogFont& description) override;
    FontHandle SelectFont(FontHandle font) override;
    void DeleteFont(FontHandle font) override;

private:
    QPainter& m_painter;
    // Implementation state (pens, fonts, mapping, current point) is the implementer's.
};

} // namespace kestrin
