#include "PictureFile.h"

#include "FileMessage.h"
#include "PainterSurface.h"
#include "ReplacingFileSink.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cmath>
#include <string_view>

namespace kestrin {
namespace {

PictureFileResult Failure(PictureStatus status, const std::string& path, const std::string& why) {
    return {status, FileMessage(path, why)};
}

// Paints the white page and the picture; false when the painter could not start.
bool Paint(QPaintDevice& device, QSize size, const std::function<void(CDrawingSurface&)>& draw) {
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    {
        CPainterSurface surface(painter);
        draw(surface);
    }
    return painter.end();
}

// The encoded file, in memory; false when the painter could not start or the encoder failed.
bool Encode(QIODevice& out, PictureFormat format, QSize size, int dotsPerInch,
            const std::function<void(CDrawingSurface&)>& draw, bool& outOfMemory) {
    switch (format) {
    case PictureFormat::Png: {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) {
            outOfMemory = true;
            return false;
        }
        const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return Paint(image, size, draw) && image.save(&out, "PNG");
    }
    case PictureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&out);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(dotsPerInch);
        svg.setTitle(QStringLiteral("Kestrin"));
        return Paint(svg, size, draw);
    }
    case PictureFormat::Pdf: {
        QPdfWriter pdf(&out);
        pdf.setResolution(dotsPerInch);
        pdf.setCreator(QStringLiteral("Kestrin"));
        // PDF pages are whole points; rounding up keeps the whole picture on the page.
        const QSize points(static_cast<int>(std::ceil(size.width() * 72.0 / dotsPerInch)),
                           static_cast<int>(std::ceil(size.height() * 72.0 / dotsPerInch)));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        return pdf.setPageSize(QPageSize(points, QString(), QPageSize::ExactMatch)) &&
               Paint(pdf, size, draw);
    }
    }
    return false;
}

} // namespace

std::optional<PictureFormat> PictureFormatFromPath(const std::string& path) {
    // The bytes after the last dot of the last name, in any case; the rest of the name may be
    // in any encoding.
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    std::string suffix(name.substr(dot + 1));
    for (char& c : suffix) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (suffix == "png") {
        return PictureFormat::Png;
    }
    if (suffix == "svg") {
        return PictureFormat::Svg;
    }
    if (suffix == "pdf") {
        return PictureFormat::Pdf;
    }
    return std::nullopt;
}

PictureFileResult WritePictureFile(const std::string& path, PictureFormat format, QSize size,
                                   int dotsPerInch,
                                   const std::function<void(CDrawingSurface&)>& draw) {
    if (size.width() < 1 || size.height() < 1 || size.width() > kMaxPictureSide ||
        size.height() > kMaxPictureSide || dotsPerInch < 1) {
        return Failure(PictureStatus::BadSize, path, "picture size out of range");
    }
    // Refused paths (a read-only file, a folder, no name) are refused before anything is drawn.
    CReplacingFileSink::OpenResult opened = CReplacingFileSink::Open(path);
    if (!opened.sink) {
        return {PictureStatus::CannotWrite, CannotWriteMessage(path, opened.error)};
    }

    // The encoders are given a buffer, which cannot fail them: they report no error of their
    // device reliably (the PDF writer none at all), so every byte reaches the file through the
    // sink, which checks each step.
    QByteArray bytes;
    bool encoded = false;
    bool outOfMemory = false;
    {
        QBuffer buffer(&bytes);
        encoded = buffer.open(QIODevice::WriteOnly) &&
                  Encode(buffer, format, size, dotsPerInch, draw, outOfMemory);
    }
    if (!encoded) {
        return outOfMemory
                   ? Failure(PictureStatus::OutOfMemory, path, "not enough memory for the image")
                   : Failure(PictureStatus::CannotWrite, path, "the picture could not be encoded");
    }
    if (!opened.sink->Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) ||
        !opened.sink->Commit()) {
        return {PictureStatus::CannotWrite, CannotWriteMessage(path, opened.sink->FailureReason())};
    }
    return {};
}

} // namespace kestrin
