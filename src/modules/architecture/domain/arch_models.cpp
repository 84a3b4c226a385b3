#include "modules/architecture/domain/arch_models.h"

#include "model/color_text.h"

#include <QSet>

namespace kvq {

QString archNewId(const QString& prefix, const QStringList& ids)
{
    const QSet<QString> taken(ids.begin(), ids.end());
    // At most ids.size() numbers are taken, so one of the first ids.size() + 1 is free.
    for (qsizetype n = 1;; ++n) {
        const QString id = prefix + QString::number(n);
        if (!taken.contains(id))
            return id;
    }
}

QString archColorHex(Argb color)
{
    return QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0'));
}

Argb archHexColor(const Json& value, Argb fallback)
{
    if (!value.is_string())
        return fallback;
    const std::optional<HexColorText> hex = parseHexColorText(jsonToQString(value));
    if (!hex)
        return fallback;
    if (hex->digits > 6)
        return hex->low32;
    return 0xff000000u | (hex->low32 & 0xffffffu);
}

} // namespace kvq
