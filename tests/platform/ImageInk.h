#pragma once
// Reading drawn pictures back: pixels of a colour, and the box of dark (text) pixels.

#include <QColor>
#include <QImage>
#include <QRect>

namespace kestrin::test {

inline bool IsColour(const QImage& image, int x, int y, QColor c) {
    return image.pixelColor(x, y).rgb() == c.rgb();
}

// Pixels of exactly this colour on the row y from x1 to x2 (inclusive).
inline int CountOnRow(const QImage& image, int y, int x1, int x2, QColor c) {
    int n = 0;
    for (int x = x1; x <= x2; ++x) {
        n += IsColour(image, x, y, c) ? 1 : 0;
    }
    return n;
}

// The smallest rectangle holding every pixel inside area whose darkest channel is below
// 128 (black text, anti-aliased); empty when there is none.
inline QRect InkBox(const QImage& image, QRect area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 128 && c.green() < 128 && c.blue() < 128) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// The vertical middle of a box, in pixel rows (a box of rows 10..13 has its middle at 11.5).
inline double MiddleRow(QRect box) {
    return (box.top() + box.bottom()) / 2.0;
}

} // namespace kestrin::test
