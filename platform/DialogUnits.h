#pragma once
// Dialog units: template positions and sizes are given in units of the dialog font. A
// horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its character height; pixels = units * base / 4 (or / 8), rounded to the nearest
// integer with halves away from zero.

#include <string_view>

namespace kestrin {

struct CDialogBaseUnits {
    int cx = 0; // average character width in pixels
    int cy = 0; // character height in pixels
};

struct CPixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CPixelRect&) const = default;
};

// a * b / c rounded to nearest, halves away from zero; c must not be 0.
int MulDivRound(int a, int b, int c);

int DialogUnitsToPixelsX(int units, const CDialogBaseUnits& base);
int DialogUnitsToPixelsY(int units, const CDialogBaseUnits& base);
CPixelRect DialogRectToPixels(int x, int y, int cx, int cy, const CDialogBaseUnits& base);

// The average character width from the width of the 52 letters A-Z a-z, as the dialog
// manager averages it: (width / 26 + 1) / 2.
int AverageCharWidthFromAlphabet(int alphabetWidth);

// The installed face that stands for a face named in a template (the Japanese proportional
// gothic for "ＭＳ Ｐゴシック", the fixed-pitch one for "ＭＳ ゴシック"); other names as given.
std::string_view MapDialogFace(std::string_view templateFace);

} // namespace kestrin
