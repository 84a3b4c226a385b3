#pragma once

#include "model/project.h"
#include "theme/tokens.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <stdexcept>

namespace kvq {

// The image could not be made; the message is for the user.
class PngExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The export page of the project's current view as PNG bytes, 3840 x 2160 pixels: the page of
// 1920 x 1080 at twice its size, with title, subtitle, the fitted diagram (the critical path
// shown, no selection) and the legend, in the export palette derived from `tokens`.
// Throws PngExportError when the image cannot be made or encoded.
QByteArray renderExportPng(const QSet<QString>& criticalIds, const QSet<QString>& criticalEdges,
    const Project& project, const Tokens& tokens);

} // namespace kvq
