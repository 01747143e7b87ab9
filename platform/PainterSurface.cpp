/*
 * Translates handle-based drawing calls into QPainter calls. Pens and fonts live in two tables
 * keyed by handle, and selecting one both records its handle and hands the Qt object to the
 * painter, so the two stay in step. Changes of mode, origin or extent only store numbers, from
 * which ApplyMapping then rebuilds the whole transform. Lines and text pass logical coordinates
 * and leave the scaling to that transform.
 */
#include "PainterSurface.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestrin {
namespace {

constexpr const char* kDefaultFace = "IPAGothic";
constexpr int kDefaultCellHeight = 16;
// Font sizes beyond this many logical units are limited to it: nothing the charts draw
// needs more, and the font engine should never be asked for glyphs of absurd size.
constexpr qreal kMaxFontUnits = 16384.0;

QPen MakePen(int style, int width, ColorRef colour) {
    QPen pen(QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)));
    // Width 0 is the one-device-pixel pen; any other width is in logical units.
    pen.setWidth(std::abs(width));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (style) {
    case PS_SOLID:
        break;
    // The pattern counts in pen widths. A square cap would add half a width to each end: at width
    // 2, a dot of 2 units would grow to 4 and fill the gap of 2, hence the flat cap.
    case PS_DOT:
        pen.setDashPattern({1.0, 1.0});
        pen.setCapStyle(Qt::FlatCap);
        break;
    case 1: // dash
        pen.setStyle(Qt::DashLine);
        pen.setCapStyle(Qt::FlatCap);
        break;
    case 3: // dash dot
        pen.setStyle(Qt::DashDotLine);
        pen.setCapStyle(Qt::FlatCap);
        break;
    case 4: // dash dot dot
        pen.setStyle(Qt::DashDotDotLine);
        pen.setCapStyle(Qt::FlatCap);
        break;
    case 5: // null
        pen.setStyle(Qt::NoPen);
        break;
    default:
        break;
    }
    return pen;
}

QString FaceName(const LogFont& description) {
    // The name may fill its array without a terminating zero, so the search for its end is bounded
    // by the array's size.
    const std::size_t n = strnlen(description.lfFaceName, sizeof description.lfFaceName);
    return n == 0 ? QString::fromLatin1(kDefaultFace)
                  : QString::fromUtf8(description.lfFaceName, static_cast<qsizetype>(n));
}

} // namespace

LogFont CPainterSurface::DefaultFont() {
    LogFont f;
    f.lfHeight = kDefaultCellHeight;
    f.lfWidth = 0;
    f.lfWeight = 400;
    f.lfCharSet = 128; // Shift-JIS: the texts are Japanese
    std::strncpy(f.lfFaceName, kDefaultFace, sizeof f.lfFaceName - 1);
    return f;
}

CPainterSurface::CPainterSurface(QPainter& painter) : m_painter(painter) {
    assert(painter.isActive());
    m_painter.save();
    // Has to be read before ApplyMapping runs, because that replaces the painter's world transform
    // with one built on this.
    m_baseTransform = m_painter.worldTransform();
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.setBrush(Qt::NoBrush);
    m_pens[kStockPen] = MakePen(PS_SOLID, 1, Rgb(0, 0, 0));
    m_fonts.emplace(kStockFont, MakeFontEntry(DefaultFont()));
    m_painter.setPen(m_pens[kStockPen]);
    m_painter.setFont(m_fonts.at(kStockFont).font);
    ApplyMapping();
}

CPainterSurface::~CPainterSurface() {
    m_painter.restore();
}

QFont CPainterSurface::FontFor(const LogFont& description) const {
    QFont font;
    font.setFamilies(
        {FaceName(description), QString::fromLatin1(kDefaultFace), QStringLiteral("IPAPGothic")});
    font.setStyleStrategy(QFont::PreferOutline);
    font.setWeight(description.lfWeight <= 0
                       ? QFont::Normal
                       : static_cast<QFont::Weight>(std::clamp(description.lfWeight, 1, 1000)));
    font.setItalic(description.lfItalic != 0);
    font.setUnderline(description.lfUnderline != 0);
    font.setStrikeOut(description.lfStrikeOut != 0);

    QPaintDevice* device = m_painter.device();
    // The cell height (ascent + descent) is a fixed fraction of the em for a face.
    QFont reference = font;
    // A large size keeps rounding in the metrics small against the ratio. At a ratio of 1.25, a
    // height of 20 becomes an em of 16, while -20 is an em of 20 as it stands.
    reference.setPixelSize(1000);
    const qreal cellPerEm = QFontMetricsF(reference, device).height() / 1000.0;

    qreal em = 0.0;
    if (description.lfHeight > 0) {
        em = description.lfHeight / cellPerEm;
    } else if (description.lfHeight < 0) {
        em = -static_cast<qreal>(description.lfHeight);
    } else {
        em = kDefaultCellHeight / cellPerEm;
    }
    if (!(em > 0.0)) { // a face without metrics
        em = kDefaultCellHeight;
    }
    // The font engine sizes outlines in whole pixels whatever is asked, so ask for the
    // whole size nearest the wanted one: a 16-unit cell is IPA Gothic at 15 units (16.1).
    // Pixel sizes are in the painter's logical units, so the mapping scales them.
    font.setPixelSize(std::max(1, qRound(std::min(em, kMaxFontUnits))));

    // Comes after the pixel size is set, because the advance measured here depends on it. The
    // stretch is a percentage: a natural width of 8 with lfWidth 6 or -6 gives 75.
    if (description.lfWidth != 0) {
        const qreal natural = QFontMetricsF(font, device).horizontalAdvance(QLatin1Char('x'));
        if (natural > 0.0) {
            const qreal wanted =
                std::min(std::abs(static_cast<qreal>(description.lfWidth)), kMaxFontUnits);
            font.setStretch(std::clamp(qRound(100.0 * wanted / natural), 1, 4000));
        }
    }
    return font;
}

