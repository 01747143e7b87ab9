#pragma once
// A drawing surface that draws nothing and records every operation, with its arguments and
// the handle it returned, in call order. Tests read the record to see exactly what a chart
// asked for: coordinates, texts, pens and their order; benchmarks paint through it. Test
// support only: no program draws on it.
//
// It behaves like a real surface where callers can tell: handles are unique and never 0,
// SelectPen/SelectFont return the object selected before, the surface starts with its own
// stock pen (solid, width 1, black) and stock font selected, and the current point follows
// MoveTo/LineTo. It checks nothing else; misuse such as deleting a selected pen is recorded
// as it comes, for the test to see.

#include "DrawingSurface.h"

#include <map>
#include <string>
#include <vector>

namespace kestrin {

enum class SurfaceOp {
    CreatePen,
    SelectPen,
    DeletePen,
    MoveTo,
    LineTo,
    TextOut,
    SetMapMode,
    SetWindowOrg,
    SetWindowExt,
    SetViewportOrg,
    SetViewportExt,
    GetCurrentFont,
    GetFontDescription,
    CreateFont,
    SelectFont,
    DeleteFont,
};

// One recorded operation. Only the fields the operation passes or returns are set:
// CreatePen: style, width, colour, result. SelectPen: handle, result. DeletePen: handle.
// MoveTo, LineTo, TextOut and the four mapping setters: x, y (extents as x, y), text.
// SetMapMode: x is the mode. GetCurrentFont: result. GetFontDescription: handle and the
// description returned in font. CreateFont: font, result. SelectFont: handle, result.
// DeleteFont: handle.
struct SurfaceCall {
    SurfaceOp op = SurfaceOp::MoveTo;
    int x = 0;
    int y = 0;
    int style = 0;
    int width = 0;
    ColorRef colour = 0;
    int handle = 0;
    int result = 0;
    std::string text;
    LogFont font;

    std::string ToString() const; // for failure messages: "LineTo(460, 100)"
};

// A line as it reached the surface: from the current point to the LineTo point, in the pen
// selected at that moment.
struct RecordedLine {
    int x1, y1, x2, y2;
    int style;
    ColorRef colour;
    bool operator==(const RecordedLine&) const = default;
};

struct RecordedText {
    int x, y;
    std::string text;
    bool operator==(const RecordedText&) const = default;
};

class CRecordingSurface final : public CDrawingSurface {
public:
    static constexpr PenHandle kStockPen = 1;
    static constexpr FontHandle kStockFont = 1;

    // The stock font's description: a 16-unit cell, as a window's default font.
    explicit CRecordingSurface(const LogFont& stockFont = DefaultDescription());

    static LogFont DefaultDescription();

    const std::vector<SurfaceCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

    // Views of the record.
    std::vector<RecordedLine> Lines() const;
    std::vector<RecordedText> Texts() const;
    std::vector<SurfaceCall> PenCalls() const; // CreatePen, SelectPen and DeletePen only
    std::string Dump() const;                  // every call, one a line

    PenHandle SelectedPen() const { return m_selectedPen; }
    FontHandle SelectedFont() const { return m_selectedFont; }
    // Pens and fonts created and not yet deleted (the stock objects are not counted).
    std::size_t LivePens() const { return m_pens.size() - 1; }
    std::size_t LiveFonts() const { return m_fonts.size() - 1; }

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
    struct PenInfo {
        int style;
        int width;
        ColorRef colour;
    };
    SurfaceCall& Record(SurfaceOp op);

    std::vector<SurfaceCall> m_calls;
    std::map<PenHandle, PenInfo> m_pens;
    std::map<FontHandle, LogFont> m_fonts;
    int m_nextHandle = 2;
    PenHandle m_selectedPen = kStockPen;
    FontHandle m_selectedFont = kStockFont;
};

} // namespace kestrin
