/*
 * Reads colour text as a hexadecimal number and reports the value with its digit count, leaving it
 * to the caller what each length means.
 */
#include "model/color_text.h"

#include "text/utf16.h"

namespace kvq {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<HexColorText> parseHexColorText(const QString& text)
{
    const QString digits = trimUnicode(QString(text).remove(QLatin1Char('#')));
    if (digits.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        // Each digit shifts in four bits, so past eight digits the earliest fall off the top:
        // "123456789" gives 0x23456789 and a count of nine.
        value = (value << 4) | static_cast<quint32>(d);
    }
    return HexColorText { value, digits.size() };
}

} // namespace kvq
