// TEMPORARY STUB, to be deleted when the real PainterSurface.cpp arrives: a painter surface
// that draws nothing, so that the window links before the drawing code exists.

#include "PainterSurface.h"

#include <QPainter>

namespace kestrin {

CPainterSurface::CPainterSurface(QPainter& painter) : m_painter(painter) {}
CPainterSurface::~CPainterSurface() = default;
LogFont CPainterSurface::DefaultFont() {
    return {};
}
PenHandle CPainterSurface::CreatePen(int, int, ColorRef) {
    return 0;
}
PenHandle CPainterSurface::SelectPen(PenHandle) {
    return 0;
}
void CPainterSurface::DeletePen(PenHandle) {}
void CPainterSurface::MoveTo(int, int) {}
void CPainterSurface::LineTo(int, int) {}
void CPainterSurface::TextOut(int, int, std::string_view) {}
void CPainterSurface::SetMapMode(int) {}
void CPainterSurface::SetWindowOrg(int, int) {}
void CPainterSurface::SetWindowExt(int, int) {}
void CPainterSurface::SetViewportOrg(int, int) {}
void CPainterSurface::SetViewportExt(int, int) {}
FontHandle CPainterSurface::GetCurrentFont() {
    return 0;
}
LogFont CPainterSurface::GetFontDescription(FontHandle) {
    return {};
}
FontHandle CPainterSurface::CreateFont(const LogFont&) {
    return 0;
}
FontHandle CPainterSurface::SelectFont(FontHandle) {
    return 0;
}
void CPainterSurface::DeleteFont(FontHandle) {}

} // namespace kestrin
