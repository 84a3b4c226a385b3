#pragma once

#include "text/json_io.h"

#include <QByteArray>
#include <QString>

namespace kvq::test {

// One streamed chat-completions event carrying a fragment of the answer ("content") or of the
// reasoning ("reasoning_content").
inline QByteArray contentEvent(const QString& text, const char* key = "content")
{
    Json e = { { "choices", Json::array({ Json { { "delta", Json { { key, qstringToJson(text) } } } } }) } };
    return "data: " + writeJson(e, JsonStyle::Compact);
}

} // namespace kvq::test
