#pragma once

#include <QString>

namespace kvq {

// The JSON object inside an AI model's answer: a surrounding code fence is dropped, then the text
// from the first "{" to the last "}" is taken. Without such a pair the unfenced text comes back
// as it is; the caller parses the result and reports a failure in its own words.
QString extractJsonObject(const QString& answer);

} // namespace kvq
