#pragma once

#include <QString>

namespace kvq {

// Lengths, cuts and sort orders of the system count UTF-16 code units, as QString does.

// A Unicode blank: white space of any script, and the byte order mark.
bool isUnicodeBlank(QChar c);

// The blanks of isUnicodeBlank as the inside of a regular-expression class ("[" and "]" left to
// the caller), for patterns whose blanks must be those of trimUnicode rather than ASCII ones.
QString unicodeBlankClassBody();

// The text without leading and trailing Unicode blanks.
QString trimUnicode(const QString& text);

// At most maxUnits code units from the start, never ending in the first half of a surrogate pair.
QString utf16Cut(const QString& text, qsizetype maxUnits);

} // namespace kvq