CPainterSurface::FontEntry CPainterSurface::MakeFontEntry(const LogFont& description) const {
    FontEntry e{description, FontFor(description), 0.0};
    e.ascent = QFontMetricsF(e.font, m_painter.device()).ascent();
    return e;
}

PenHandle CPainterSurface::CreatePen(int style, int width, ColorRef colour) {
    // Pens and fonts share this counter, which starts above the stock handles, so new objects do
    // not replace those.
    const PenHandle h = m_nextHandle++;
    m_pens[h] = MakePen(style, width, colour);
    return h;
}

PenHandle CPainterSurface::SelectPen(PenHandle pen) {
    const PenHandle previous = m_selectedPen;
    const auto it = m_pens.find(pen);
    assert(it != m_pens.end());
    if (it != m_pens.end()) {
        m_selectedPen = pen;
        m_painter.setPen(it->second);
    }
    return previous;
}

void CPainterSurface::DeletePen(PenHandle pen) {
    // The selected pen has to stay in the table because TextOut fetches it with at(), which throws
    // for a missing key.
    if (pen != kStockPen && pen != m_selectedPen) {
        m_pens.erase(pen);
    }
}

void CPainterSurface::MoveTo(int x, int y) {
    m_current = QPointF(x, y);
}

void CPainterSurface::LineTo(int x, int y) {
    const QPointF end(x, y);
    // Both points are logical, so a mapping change between MoveTo and LineTo shifts the start of
    // the line too.
    m_painter.drawLine(m_current, end);
    m_current = end;
}

void CPainterSurface::TextOut(int x, int y, std::string_view text) {
    const FontEntry& f = m_fonts.at(m_selectedFont);
    // Text has its own colour, black, whatever pen is selected for lines.
    m_painter.setPen(QPen(QColor(0, 0, 0)));
    // drawText takes the baseline, not the top: y 100 with an ascent of 13 puts the baseline at
    // 113.
    m_painter.drawText(QPointF(x, y + f.ascent),
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    m_painter.setPen(m_pens.at(m_selectedPen));
}

void CPainterSurface::SetMapMode(int mode) {
    // Extents of 1 bring the scale back to 1, but the origins survive the switch. MM_ANISOTROPIC
    // starts from the extents already stored, and any other mode leaves the current one in force.
    if (mode == MM_TEXT) {
        m_mapMode = mode;
        m_windowExtX = m_windowExtY = m_viewportExtX = m_viewportExtY = 1;
    } else if (mode == MM_ANISOTROPIC) {
        m_mapMode = mode;
    }
    ApplyMapping();
}

void CPainterSurface::SetWindowOrg(int x, int y) {
    m_windowOrgX = x;
    m_windowOrgY = y;
    ApplyMapping();
}

void CPainterSurface::SetWindowExt(int cx, int cy) {
    // ApplyMapping divides by the window extent, so a zero must not be stored. Callers set the
    // mode before the extents.
    if (m_mapMode != MM_ANISOTROPIC || cx == 0 || cy == 0) {
        return;
    }
    m_windowExtX = cx;
    m_windowExtY = cy;
    ApplyMapping();
}

void CPainterSurface::SetViewportOrg(int x, int y) {
    m_viewportOrgX = x;
    m_viewportOrgY = y;
    ApplyMapping();
}

void CPainterSurface::SetViewportExt(int cx, int cy) {
    if (m_mapMode != MM_ANISOTROPIC || cx == 0 || cy == 0) {
        return;
    }
    m_viewportExtX = cx;
    m_viewportExtY = cy;
    ApplyMapping();
}

void CPainterSurface::ApplyMapping() {
    // device = (logical - window origin) * viewport extent / window extent + viewport origin
    QTransform m;
    // The call made last acts on a point first. With window origin 10, viewport extent 200 over
    // window extent 100 and viewport origin 5, x 30 becomes (30 - 10) * 2 + 5 = 45. The base
    // transform, as the right-hand factor, is applied after all of this.
    m.translate(m_viewportOrgX, m_viewportOrgY);
    m.scale(static_cast<qreal>(m_viewportExtX) / m_windowExtX,
            static_cast<qreal>(m_viewportExtY) / m_windowExtY);
    m.translate(-m_windowOrgX, -m_windowOrgY);
    m_painter.setWorldTransform(m * m_baseTransform);
}

FontHandle CPainterSurface::GetCurrentFont() {
    return m_selectedFont;
}

LogFont CPainterSurface::GetFontDescription(FontHandle font) {
    const auto it = m_fonts.find(font);
    assert(it != m_fonts.end());
    // Gives back the description as CreateFont received it, not the size or face that FontFor
    // settled on.
    return it != m_fonts.end() ? it->second.description : LogFont{};
}

FontHandle CPainterSurface::CreateFont(const LogFont& description) {
    const FontHandle h = m_nextHandle++;
    m_fonts.emplace(h, MakeFontEntry(description));
    return h;
}

FontHandle CPainterSurface::SelectFont(FontHandle font) {
    const FontHandle previous = m_selectedFont;
    const auto it = m_fonts.find(font);
    assert(it != m_fonts.end());
    if (it != m_fonts.end()) {
        m_selectedFont = font;
        m_painter.setFont(it->second.font);
    }
    return previous;
}

void CPainterSurface::DeleteFont(FontHandle font) {
    // TextOut also looks up the selected font with at(), so its entry must remain.
    if (font != kStockFont && font != m_selectedFont) {
        m_fonts.erase(font);
    }
}

} // namespace kestrin
