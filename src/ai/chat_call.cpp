/*
 * Builds chat-completions requests and takes their answers apart, without doing any network work
 * itself. chatSendingRefusal() is the check to make before sending, and chatCompletionRequest()
 * turns the parameters into an HttpRequest without repeating it. ChatCall hands a complete body to
 * chatAnswerObject() when the status is 200 and to chatStatusFailure() otherwise.
 */
#include "ai/chat_call.h"

#include "ai/chat_status.h"
#include "ai/extract_json.h"

#include <QStringDecoder>
#include <algorithm>

namespace kvq {

ChatAnswerRefused::ChatAnswerRefused(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// Used for both the outer body and the JSON inside the message, so a syntax error at either level
// gives the user the same text.
Json parseOrRefuse(const QByteArray& utf8)
{
    try {
        return parseJson(utf8);
    } catch (const JsonError&) {
        throw ChatAnswerRefused(QStringLiteral("AI 返回的不是有效 JSON"));
    }
}

} // namespace

Json chatAnswerObject(const QByteArray& body)
{
    // Stateless: a sequence cut off at the end is an error too, not a state kept for more bytes.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the conversion to QString does the decoding, so hasError() means
    // something only after this line.
    const QString text = strict(body);
    if (strict.hasError())
        throw ChatAnswerRefused(QStringLiteral("AI 返回的不是有效 JSON"));
    const Json parsed = parseOrRefuse(text.toUtf8());
    const Json& root = jsonread::requireObject(parsed, "answer");
    const Json* choices = jsonread::array(root, "choices");
    if (!choices || choices->empty())
        throw ChatAnswerRefused(QStringLiteral("模型没有返回结果"));
    const Json& first = jsonread::requireObject(choices->at(0), "choices");
    const Json* message = jsonread::object(first, "message");
    const QString content = message ? jsonread::text(*message, "content", QString()) : QString();
    // The model's answer is itself JSON text inside a JSON string, hence the second parse.
    Json answer = parseOrRefuse(extractJsonObject(content).toUtf8());
    jsonread::requireObject(answer, "content");
    return answer;
}

std::optional<QString> chatSendingRefusal(const QString& key, const QUrl& url)
{
    // A line feed (0x0a) or tab (0x09) inside the key is refused, while a space (0x20) passes.
    const bool control = std::any_of(
        key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (control)
        return QStringLiteral("DeepSeek API Key 含有无效字符");
    if (!isSecureOrLoopback(url))
        return QStringLiteral("AI 服务地址必须使用 HTTPS");
    return std::nullopt;
}

// Only failures derived from std::exception are turned into text; any other thrown type passes on
// to the caller.
QString chatFailureText(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("未返回结果");
}

QUrl chatCompletionsUrl(const QUrl& host)
{
    QString base = host.toString();
    // Stripping in a loop makes "/v1", "/v1/" and "/v1//" all end as "/v1/chat/completions".
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/chat/completions"));
}

HttpRequest chatCompletionRequest(const ChatCompletionParams& params)
{
    Json body = Json::object();
    body["model"] = qstringToJson(params.model);
    body["messages"] = Json::array({
        Json { { "role", "system" }, { "content", qstringToJson(params.system) } },
        Json { { "role", "user" }, { "content", qstringToJson(params.user) } },
    });
    body["stream"] = false;
    body["temperature"] = params.temperature;
    body["max_tokens"] = params.maxTokens;
    body["response_format"] = Json { { "type", "json_object" } };
    body["thinking"] = Json { { "type", "enabled" } };
    body["reasoning_effort"] = qstringToJson(params.reasoningEffort);

    HttpRequest request;
    request.method = "POST";
    request.url = params.url;
    request.headers = { { "content-type", "application/json; charset=utf-8" },
        { "authorization", "Bearer " + params.key.toUtf8() } };
    request.body = writeJson(body, JsonStyle::Compact);
    request.connectTimeoutMs = params.connectMs;
    // The idle limit restarts whenever data arrives, so it bounds each silence rather than the
    // whole answer; the total time of the body is limited by ChatCall's own timer.
    request.idleTimeoutMs = params.responseMs;
    return request;
}

QString chatStatusFailure(int status, const QByteArray& body)
{
    // fromUtf8() replaces malformed bytes instead of failing, so a damaged error body still yields
    // a message.
    return chatStatusMessage(status, chatFailureDetail(QString::fromUtf8(body)));
}

} // namespace kvq
