#pragma once

#include <QString>

namespace kvq {

// Attribute and element text of the SVG and drawio exports: "&", "<", ">" and the double quote
// escaped, a line break as "&#10;" when asked, and every character XML forbids (control
// characters, lone surrogates, U+FFFE and U+FFFF) dropped so that the document stays readable.
QString xmlEscape(const QString& text, bool escapeLineBreaks = false);

// ` name="value"`: a blank, the name and the value (already escaped) in double quotes.
QString xmlAttr(const char* name, const QString& value);

// "#" and six lower-case hexadecimal digits; the alpha is dropped.
QString hexRgb(quint32 color);

} // namespace kvq
