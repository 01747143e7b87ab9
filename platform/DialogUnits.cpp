#include "DialogUnits.h"

#include <cassert>
#include <cstdint>

namespace kestrin {

int MulDivRound(int a, int b, int c) {
    assert(c != 0);
    // 64-bit product: template coordinates times font metrics cannot overflow it.
    std::int64_t p = static_cast<std::int64_t>(a) * b;
    std::int64_t d = c;
    if (d < 0) {
        p = -p;
        d = -d;
    }
    const std::int64_t half = d / 2;
    const std::int64_t q = p >= 0 ? (p + half) / d : -((-p + half) / d);
    return static_cast<int>(q);
}

int DialogUnitsToPixelsX(int units, const CDialogBaseUnits& base) {
    return MulDivRound(units, base.cx, 4);
}

int DialogUnitsToPixelsY(int units, const CDialogBaseUnits& base) {
    return MulDivRound(units, base.cy, 8);
}

CPixelRect DialogRectToPixels(int x, int y, int cx, int cy, const CDialogBaseUnits& base) {
    // Corners are converted, not sizes, so neighbouring controls that touch in dialog units
    // touch in pixels too.
    const int left = DialogUnitsToPixelsX(x, base);
    const int top = DialogUnitsToPixelsY(y, base);
    const int right = DialogUnitsToPixelsX(x + cx, base);
    const int bottom = DialogUnitsToPixelsY(y + cy, base);
    return {left, top, right - left, bottom - top};
}

int AverageCharWidthFromAlphabet(int alphabetWidth) {
    return (alphabetWidth / 26 + 1) / 2;
}

std::string_view MapDialogFace(std::string_view templateFace) {
    if (templateFace == "ＭＳ Ｐゴシック") {
        return "IPAPGothic";
    }
    if (templateFace == "ＭＳ ゴシック") {
        return "IPAGothic";
    }
    return templateFace;
}

} // namespace kestrin
