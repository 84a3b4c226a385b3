#pragma once

#include <QString>
#include <optional>

namespace kvq {

// Colour text of the files: every "#" removed, blanks trimmed, the rest hexadecimal digits.
struct HexColorText {
    quint32 low32; // the low 32 bits of the number
    qsizetype digits; // how many digits were written
};

// Nothing when the text is empty or not hexadecimal after cleaning.
std::optional<HexColorText> parseHexColorText(const QString& text);

} // namespace kvq
