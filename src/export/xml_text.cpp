/*
 * Builds small pieces of XML text: escaped content, quoted attributes and colours. Quoting does no
 * escaping of its own, so free text has to pass through xmlEscape before it reaches xmlAttr.
 */
#include "export/xml_text.h"

namespace kvq {

namespace {

bool xmlAllowed(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

} // namespace

QString xmlEscape(const QString& text, bool escapeLineBreaks)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole and the index moved past its second half; the check below
        // would otherwise drop both halves as lone surrogates.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || !xmlAllowed(c.unicode()))
            continue;
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\n':
            out += escapeLineBreaks ? QStringLiteral("&#10;") : QStringLiteral("\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString xmlAttr(const char* name, const QString& value)
{
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"');
}

QString hexRgb(quint32 color)
{
    // The mask removes the top eight bits and the width of 6 pads with zeros: 0xff00800a becomes
    // "#00800a".
    return QStringLiteral("#%1").arg(color & 0xffffffu, 6, 16, QLatin1Char('0'));
}

} // namespace kvq
