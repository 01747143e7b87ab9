#pragma once
// The drawing surface over a QPainter: one implementation for the window, the printer and
// the print preview, and image files (PNG through QImage, SVG, PDF). The painter must be
// active for the whole life of the surface; the surface saves the painter's state when it is
// made and restores it when it ends.
//
// How the operations map onto Qt:
// - Pens: PS_SOLID and PS_DOT (a dot and a gap of one pen width each; the other classic
//   styles dashed, and PS_NULL draws nothing), width in logical units so that it scales with
//   the mapping like the lines (width 0: always one device pixel), no anti-aliasing. Solid
//   lines cover both end points, so frames close at their corners; dotted lines have flat
//   ends so that their gaps stay open.
// - Text: black, on no background, its top-left corner (the top of the character cell) at
//   the point, drawn whole and never clipped.
// - Mapping: MM_TEXT maps logical (x, y) to (x - window origin + viewport origin);
//   MM_ANISOTROPIC scales by viewport extent / window extent on each axis. The transform the
//   painter had when the surface was made stays underneath (a widget's own offset, say).
//   Extents are kept only in MM_ANISOTROPIC; an extent of 0 is refused and changes nothing.
// - Fonts by description: lfHeight > 0 is the character cell's height (ascent + descent),
//   < 0 the character height (the em), 0 the default view font's size, each to the nearest
//   whole em size (the font engine renders no other); lfWidth > 0 stretches the font so that
//   its average character (the letter x) is that wide, 0 keeps its natural width. Weight, italic,
//   underline, strike-out and face name are used; escapement, orientation, character set,
//   precision, quality and pitch are kept in the description but do not change the drawing. Sizes
//   are logical units, so the mapping scales text too.
//
// Handles: the stock pen (solid black, width 1) and the default font are selected when the
// surface starts; they cannot be deleted. Deleting a selected pen or font does nothing.
// Selecting a handle that is not a live object is a programming error (asserted) and selects
// nothing.

#include "DrawingSurface.h"

#include <QFont>
#include <QPen>
#include <QPointF>
#include <QTransform>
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
    // logical units high, which the charts' label positions assume. A Japanese face (IPA
    // Gothic, Debian's fonts-ipafont-gothic) so that the Japanese texts are readable.
    static LogFont DefaultFont();

    // The Qt font a description gives on this surface's device (sizes in logical units).
    QFont FontFor(const LogFont& description) const;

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
    struct FontEntry {
        LogFont description;
        QFont font;
        qreal ascent; // logical units from the cell's top to the baseline
    };
    static constexpr PenHandle kStockPen = 1;
    static constexpr FontHandle kStockFont = 1;

    FontEntry MakeFontEntry(const LogFont& description) const;
    void ApplyMapping();

    QPainter& m_painter;
    QTransform m_baseTransform;
    std::map<PenHandle, QPen> m_pens;
    std::map<FontHandle, FontEntry> m_fonts;
    int m_nextHandle = 2;
    PenHandle m_selectedPen = kStockPen;
    FontHandle m_selectedFont = kStockFont;
    QPointF m_current;
    int m_mapMode = MM_TEXT;
    int m_windowOrgX = 0, m_windowOrgY = 0;
    int m_windowExtX = 1, m_windowExtY = 1;
    int m_viewportOrgX = 0, m_viewportOrgY = 0;
    int m_viewportExtX = 1, m_viewportExtY = 1;
};

} // namespace kestrin
