#pragma once
// Drawing a picture into an image file: PNG (a QImage), SVG (Qt's SVG generator) or PDF (a
// one-page QPdfWriter document), each on a white page.
//
// The page is size device units: pixels of the PNG, user units of the SVG, and for the PDF
// pixels at the given resolution (dots per inch), which also fixes the PDF page's size (in
// whole points, rounded up). The picture is drawn once through a CPainterSurface over the whole
// page, starting at the default mapping (one logical unit per device unit).
//
// The file is encoded in memory and handed whole to a CReplacingFileSink: it takes the place of
// whatever stood at the path only when complete, a failure anywhere leaves that untouched, and
// the sink's refusals (a read-only file, a folder, an empty path) come before anything is
// drawn. The path is used byte for byte, whatever its encoding. Needs a QGuiApplication
// (fonts).

#include "DrawingSurface.h"

#include <QSize>
#include <functional>
#include <optional>
#include <string>

namespace kestrin {

enum class PictureFormat { Png, Svg, Pdf };

enum class PictureStatus {
    Ok,
    BadSize,     // width or height outside 1 .. kMaxPictureSide
    OutOfMemory, // the image could not be allocated
    CannotWrite  // refused, or the file could not be encoded, written or moved into place
};

struct PictureFileResult {
    PictureStatus status = PictureStatus::Ok;
    std::string message; // empty for Ok; otherwise one line naming the path and the cause
    bool Ok() const { return status == PictureStatus::Ok; }
};

inline constexpr int kMaxPictureSide = 10000;

// The format from the file name's extension (.png, .svg, .pdf, in any case), if any: the bytes
// after the last dot of the path's last name.
std::optional<PictureFormat> PictureFormatFromPath(const std::string& path);

PictureFileResult WritePictureFile(const std::string& path, PictureFormat format, QSize size,
                                   int dotsPerInch,
                                   const std::function<void(CDrawingSurface&)>& draw);

} // namespace kestrin
