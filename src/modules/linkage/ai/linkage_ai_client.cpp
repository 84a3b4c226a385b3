#include "modules/linkage/ai/linkage_ai_client.h"

#include "ai/chat_status.h"
#include "ai/extract_json.h"
#include "text/utf16.h"

#include <QStringDecoder>
#include <QTimer>

namespace kvq {

LinkageAiException::LinkageAiException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

const QString invalidJson = QStringLiteral("AI 返回的不是有效 JSON");

bool hasControlCharacter(const QString& text)
{
    return std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Checks made before anything is sent.
std::optional<QString> _refusal(const QString& key, const QString& prompt, const QUrl& url)
{
    if (key.isEmpty())
        return QStringLiteral("请先填写 DeepSeek API Key");
    if (prompt.isEmpty())
        return QStringLiteral("请输入运动描述");
    // A line break in the key would end the header line it is sent in.
    if (hasControlCharacter(key))
        return QStringLiteral("DeepSeek API Key 含有无效字符");
    if (!isSecureOrLoopback(url))
        return QStringLiteral("AI 服务地址必须使用 HTTPS");
    return std::nullopt;
}

std::exception_ptr aiFailure(const QString& message)
{
    return std::make_exception_ptr(LinkageAiException(message));
}

Json parseOrFail(const QByteArray& utf8)
{
    try {
        return parseJson(utf8);
    } catch (const JsonError&) {
        throw LinkageAiException(invalidJson);
    }
}

LinkageMotionSpec readAnswer(const QByteArray& body, LinkMotorKind kind)
{
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict(body);
    if (strict.hasError())
        throw LinkageAiException(invalidJson);
    const Json parsed = parseOrFail(text.toUtf8());
    const Json& root = jsonread::requireObject(parsed, "answer");
    const Json* choices = jsonread::array(root, "choices");
    if (!choices || choices->empty())
        throw LinkageAiException(QStringLiteral("模型没有返回结果"));
    const Json& first = jsonread::requireObject(choices->at(0), "choices");
    const Json* message = jsonread::object(first, "message");
    const QString content = message ? jsonread::text(*message, "content", QString()) : QString();
    const Json answer = parseOrFail(extractJsonObject(content).toUtf8());
    const auto motionSpec = LinkageMotionSpec::fromJson(jsonread::requireObject(answer, "content"), kind);
    if (!motionSpec)
        throw LinkageAiException(QStringLiteral("模型返回的运动参数无效"));
    return *motionSpec;
}

class MotionCall final : public LinkageAiRequest {
public:
    MotionCall(LinkMotorKind kind, int bodyMs, LinkageAiClient::MotionDone done)
        : _kind(kind)
        , _done(std::move(done))
    {
        _bodyTimer.setSingleShot(true);
        _bodyTimer.setInterval(bodyMs);
        QObject::connect(&_bodyTimer, &QTimer::timeout, [this] { _fail(_timeoutFailure()); });
    }

    void failLater(const QString& message)
    {
        // The timer is the context: a request destroyed before the event runs reports nothing.
        QTimer::singleShot(0, &_bodyTimer, [this, message] { _fail(aiFailure(message)); });
    }

    void start(HttpTransport& transport, const HttpRequest& request)
    {
        HttpHandlers handlers;
        handlers.onHead = [this](int status, qint64 length) {
            if (length > LinkageAiClient::maxAnswerBytes)
                return _fail(_tooLarge());
            _status = status;
            _bodyTimer.start();
        };
        handlers.onChunk = [this](const QByteArray& chunk) {
            if (_body.size() + chunk.size() > LinkageAiClient::maxAnswerBytes)
                return _fail(_tooLarge());
            _body.append(chunk);
        };
        handlers.onEnd = [this](const std::optional<HttpFailure>& failure) {
            if (failure)
                return _fail(_transportFailure(*failure));
            _complete();
        };
        _http = transport.send(request, std::move(handlers));
    }

private:
    LinkMotorKind _kind;
    LinkageAiClient::MotionDone _done;
    std::unique_ptr<HttpCall> _http;
    QTimer _bodyTimer;
    int _status = 0;
    QByteArray _body;

    static std::exception_ptr _timeoutFailure() { return aiFailure(QStringLiteral("AI 响应超时（90 秒）")); }
    static std::exception_ptr _tooLarge() { return aiFailure(QStringLiteral("AI 返回的内容过大")); }

    static std::exception_ptr _transportFailure(const HttpFailure& failure)
    {
        if (failure.kind == HttpFailureKind::idleTimeout)
            return _timeoutFailure();
        return aiFailure(QStringLiteral("网络连接失败：") + failure.detail);
    }

    void _complete()
    {
        if (_status != 200)
            return _fail(aiFailure(LinkageAiClient::_error(_status, QString::fromUtf8(_body))));
        try {
            _finish(readAnswer(_body, _kind), nullptr);
        } catch (...) {
            _fail(std::current_exception());
        }
    }

    void _fail(std::exception_ptr failure) { _finish(std::nullopt, std::move(failure)); }

    // Closes the connection on every path before reporting; the report may destroy this object,
    // so nothing of it is touched afterwards.
    void _finish(std::optional<LinkageMotionSpec> motionSpec, std::exception_ptr failure)
    {
        _bodyTimer.stop();
        _http.reset();
        auto done = std::move(_done);
        _done = nullptr;
        if (done)
            done(std::move(motionSpec), std::move(failure));
    }
};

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
    auto call = std::make_unique<MotionCall>(kind, _timeouts.bodyMs, std::move(done));
    const QString key = trimUnicode(apiKey);
    const QString prompt = trimUnicode(description);
    QString base = _host.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/chat/completions"));
    if (const auto refusal = _refusal(key, prompt, url)) {
        call->failLater(*refusal);
        return call;
    }

    Json body = Json::object();
    body["model"] = qstringToJson(model);
    body["messages"] = Json::array({
        Json { { "role", "system" }, { "content", qstringToJson(systemPrompt()) } },
        Json { { "role", "user" }, { "content", qstringToJson(prompt) } },
    });
    body["stream"] = false;
    body["temperature"] = 0.2;
    body["max_tokens"] = 1200;
    body["response_format"] = Json { { "type", "json_object" } };
    body["thinking"] = Json { { "type", "enabled" } };
    body["reasoning_effort"] = qstringToJson(reasoningEffort);

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = { { "content-type", "application/json; charset=utf-8" },
        { "authorization", "Bearer " + key.toUtf8() } };
    request.body = writeJson(body, JsonStyle::Compact);
    request.connectTimeoutMs = _timeouts.connectMs;
    request.idleTimeoutMs = _timeouts.responseMs;
    call->start(_transport, request);
    return call;
}

QString LinkageAiClient::_error(int status, const QString& body)
{
    return chatStatusMessage(status, chatFailureDetail(body));
}

} // namespace kvq
