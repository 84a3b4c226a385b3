/*
 * Turns a failed answer into one line for the user. chatFailureDetail() digs the reason out of the
 * body, and chatStatusMessage() joins it to the status unless that status has a fixed text.
 */
#include "ai/chat_status.h"

#include "text/json_io.h"
#include "text/utf16.h"

namespace kvq {

namespace {

constexpr qsizetype maxDetailUnits = 300;

QString messageText(const Json& error)
{
    const auto it = error.find("message");
    if (it == error.end() || it->is_null())
        return {};
    // A message that is not a string is shown as its JSON text, so the number 42 becomes "42".
    return it->is_string() ? jsonToQString(*it) : QString::fromStdString(it->dump());
}

} // namespace

QString chatFailureDetail(const QString& body)
{
    // The whole body is the fallback for text that is not JSON, for a root such as an array, and
    // for {"error":"busy"}, where "error" is not an object.
    QString detail = body;
    try {
        const Json root = parseJson(body.toUtf8());
        if (root.is_object()) {
            const auto error = root.find("error");
            if (error == root.end())
                detail.clear();
            else if (error->is_object())
                detail = messageText(*error);
        }
    } catch (const JsonError&) {
        // Not JSON: the raw body is the detail.
    }
    detail = trimUnicode(detail);
    // Trimming comes first so that outer blanks do not use up the limit. The ellipsis is added
    // after the cut, so the result can be one unit longer than the limit.
    const QString cut = utf16Cut(detail, maxDetailUnits);
    return cut.size() < detail.size() ? cut + QStringLiteral("…") : detail;
}

QString chatStatusMessage(int status, const QString& detail)
{
    switch (status) {
    case 401:
        return QStringLiteral("DeepSeek API Key 无效（401）");
    case 402:
        return QStringLiteral("DeepSeek 账户余额不足（402）");
    case 429:
        return QStringLiteral("请求过于频繁（429）");
    default:
        break;
    }
    QString message = QStringLiteral("DeepSeek 请求失败（%1）").arg(status);
    if (!detail.isEmpty())
        message += QStringLiteral("：") + detail;
    return message;
}

} // namespace kvq
