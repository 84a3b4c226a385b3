#pragma once

#include <QString>

namespace kvq {

// What a failed chat-completions answer says about itself: the "message" of its "error" object
// (none when it has no "error"), else the whole body when that is not a JSON object or its "error"
// is not an object. Trimmed and cut to 300 code units for a message box.
QString chatFailureDetail(const QString& body);

// The message of an answer whose status is not 200: 401, 402 and 429 in their own words, any
// other status as "DeepSeek 请求失败（status）" followed by "：" and the detail when there is one.
QString chatStatusMessage(int status, const QString& detail);

} // namespace kvq
