/*
 * Turns the resources' pictures of one character per pixel into Qt images: ToQIcon converts each
 * size of a group through ToQImage, which looks up each opaque pixel in Palette16.
 */
#include "Image16.h"

#include <QPixmap>
#include <cassert>

namespace kestrin::internal {

QRgb Palette16(int index) {
    static constexpr QRgb kPalette[16] = {
        0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
        0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
        0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
    };
    assert(index >= 0 && index < 16);
    return kPalette[index];
}

QImage ToQImage(const CImage16& image) {
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory. The fill makes the skipped 'T' pixels transparent,
    // and also those missing from a short pixel string.
    out.fill(Qt::transparent);
    // Pixels run row by row: with width 16, i = 35 is x 3, y 2. A zero width gives count 0, so the
    // divisions below are not reached.
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    for (std::size_t i = 0; i < count && i < image.pixels.size(); ++i) {
        const char c = image.pixels[i];
        const int x = static_cast<int>(i % static_cast<std::size_t>(image.width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(image.width));
        if (c == 'T') {
            continue;
        }
        int index = 0;
        if (c >= '0' && c <= '9') {
            index = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            index = c - 'a' + 10;
        }
        out.setPixel(x, y, Palette16(index));
    }
    return out;
}

QIcon ToQIcon(const CIconGroup& group) {
    QIcon icon;
    for (const CImage16& image : group.images) {
        icon.addPixmap(QPixmap::fromImage(ToQImage(image)));
    }
    return icon;
}

} // namespace kestrin::internal
