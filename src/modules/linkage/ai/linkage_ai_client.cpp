/*
 * Asks a chat service to turn a text description into a motion spec. generateMotion trims the
 * inputs, runs the local checks, then either schedules a failure or starts the HTTP request.
 * readMotion is handed to the call as the step that turns the answer's JSON into the result. The
 * client keeps only a reference to the transport, so the transport must outlive it.
 */
#include "modules/linkage/ai/linkage_ai_client.h"

#include "ai/chat_call.h"
#include "ai/chat_status.h"
#include "text/utf16.h"

namespace kvq {

// Stored as UTF-8, which message() decodes again, so Chinese text survives the trip through
// what().
LinkageAiException::LinkageAiException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// Checks made before anything is sent.
std::optional<QString> _refusal(const QString& key, const QString& prompt, const QUrl& url)
{
    // The order decides which message the user reads when several checks fail: key, then prompt,
    // then address.
    if (key.isEmpty())
        return QStringLiteral("请先填写 DeepSeek API Key");
    if (prompt.isEmpty())
        return QStringLiteral("请输入运动描述");
    return chatSendingRefusal(key, url);
}

LinkageMotionSpec readMotion(const Json& answer, LinkMotorKind kind)
{
    const auto motionSpec = LinkageMotionSpec::fromJson(answer, kind);
    // An empty result becomes the readable failure; anything fromJson throws passes through
    // unchanged.
    if (!motionSpec)
        throw LinkageAiException(QStringLiteral("模型返回的运动参数无效"));
    return *motionSpec;
}

} // namespace

LinkageAiClient::LinkageAiClient(HttpTransport& transport, QUrl host, LinkageAiTimeouts timeouts)
    : _transport(transport)
    , _host(std::move(host))
    , _timeouts(timeouts)
{
}

QString LinkageAiClient::systemPrompt()
{
    return QStringLiteral(
        "你是机械机构运动驱动助手。请把用户的自然语言描述转换成严格的 JSON，只输出 JSON 本体，不要解释或 "
        "Markdown。\n"
        "\n"
        "JSON 结构：\n"
        "{\n"
        "  \"kind\": \"linear 或 rotary\",\n"
        "  \"curve\": \"sine 或 triangle 或 trapezoid 或 custom\",\n"
        "  \"samples\": [0..1 的归一化采样，可选，至少 2 个],\n"
        "  \"periodMs\": 2000,\n"
        "  \"amplitude\": 40,\n"
        "  \"phase\": 0,\n"
        "  \"label\": \"简短中文说明\"\n"
        "}\n"
        "\n"
        "规则：\n"
        "1. linear = 滑块 / 直线往复，amplitude 单位为世界单位（mm）；rotary = 旋转 / 摆动，amplitude "
        "单位为度。\n"
        "2. 往复运动必须给出 periodMs（一个完整往复周期，毫秒）；sine=正弦，triangle=三角/匀速，"
        "trapezoid=梯形/两端停歇。\n"
        "3. phase 是中心位置或初相位；线性 amplitude 默认 40，旋转默认 90。\n"
        "4. 不确定时选择 sine，不要输出数组以外的字段。\n");
}

std::unique_ptr<LinkageAiRequest> LinkageAiClient::generateMotion(const QString& apiKey,
    const QString& reasoningEffort, LinkMotorKind kind, const QString& model, const QString& description,
    MotionDone done) const
{
    const ChatCallWords words { QStringLiteral("AI 响应超时（90 秒）"),
        [](const QString& message) { return std::make_exception_ptr(LinkageAiException(message)); } };
    // The reader captures kind by value because it runs after this function has returned.
    auto call = std::make_unique<ChatCall<LinkageMotionSpec, LinkageAiRequest>>(
        maxAnswerBytes, _timeouts.bodyMs, words,
        [kind](const Json& answer) { return readMotion(answer, kind); }, std::move(done));
    // Trimming comes before the checks, so a key or description made of spaces alone counts as
    // empty.
    const QString key = trimUnicode(apiKey);
    const QString prompt = trimUnicode(description);
    const QUrl url = chatCompletionsUrl(_host);
    if (const auto refusal = _refusal(key, prompt, url)) {
        // A refusal is reported later too, so that done does not run before the caller holds the
        // returned request.
        call->failLater(*refusal);
        return call;
    }
    call->start(_transport,
        chatCompletionRequest({ url, key, model, systemPrompt(), prompt, 0.2, 1200, reasoningEffort,
            _timeouts.connectMs, _timeouts.responseMs }));
    return call;
}

QString LinkageAiClient::_error(int status, const QString& body)
{
    return chatStatusMessage(status, chatFailureDetail(body));
}

} // namespace kvq
