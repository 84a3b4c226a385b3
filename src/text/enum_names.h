#pragma once

#include <QLatin1StringView>
#include <QString>
#include <cstddef>
#include <optional>

namespace kvq {

// Files store enumeration values by name. `names` lists the names in the order of the values.

template <class E, std::size_t N> QString enumName(const char* const (&names)[N], E value)
{
    return QString::fromLatin1(names[static_cast<std::size_t>(value)]);
}

// The value whose name equals the text exactly (case-sensitive); nothing for any other text.
template <class E, std::size_t N>
std::optional<E> enumFromName(const char* const (&names)[N], const QString& text)
{
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1StringView(names[i]))
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace kvq
