/*
 * Keeps two things side by side: a list of every call made, and the live state of pens, fonts and
 * selection that decides what the calls return. Each operation updates the state where the handle
 * allows it and then appends its entry, so a call that changes nothing is still on record. The
 * views at the end work from the list alone, and the line view rebuilds pen and position from it
 * instead of using the live state.
 */
#include "RecordingSurface.h"

#include <cstring>
#include <sstream>

namespace kestrin {
namespace {

const char* OpName(SurfaceOp op) {
    switch (op) {
    case SurfaceOp::CreatePen:
        return "CreatePen";
    case SurfaceOp::SelectPen:
        return "SelectPen";
    case SurfaceOp::DeletePen:
        return "DeletePen";
    case SurfaceOp::MoveTo:
        return "MoveTo";
    case SurfaceOp::LineTo:
        return "LineTo";
    case SurfaceOp::TextOut:
        return "TextOut";
    case SurfaceOp::SetMapMode:
        return "SetMapMode";
    case SurfaceOp::SetWindowOrg:
        return "SetWindowOrg";
    case SurfaceOp::SetWindowExt:
        return "SetWindowExt";
    case SurfaceOp::SetViewportOrg:
        return "SetViewportOrg";
    case SurfaceOp::SetViewportExt:
        return "SetViewportExt";
    case SurfaceOp::GetCurrentFont:
        return "GetCurrentFont";
    case SurfaceOp::GetFontDescription:
        return "GetFontDescription";
    case SurfaceOp::CreateFont:
        return "CreateFont";
    case SurfaceOp::SelectFont:
        return "SelectFont";
    case SurfaceOp::DeleteFont:
        return "DeleteFont";
    }
    // Reached only by a value outside the enumeration. Without a default label above, a compiler
    // can warn when a new operation has no name here.
    return "?";
}

} // namespace

// Each case closes the bracket opened before the switch, and operations that return something add
// it after an arrow: selecting pen 2 while the stock pen is current gives "SelectPen(2) -> 1".
std::string SurfaceCall::ToString() const {
    std::ostringstream s;
    s << OpName(op) << '(';
    switch (op) {
    case SurfaceOp::CreatePen:
        // The casts make the colour parts print as numbers; a byte-sized type would come out as a
        // character.
        s << style << ", " << width << ", RGB(" << int(RedOf(colour)) << ',' << int(GreenOf(colour))
          << ',' << int(BlueOf(colour)) << ")) -> " << result;
        break;
    case SurfaceOp::SelectPen:
    case SurfaceOp::SelectFont:
        s << handle << ") -> " << result;
        break;
    case SurfaceOp::DeletePen:
    case SurfaceOp::DeleteFont:
        s << handle << ')';
        break;
    case SurfaceOp::TextOut:
        s << x << ", " << y << ", \"" << text << "\")";
        break;
    case SurfaceOp::SetMapMode:
        s << x << ')';
        break;
    case SurfaceOp::GetCurrentFont:
        s << ") -> " << result;
        break;
    case SurfaceOp::GetFontDescription:
        s << handle << ") -> {" << font.lfHeight << ", " << font.lfWidth << ", \""
          << font.lfFaceName << "\"}";
        break;
    case SurfaceOp::CreateFont:
        s << '{' << font.lfHeight << ", " << font.lfWidth << ", \"" << font.lfFaceName << "\"}) -> "
          << result;
        break;
    // MoveTo, LineTo and the four window and viewport setters, which all keep their two arguments
    // in x and y. A new operation with other fields needs its own case.
    default:
        s << x << ", " << y << ')';
        break;
    }
    return s.str();
}

LogFont CRecordingSurface::DefaultDescription() {
    LogFont f;
    f.lfHeight = 16;
    std::strncpy(f.lfFaceName, "System", sizeof f.lfFaceName - 1);
    return f;
}

// The stock objects go straight into the maps, not through Record(), so the record starts empty.
// They are never erased, which is why the live counts can subtract one.
CRecordingSurface::CRecordingSurface(const LogFont& stockFont) {
    m_pens[kStockPen] = {PS_SOLID, 1, Rgb(0, 0, 0)};
    m_fonts[kStockFont] = stockFont;
}

// The reference is good only until the next call is recorded, as the vector may then move its
// entries. Callers fill it in at once.
SurfaceCall& CRecordingSurface::Record(SurfaceOp op) {
    SurfaceCall& c = m_calls.emplace_back();
    c.op = op;
    return c;
}

PenHandle CRecordingSurface::CreatePen(int style, int width, ColorRef colour) {
    // Pens and fonts draw from one counter that starts at 2, so no created handle equals another
    // or a stock handle, and a deleted number does not come back.
    const PenHandle h = m_nextHandle++;
    m_pens[h] = {style, width, colour};
    SurfaceCall& c = Record(SurfaceOp::CreatePen);
    c.style = style;
    c.width = width;
    c.colour = colour;
    c.result = h;
    return h;
}

PenHandle CRecordingSurface::SelectPen(PenHandle pen) {
    const PenHandle previous = m_selectedPen;
    // An unknown or deleted handle leaves the selection as it was. The call is recorded all the
    // same, and the return value is the current pen in either case.
    if (m_pens.count(pen) != 0) {
        m_selectedPen = pen;
    }
    SurfaceCall& c = Record(SurfaceOp::SelectPen);
    c.handle = pen;
    c.result = previous;
    return previous;
}

void CRecordingSurface::DeletePen(PenHandle pen) {
    // The stock pen and the selected pen stay in the map, so m_selectedPen always names an
    // existing entry. A created pen deleted while selected therefore still counts in LivePens().
    if (pen != kStockPen && pen != m_selectedPen) {
        m_pens.erase(pen);
    }
    Record(SurfaceOp::DeletePen).handle = pen;
}

void CRecordingSurface::MoveTo(int x, int y) {
    SurfaceCall& c = Record(SurfaceOp::MoveTo);
    c.x = x;
    c.y = y;
}

void CRecordingSurface::LineTo(int x, int y) {
    SurfaceCall& c = Record(SurfaceOp::LineTo);
    c.x = x;
    c.y = y;
}

void CRecordingSurface::TextOut(int x, int y, std::string_view text) {
    SurfaceCall& c = Record(SurfaceOp::TextOut);
    c.x = x;
    c.y = y;
    // Copied, because the record outlives the caller's text.
    c.text = std::string(text);
}

void CRecordingSurface::SetMapMode(int mode) {
    Record(SurfaceOp::SetMapMode).x = mode;
}

void CRecordingSurface::SetWindowOrg(int x, int y) {
    SurfaceCall& c = Record(SurfaceOp::SetWindowOrg);
    c.x = x;
    c.y = y;
}

void CRecordingSurface::SetWindowExt(int cx, int cy) {
    SurfaceCall& c = Record(SurfaceOp::SetWindowExt);
    c.x = cx;
    c.y = cy;
}

void CRecordingSurface::SetViewportOrg(int x, int y) {
    SurfaceCall& c = Record(SurfaceOp::SetViewportOrg);
    c.x = x;
    c.y = y;
}

void CRecordingSurface::SetViewportExt(int cx, int cy) {
    SurfaceCall& c = Record(SurfaceOp::SetViewportExt);
    c.x = cx;
    c.y = cy;
}

FontHandle CRecordingSurface::GetCurrentFont() {
    Record(SurfaceOp::GetCurrentFont).result = m_selectedFont;
    return m_selectedFont;
}

LogFont CRecordingSurface::GetFontDescription(FontHandle font) {
    const auto it = m_fonts.find(font);
    // An unknown handle gives a default LogFont, and the record shows the same description the
    // caller gets.
    const LogFont description = it != m_fonts.end() ? it->second : LogFont{};
    SurfaceCall& c = Record(SurfaceOp::GetFontDescription);
    c.handle = font;
    c.font = description;
    return description;
}

FontHandle CRecordingSurface::CreateFont(const LogFont& description) {
    const FontHandle h = m_nextHandle++;
    m_fonts[h] = description;
    SurfaceCall& c = Record(SurfaceOp::CreateFont);
    c.font = description;
    c.result = h;
    return h;
}

FontHandle CRecordingSurface::SelectFont(FontHandle font) {
    const FontHandle previous = m_selectedFont;
    // The same rule as for pens: only a known font becomes the selected one.
    if (m_fonts.count(font) != 0) {
        m_selectedFont = font;
    }
    SurfaceCall& c = Record(SurfaceOp::SelectFont);
    c.handle = font;
    c.result = previous;
    return previous;
}

void CRecordingSurface::DeleteFont(FontHandle font) {
    // As with pens, the stock font and the selected font are kept, while the request itself is
    // recorded below.
    if (font != kStockFont && font != m_selectedFont) {
        m_fonts.erase(font);
    }
    Record(SurfaceOp::DeleteFont).handle = font;
}

// Needs a record that reaches back to the pens' creation, since it starts from the stock pen at
// (0, 0) and learns of other pens only from their CreatePen entries.
std::vector<RecordedLine> CRecordingSurface::Lines() const {
    // Replays the record: the pens as they were created and selected, the current point.
    std::map<PenHandle, PenInfo> pens{{kStockPen, {PS_SOLID, 1, Rgb(0, 0, 0)}}};
    PenHandle selected = kStockPen;
    int cx = 0;
    int cy = 0;
    std::vector<RecordedLine> lines;
    for (const SurfaceCall& c : m_calls) {
        switch (c.op) {
        case SurfaceOp::CreatePen:
            pens[c.result] = {c.style, c.width, c.colour};
            break;
        case SurfaceOp::SelectPen:
            // Mirrors SelectPen(), so a selection the surface did not follow does not change the
            // colour here either. DeletePen needs no case: handles are not reused, so an old entry
            // does no harm.
            if (pens.count(c.handle) != 0) {
                selected = c.handle;
            }
            break;
        case SurfaceOp::MoveTo:
            cx = c.x;
            cy = c.y;
            break;
        case SurfaceOp::LineTo: {
            const PenInfo& p = pens[selected];
            // The end of one line is the start of the next: MoveTo(10, 20), LineTo(30, 40),
            // LineTo(50, 40) gives (10, 20)-(30, 40) and (30, 40)-(50, 40).
            lines.push_back({cx, cy, c.x, c.y, p.style, p.colour});
            cx = c.x;
            cy = c.y;
            break;
        }
        default:
            break;
        }
    }
    return lines;
}

std::vector<RecordedText> CRecordingSurface::Texts() const {
    std::vector<RecordedText> texts;
    for (const SurfaceCall& c : m_calls) {
        if (c.op == SurfaceOp::TextOut) {
            texts.push_back({c.x, c.y, c.text});
        }
    }
    return texts;
}

// Includes selections and deletions that had no effect, so the order a caller used can be checked
// call by call.
std::vector<SurfaceCall> CRecordingSurface::PenCalls() const {
    std::vector<SurfaceCall> pens;
    for (const SurfaceCall& c : m_calls) {
        if (c.op == SurfaceOp::CreatePen || c.op == SurfaceOp::SelectPen ||
            c.op == SurfaceOp::DeletePen) {
            pens.push_back(c);
        }
    }
    return pens;
}

std::string CRecordingSurface::Dump() const {
    std::string out;
    for (const SurfaceCall& c : m_calls) {
        out += c.ToString();
        out += '\n';
    }
    return out;
}

} // namespace kestrin
