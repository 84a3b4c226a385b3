#pragma once

#include "modules/elec/domain/elec_models.h"
#include "theme/tokens.h"

#include <QByteArray>
#include <stdexcept>

namespace kvq {

// The topology image could not be made; the message is for the user.
class ElecPngError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kElecPngWidth = 2200;
inline constexpr int kElecPngHeight = 1400;

// The topology view (or, when `simplified`, the simplified view) of the document as PNG bytes,
// 2200 x 1400 pixels: the content fitted into the middle 2100 x 1300 at a zoom of 0.2 to 4, over
// the canvas background and grid of the palette. The document is left as it is.
// Throws ElecPngError when the image cannot be made or encoded.
QByteArray renderElecTopologyPngBytes(const ElecDoc& doc, bool simplified, const Tokens& tokens);

} // namespace kvq
