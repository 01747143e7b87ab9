#pragma once
// The drawing surface: the only operations the charts and the view's painting use. A window,
// a printer page, a print preview page, an image file and a test recorder all implement it.
//
// Coordinates are int logical units. Under the default mapping one unit is one device pixel,
// x grows to the right, y downward, (0, 0) is the top-left corner. Nothing drawn through this
// interface sets a colour for text, a background, a text alignment or a brush: the surface's
// defaults apply. Results of the operations are never looked at by the callers, so an
// implementation that cannot do something simply leaves the picture incomplete.
//
// Pens and fonts are handles owned by the surface. Handle 0 is never a created object; the
// pen and the font selected when the surface is handed out are the surface's own "stock"
// objects, returned by the first Select call and selected back by the callers when done.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

using PenHandle = int;
using FontHandle = int;

enum PenStyle : int {
    PS_SOLID = 0,
    PS_DOT = 2,
};

// Mapping modes: the default one-unit-one-pixel mode and the scaled one of the printout.
enum MapMode : int {
    MM_TEXT = 1,
    MM_ANISOTROPIC = 8,
};

// A colour as 0x00bbggrr.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) |
           (static_cast<ColorRef>(b) << 16);
}
constexpr std::uint8_t RedOf(ColorRef c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t GreenOf(ColorRef c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t BlueOf(ColorRef c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

// A font description, field for field the single-byte LOGFONT record of Windows GDI
// (60 bytes), whose layout the print font is described in. Heights and widths are in logical units:
// a positive height is the character cell's height, a negative one the character height without
// internal leading; a width of 0 lets the surface choose the average character width for the
// height. The face name is UTF-8, NUL-terminated.
struct LogFont {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 400;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
static_assert(sizeof(LogFont) == 60, "a logical font description is 60 bytes");

class CDrawingSurface {
public:
    virtual ~CDrawingSurface() = default;

    // Pens: created with a style, a width and a colour; Select returns the pen selected
    // before; Delete frees a pen that is no longer selected.
    virtual PenHandle CreatePen(int style, int width, ColorRef colour) = 0;
    virtual PenHandle SelectPen(PenHandle pen) = 0;
    virtual void DeletePen(PenHandle pen) = 0;

    // Lines: MoveTo sets the start of the next line; LineTo draws from there in the
    // selected pen and makes its end the next start.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;

    // The UTF-8 text in the selected font, its top-left corner at (x, y), drawn whole.
    virtual void TextOut(int x, int y, std::string_view text) = 0;

    // Mapping from logical units to device units.
    virtual void SetMapMode(int mode) = 0;
    virtual void SetWindowOrg(int x, int y) = 0;
    virtual void SetWindowExt(int cx, int cy) = 0;
    virtual void SetViewportOrg(int x, int y) = 0;
    virtual void SetViewportExt(int cx, int cy) = 0;

    // Fonts: the one selected now, its description, a new font from a description (owned by
    // the surface until DeleteFont or the surface's end), and selection returning the font
    // selected before.
    virtual FontHandle GetCurrentFont() = 0;
    virtual LogFont GetFontDescription(FontHandle font) = 0;
    virtual FontHandle CreateFont(const LogFont& description) = 0;
    virtual FontHandle SelectFont(FontHandle font) = 0;
    virtual void DeleteFont(FontHandle font) = 0;
};

} // namespace kestrin
