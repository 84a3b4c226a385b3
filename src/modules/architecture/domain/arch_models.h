#pragma once

#include "text/json_io.h"

#include <QString>
#include <QStringList>

namespace kvq {

using Argb = quint32;

// A new element id: the prefix and the smallest positive number whose id is not taken
// ("S2" when "S1" and "S3" exist).
QString archNewId(const QString& prefix, const QStringList& ids);

// "#" and all 32 bits, alpha first, as eight lower-case digits ("#ffff0000").
QString archColorHex(Argb color);

// Reads archColorHex text. More than six digits carry the alpha; six or fewer are opaque. A value
// that is not text, or text that is not hexadecimal, gives the fallback.
Argb archHexColor(const Json& value, Argb fallback = 0xff4cc9f0);

} // namespace kvq
