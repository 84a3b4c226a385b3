/*
 * Trims and cuts text by UTF-16 code units, and supplies the trimmed blanks as a
 * regular-expression class.
 */
#include "text/utf16.h"

namespace kvq {

bool isUnicodeBlank(QChar c)
{
    // isSpace does not count the byte order mark.
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QString unicodeBlankClassBody()
{
    // Must list the same characters as isUnicodeBlank; change both together.
    return QStringLiteral("\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                          "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
}

QString trimUnicode(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isUnicodeBlank(text.at(begin)))
        ++begin;
    while (end > begin && isUnicodeBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString utf16Cut(const QString& text, qsizetype maxUnits)
{
    if (maxUnits <= 0)
        return {};
    if (text.size() <= maxUnits)
        return text;
    qsizetype n = maxUnits;
    // Drops a first half whose second half lies past the cut, so the result can be one unit
    // shorter than maxUnits.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace kvq
