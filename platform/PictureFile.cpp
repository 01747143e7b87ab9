#include "PictureFile.h"

#include "PainterSurface.h"

#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <cmath>

namespace kestrin {
namespace {

PictureFileResult Failure(PictureStatus status, const std::string& path, const std::string& why) {
    return {status, path + ": " + why};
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

std::string Reason(const QSaveFile& file) {
    const QString e = file.errorString();
    return e.isEmpty() ? std::string("cannot write the file") : e.toStdString();
}

} // namespace

std::optional<PictureFormat> PictureFormatFromPath(const std::string& path) {
    const QString suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        return PictureFormat::Png;
    }
    if (suffix == QLatin1String("svg")) {
        return PictureFormat::Svg;
    }
    if (suffix == QLatin1String("pdf")) {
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
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return Failure(PictureStatus::CannotWrite, path, Reason(file));
    }

    bool painted = false;
    switch (format) {
    case PictureFormat::Png: {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) {
            return Failure(PictureStatus::OutOfMemory, path, "not enough memory for the image");
        }
        const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        painted = Paint(image, size, draw) && image.save(&file, "PNG");
        break;
    }
    case PictureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(dotsPerInch);
        svg.setTitle(QStringLiteral("Kestrin"));
        painted = Paint(svg, size, draw);
        break;
    }
    case PictureFormat::Pdf: {
        QPdfWriter pdf(&file);
        pdf.setResolution(dotsPerInch);
        pdf.setCreator(QStringLiteral("Kestrin"));
        // PDF pages are whole points; rounding up keeps the whole picture on the page.
        const QSize points(static_cast<int>(std::ceil(size.width() * 72.0 / dotsPerInch)),
                           static_cast<int>(std::ceil(size.height() * 72.0 / dotsPerInch)));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        painted = pdf.setPageSize(QPageSize(points, QString(), QPageSize::ExactMatch)) &&
                  Paint(pdf, size, draw);
        break;
    }
    }
    if (!painted || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return Failure(PictureStatus::CannotWrite, path, Reason(file));
    }
    if (!file.commit()) {
        return Failure(PictureStatus::CannotWrite, path, Reason(file));
    }
    return {};
}

} // namespace kestrin
