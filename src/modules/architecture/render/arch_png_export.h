#pragma once

#include "export/export_geometry.h"
#include "modules/architecture/domain/arch_models.h"
#include "theme/tokens.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <stdexcept>

namespace kvq {

// The image could not be made; the message is for the user.
class ArchPngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A rectangle of diagram units fitted into the export page's content box, at 0.1 to 1.6.
ExportFit archContentFit(const QRectF& rect);

// The footer line: the name and the counts of shapes, connectors and ink strokes, hidden layers
// included.
QString archPngFooter(const ArchDoc& doc, const QString& name);

// The diagram as PNG bytes, 3840 x 2160 pixels: the 1920 x 1080 sheet at twice its size, white,
// with title, subtitle, the drawing fitted into the content box with its rulers, and the
// footer.
// Throws ArchPngError when the image cannot be made or encoded.
QByteArray renderArchPng(const Tokens& palette, const ArchDocPtr& doc, const QString& name);

} // namespace kvq
