/*
 * Asks a chat model to find or adjust a planar linkage for a given trajectory and turns its answer
 * into a checked mechanism. infer and refine each write the user message and supply a read
 * function, then hand both to a Rounds object, which they return. Rounds sends the request,
 * gathers the body through the transport's handlers and tries read on the answer; when that fails
 * it asks again, quoting the answer and the reason. Success, refusal and failure all leave through
 * _finish, which calls the done callback at most once. The caller has to keep the returned object
 * alive until then.
 */
#include "modules/structure/ai/structure_ai_client.h"

#include "ai/chat_status.h"
#include "ai/extract_json.h"
#include "modules/structure/domain/structure_dof.h"
#include "text/number_format.h"
#include "text/utf16.h"

#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace kvq {

// The message is stored as UTF-8, so code that reads what() back into a QString has to decode it
// as UTF-8.
StructureAiException::StructureAiException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// The last answer is repeated to the model at most this long, in UTF-16 code units.
constexpr qsizetype kRepeatedAnswerUnits = 9000;
// Bounds the length of the prompt for long trajectories. It must stay above 1, as _sample divides
// by this number less one.
constexpr int kMaxSentPoints = 90;

struct ChatMessage {
    QString role;
    QString content;
};

// An answer of the model that cannot be read; it feeds the repair round, never the caller.
class FormatFailure : public std::runtime_error {
public:
    explicit FormatFailure(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Failures are delivered through a callback after the call has returned, so they travel as
// exception pointers instead of being thrown at the caller.
std::exception_ptr aiFailure(const QString& message)
{
    return std::make_exception_ptr(StructureAiException(message));
}

// Covers the codes below 0x20, tab and line breaks among them, and 0x7f; other characters,
// including non-ASCII ones, pass.
bool hasControlCharacter(const QString& text)
{
    return std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Checks made before anything is sent: the key, then the operation's own input, then whether the
// key may travel to the address.
std::optional<QString> refusalOf(const QString& key, const QUrl& url, std::optional<QString> inputRefusal)
{
    if (key.isEmpty())
        return QStringLiteral("请先填写 DeepSeek API Key");
    if (inputRefusal)
        return inputRefusal;
    // A line break in the key would end the header line it is sent in.
    if (hasControlCharacter(key))
        return QStringLiteral("DeepSeek API Key 含有无效字符");
    if (!isSecureOrLoopback(url))
        return QStringLiteral("AI 服务地址必须使用 HTTPS");
    return std::nullopt;
}

// Writes the sampled points as [x,y] pairs with two decimals, such as [1.23,5.00],[2.00,6.50]. The
// outer brackets are added by the callers' message texts.
QString pointsText(const QList<QPointF>& trajectory)
{
    QStringList parts;
    for (const QPointF& p : StructureAiClient::_sample(trajectory))
        parts.append(u'[' + formatFixed(p.x(), 2) + u',' + formatFixed(p.y(), 2) + u']');
    return parts.join(u',');
}

// A blank requirement becomes the word for "none", so the prompt's heading is never followed by
// nothing.
QString requirementText(const QString& requirement)
{
    const QString trimmed = trimUnicode(requirement);
    return trimmed.isEmpty() ? QStringLiteral("无") : trimmed;
}

// The answer's JSON object, cut out of the model's text.
Json parseAnswer(const QString& text)
{
    // Text that does not parse raises JsonError and a root that is not an object raises
    // FormatFailure; _answered treats both as a reason to ask again.
    Json answer = parseJson(extractJsonObject(text).toUtf8());
    if (!answer.is_object())
        throw FormatFailure(QStringLiteral("根节点不是 JSON 对象"));
    return answer;
}

// The mechanism of an answer, its bar lengths completed from the geometry and its bars checked.
LinkageDocPtr parseMechanism(const Json& answer)
{
    // Looks under three keys in turn and finally takes the answer itself as the mechanism, so an
    // object with points and bars at its root is accepted too.
    const Json* value = jsonread::field(answer, "mechanism");
    if (!value)
        value = jsonread::field(answer, "linkage");
    if (!value)
        value = jsonread::field(answer, "doc");
    if (!value)
        value = &answer;
    // Declared outside the if because value points at it afterwards. It holds the mechanism when
    // the model sent it as JSON text inside a string.
    Json decoded;
    if (value->is_string()) {
        decoded = parseJson(QByteArray::fromStdString(value->get_ref<const std::string&>()));
        value = &decoded;
    }
    if (!value->is_object())
        throw FormatFailure(QStringLiteral("缺少 mechanism 对象"));
    // Lengths are completed before the checks, and the document that is checked is the one
    // returned.
    const LinkageDocPtr doc = withResolvedBarLengths(LinkageDoc::fromJson(*value));
    if (doc->bars.isEmpty())
        throw FormatFailure(QStringLiteral("mechanism.bars 为空"));
    // Both ends of each bar must name a point of the document. The failure text carries the bar's
    // id, which lets the repair message tell the model what to correct.
    for (const LinkBar& bar : doc->bars)
        for (const QString& end : { bar.a, bar.b })
            if (!doc->pointById(end))
                throw FormatFailure(QStringLiteral("杆件 ") + bar.id + QStringLiteral(" 引用了不存在的点"));
    return doc;
}

// A missing value counts as 0.5, and others are forced into 0 to 1, so an answer of 85 becomes 1.
double confidenceOf(const Json& answer)
{
    return std::clamp(jsonread::real(answer, "confidence", 0.5), 0.0, 1.0);
}

// content and thinking of one answer.
struct ChatAnswer {
    QString content;
    QString thinking;
};

// Unwraps the service's reply, as opposed to the model's own text inside it. Whatever is thrown
// here ends the operation in _answered without another request, unlike the failures from
// parseAnswer and parseMechanism.
ChatAnswer readEnvelope(const QByteArray& body)
{
    const QString invalid = QStringLiteral("AI 返回的不是有效 JSON");
    // The decoder's error state is checked because a plain conversion would quietly put
    // replacement characters in place of malformed bytes.
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict(body);
    if (strict.hasError())
        throw StructureAiException(invalid);
    Json root;
    try {
        root = parseJson(text.toUtf8());
    } catch (const JsonError&) {
        throw StructureAiException(invalid);
    }
    jsonread::requireObject(root, "answer");
    const Json* choices = jsonread::array(root, "choices");
    if (!choices || choices->empty())
        throw StructureAiException(QStringLiteral("模型没有返回结果"));
    const Json& first = jsonread::requireObject(choices->at(0), "choices");
    const Json* message = jsonread::object(first, "message");
    // Stands in for a missing message, so the reads below yield empty texts and the case ends in
    // the check for an empty answer. It is a named object because m refers to it.
    const Json none = Json::object();
    const Json& m = message ? *message : none;
    ChatAnswer answer;
    answer.content = jsonread::text(m, "content", {});
    // The first of the two reasoning keys wins when it is there; the second is read only in its
    // absence.
    answer.thinking = jsonread::field(m, "reasoning_content") ? jsonread::text(m, "reasoning_content", {})
                                                              : jsonread::text(m, "reasoning", {});
    // One of the two texts is enough: an answer with blank content but filled reasoning is still
    // tried.
    if (trimUnicode(answer.content).isEmpty() && trimUnicode(answer.thinking).isEmpty())
        throw StructureAiException(QStringLiteral("模型返回为空（content 与 reasoning_content 都为空）"));
    return answer;
}

// One operation: up to three requests, each answer read from its content, then its reasoning; an
// unreadable answer is shown to the model again with the reason it failed.
template <class Result> class Rounds final : public StructureAiRequest {
public:
    using Read = std::function<Result(const Json& answer, const QString& thinking)>;
    using Done = std::function<void(std::optional<Result>, std::exception_ptr)>;

    Rounds(QString repairPrefix, QString repairSuffix, Read read, Done done)
        : _repairPrefix(std::move(repairPrefix))
        , _repairSuffix(std::move(repairSuffix))
        , _read(std::move(read))
        , _done(std::move(done))
    {
        _bodyTimer.setSingleShot(true);
        // The connection belongs to the timer, which is a member, so it cannot fire after this
        // object is gone.
        QObject::connect(&_bodyTimer, &QTimer::timeout, [this] { _fail(_timeoutFailure()); });
    }

    // Reports from the event loop, so a refused operation behaves like a sent one: the caller
    // holds the returned object before done runs.
    void failLater(std::exception_ptr failure)
    {
        // The timer is the context: a request destroyed before the event runs reports nothing.
        QTimer::singleShot(0, &_bodyTimer, [this, failure] { _fail(failure); });
    }

    // messages: the system and the user message every round begins with.
    void start(HttpTransport& transport, HttpRequest request, int bodyMs, const QString& model,
        const QString& reasoningEffort, QList<ChatMessage> messages)
    {
        _messages = std::move(messages);
        // Kept as a plain pointer for the repair rounds, so the transport must outlive the
        // request.
        _transport = &transport;
        _request = std::move(request);
        _bodyTimer.setInterval(bodyMs);
        _model = model;
        _effort = reasoningEffort;
        _send();
    }

private:
    // Holds the opening messages only and does not grow. Each repair round adds its two messages
    // to a copy, so a third request quotes the second answer and not the first.
    QList<ChatMessage> _messages;
    QString _repairPrefix;
    QString _repairSuffix;
    Read _read;
    Done _done;
    HttpTransport* _transport = nullptr;
    // The request without its body, copied for each round.
    HttpRequest _request;
    QString _model;
    QString _effort;
    std::unique_ptr<HttpCall> _http;
    QTimer _bodyTimer;
    int _status = 0;
    QByteArray _body;
    // Requests sent so far, the running one included. Zero tells _bodyOf that this is the opening
    // round.
    int _sent = 0;
    QString _lastAnswer;
    QString _lastFailure;

    static std::exception_ptr _timeoutFailure() { return aiFailure(QStringLiteral("AI 响应超时（120 秒）")); }
    static std::exception_ptr _tooLarge() { return aiFailure(QStringLiteral("AI 返回的内容过大")); }

    // Has to run before _send raises _sent: the opening request then carries two messages and each
    // repair request four. A long answer is cut from the front, so the model sees its end.
    QByteArray _bodyOf() const
    {
        QList<ChatMessage> messages = _messages;
        if (_sent > 0) {
            messages.append({ QStringLiteral("assistant"), _lastAnswer.right(kRepeatedAnswerUnits) });
            messages.append({ QStringLiteral("user"), _repairPrefix + _lastFailure + _repairSuffix });
        }
        Json list = Json::array();
        for (const ChatMessage& m : messages)
            list.push_back(
                Json { { "role", qstringToJson(m.role) }, { "content", qstringToJson(m.content) } });
        Json body = Json::object();
        body["model"] = qstringToJson(_model);
        body["messages"] = std::move(list);
        // The whole answer has to come as a single JSON body, since _answered parses it in one
        // piece.
        body["stream"] = false;
        body["temperature"] = 0.15;
        body["max_tokens"] = 4000;
        body["response_format"] = Json { { "type", "json_object" } };
        body["thinking"] = Json { { "type", "enabled" } };
        body["reasoning_effort"] = qstringToJson(_effort);
        return writeJson(body, JsonStyle::Compact);
    }

    void _send()
    {
        HttpRequest request = _request;
        request.body = _bodyOf();
        ++_sent;
        // Status and body are shared by all rounds; without the reset, a new answer would be
        // appended to the old one.
        _status = 0;
        _body.clear();
        HttpHandlers handlers;
        // An announced length over the limit ends the operation before the body is read. After
        // _fail the handler returns at once, because the report may have destroyed this object.
        handlers.onHead = [this](int status, qint64 length) {
            if (length > StructureAiClient::maxAnswerBytes)
                return _fail(_tooLarge());
            _status = status;
            // Started once per answer and not restarted by chunks, so it limits the time for the
            // whole body; a reply that trickles in steadily still runs out, which an idle timeout
            // would not catch.
            _bodyTimer.start();
        };
        handlers.onChunk = [this](const QByteArray& chunk) {
            // Counts what really arrives, since the announced length need not be there or be
            // right. The sum is tested before appending, so _body never exceeds the limit.
            if (_body.size() + chunk.size() > StructureAiClient::maxAnswerBytes)
                return _fail(_tooLarge());
            _body.append(chunk);
        };
        handlers.onEnd = [this](const std::optional<HttpFailure>& failure) {
            // Stopped first, so the timeout cannot fire between the end of this answer and the
            // head of the next.
            _bodyTimer.stop();
            if (failure)
                return _fail(_transportFailure(*failure));
            _answered();
        };
        _http = _transport->send(request, std::move(handlers));
    }

    // An idle timeout gives the same message as the body timer, so the user sees one kind of
    // timeout. Protocol failures show their detail as it is, and the rest are reported as a failed
    // connection.
    static std::exception_ptr _transportFailure(const HttpFailure& failure)
    {
        switch (failure.kind) {
        case HttpFailureKind::idleTimeout:
            return _timeoutFailure();
        case HttpFailureKind::protocol:
            return aiFailure(failure.detail);
        default:
            return aiFailure(QStringLiteral("网络连接失败：") + failure.detail);
        }
    }

    void _answered()
    {
        // A status other than 200 is final; only unreadable answers are asked for again.
        if (_status != 200)
            return _fail(aiFailure(StructureAiClient::_error(_status, QString::fromUtf8(_body))));
        ChatAnswer answer;
        try {
            answer = readEnvelope(_body);
        } catch (...) {
            return _fail(std::current_exception());
        }
        // The content is tried first, then the reasoning, as the JSON may have ended up there. The
        // first text that read accepts finishes the operation, so broken content does not cost
        // another request when the reasoning holds a usable object.
        for (const QString& text : { answer.content, answer.thinking }) {
            if (trimUnicode(text).isEmpty())
                continue;
            try {
                return _finish(_read(parseAnswer(text), answer.thinking), nullptr);
            } catch (const FormatFailure& e) {
                _lastFailure = QString::fromUtf8(e.what());
            } catch (const JsonError& e) {
                _lastFailure = e.message();
            }
        }
        // Quotes the content in the repair round, or the reasoning if the content was blank, so
        // the assistant message is not empty.
        _lastAnswer = trimUnicode(answer.content).isEmpty() ? answer.thinking : answer.content;
        // _sent already counts the answer just read. With a limit of three, the third unreadable
        // answer ends here and the message speaks of two retries.
        if (_sent >= StructureAiClient::maxRequests)
            return _fail(aiFailure(QStringLiteral("AI 返回无效 JSON（已自动重试 %1 次）：")
                                       .arg(StructureAiClient::maxRequests - 1)
                + _lastFailure));
        // The finished call is released before the next one is sent.
        _http.reset();
        _send();
    }

    void _fail(std::exception_ptr failure) { _finish(std::nullopt, std::move(failure)); }

    // Closes the connection on every path before reporting; the report may destroy this object,
    // so nothing of it is touched afterwards.
    void _finish(std::optional<Result> result, std::exception_ptr failure)
    {
        _bodyTimer.stop();
        _http.reset();
        // The callback is moved to a local because running it may destroy this object along with
        // the member. The member is then cleared explicitly, as a moved-from std::function has no
        // defined content; a later report finds it empty and does nothing.
        auto done = std::move(_done);
        _done = nullptr;
        if (done)
            done(std::move(result), std::move(failure));
    }
};

} // namespace

// Keeps a reference to the transport and passes it on to each request, so the transport must
// outlive both the client and its running requests.
StructureAiClient::StructureAiClient(HttpTransport& transport, QUrl host, StructureAiTimeouts timeouts)
    : _transport(transport)
    , _host(std::move(host))
    , _timeouts(timeouts)
{
}

// The keys asked for here are the ones infer and parseMechanism read, and the template names are
// ones _normalizeTemplate recognises. Changing a name in this text means changing its reader as
// well.
QString StructureAiClient::inferencePrompt()
{
    return QStringLiteral(
        "你是平面连杆机构逆向设计专家。用户给出一个铰接点的二维轨迹（mm，x 向右、y 向下，时间顺序），\n"
        "请先按 Grübler 公式 F = 3(n-1) - 2j1 - j2 估算机构自由度，再反推能复现该轨迹的机构，\n"
        "并只返回一个 JSON 对象。\n"
        "\n"
        "要求：\n"
        "1. 优先四杆机构（four-bar / crank-rocker）或曲柄滑块；轨迹闭合复杂时可用双曲柄、齿轮、凸轮。\n"
        "2. 可用构件：转动副 / 移动副（滑块）/ 凸轮从动件 / 齿轮 / 阻尼器 / 气缸（可表示为带行程限制的\n"
        "   滑块 + 线性驱动）。阻尼器是力元件，不改变运动学自由度。\n"
        "3. 给出可仿真的完整机构：points / bars / motors；机构必须由驱动产生运动；建议自由度 F=1，\n"
        "   并用 1 个驱动约束成确定运动。\n"
        "4. 至少一个非机架点带 \"trace\": true，作为轨迹输出点；它应尽量贴近输入轨迹。\n"
        "5. 杆件是刚体：bars[].length 必须等于两端点距离。\n"
        "6. 坐标直接使用输入轨迹相同的世界坐标（mm），不要归一化；机构应布置在轨迹附近。\n"
        "7. 只在必要时使用 constraints / gears / cams / dampers；确保 JSON 可被 LinkageDoc.fromJson 解析。\n"
        "8. 只输出 JSON 本体，不要 Markdown、注释或解释。\n"
        "\n"
        "JSON 结构：\n"
        "{\n"
        "  \"template\": \"fourBar|sliderCrank|doubleCrank|camFollower|gearTrain|custom\",\n"
        "  \"confidence\": 0.0-1.0,\n"
        "  \"reason\": \"先说明自由度计算，再说明机构选择\",\n"
        "  \"mechanism\": {\n"
        "    \"points\": [{\"id\":\"P1\",\"x\":0,\"y\":0,\"anchor\":true,\"trace\":false}, ...],\n"
        "    \"bars\": [{\"id\":\"B1\",\"a\":\"P1\",\"b\":\"P2\",\"length\":80}, ...],\n"
        "    \"motors\": [{\"id\":\"M1\",\"target\":\"B1\",\"speed\":60,\"phase\":0}]\n"
        "  }\n"
        "}\n");
}

// Matches what refine reads: feasible, confidence, reason, adjustments and mechanism. Rule 3 on
// the end point's id is enforced there, and an answer that breaks it goes back to the model.
QString StructureAiClient::refinementPrompt()
{
    return QStringLiteral(
        "你是平面连杆机构轨迹匹配专家。用户给出一个已经设计好的机构、一个末端铰点 id，\n"
        "以及该点应实现的目标轨迹。机构拓扑视为已确定，只做轨迹匹配。\n"
        "\n"
        "请先按 Grübler 公式 F = 3(n-1) - 2j1 - j2 说明原机构自由度，\n"
        "再保持拓扑（点 / 杆件 / 驱动关系）基本不变，只调整铰点坐标和杆件长度，使末端轨迹贴合目标。\n"
        "可用滑块 / 凸轮 / 阻尼器 / 气缸（带行程限制的滑块 + 线性驱动）信息原样保留或微调。\n"
        "\n"
        "只返回 JSON：\n"
        "{\n"
        "  \"feasible\": true/false,\n"
        "  \"confidence\": 0.0-1.0,\n"
        "  \"reason\": \"先说明自由度，再说明轨迹匹配结果\",\n"
        "  \"adjustments\": \"调整了哪些杆 / 长度\",\n"
        "  \"mechanism\": { 完整 LinkageDoc JSON，points / bars / motors / cams / dampers }\n"
        "}\n"
        "\n"
        "要求：\n"
        "1. 保留原 points 的 id 与 bars 的 a/b 引用；不要删除主要杆件；\n"
        "2. bars[].length 必须等于两端点距离；\n"
        "3. 末端点 id 保持不变，并带 \"trace\": true；\n"
        "4. 滑块行程不能超过 slideLength；气缸只能在其行程范围内伸缩；\n"
        "5. 如果无法在合理范围内实现目标轨迹，feasible=false 并说明；\n"
        "6. 不要重新设计机构类型，只做轨迹匹配；\n"
        "7. 只输出 JSON 本体，不要 Markdown、注释或解释。\n");
}

// A 400 whose detail mentions reasoning_effort gets its own message, since the cause is then the
// chosen effort setting; other cases use the common status text.
QString StructureAiClient::_error(int status, const QString& body)
{
    const QString detail = chatFailureDetail(body);
    if (status == 400 && detail.contains(QStringLiteral("reasoning_effort")))
        return QStringLiteral("模型不支持当前推理强度（400）：") + detail;
    return chatStatusMessage(status, detail);
}

// Up to 90 points are sent unchanged. Longer lists are thinned to 90 evenly spaced indexes, with
// both ends kept: for 179 points the step is 178 / 89 = 2, giving 0, 2, 4 up to 178. The step is
// always above 1 here, so no point is taken twice.
QList<QPointF> StructureAiClient::_sample(const QList<QPointF>& trajectory)
{
    const auto n = trajectory.size();
    if (n <= kMaxSentPoints)
        return trajectory;
    QList<QPointF> out;
    out.reserve(kMaxSentPoints);
    for (int i = 0; i < kMaxSentPoints; ++i)
        out.append(
            trajectory[static_cast<qsizetype>(std::round(double(i) * double(n - 1) / (kMaxSentPoints - 1)))]);
    return out;
}

// Maps the model's free wording to a fixed id by keyword. The text is lower-cased first, so the
// Latin keywords must be lower case.
QString StructureAiClient::_normalizeTemplate(const std::optional<QString>& text)
{
    const QString t = text.value_or(QStringLiteral("custom")).toLower();
    const auto has = [&](const char* a, const char16_t* b) {
        return t.contains(QLatin1String(a)) || t.contains(QString::fromUtf16(b));
    };
    // The order of the tests decides when several words occur: "four-bar slider-crank" becomes
    // sliderCrank because "slider" is looked for before "four". No match, or no template at all,
    // gives custom.
    if (has("slider", u"曲柄滑块"))
        return QStringLiteral("sliderCrank");
    if (has("double", u"双曲柄"))
        return QStringLiteral("doubleCrank");
    if (has("cam", u"凸轮"))
        return QStringLiteral("camFollower");
    if (has("gear", u"齿轮"))
        return QStringLiteral("gearTrain");
    if (has("four", u"四杆"))
        return QStringLiteral("fourBar");
    return QStringLiteral("custom");
}

namespace {

// The request every round sends, without its body.
HttpRequest chatRequest(const QUrl& url, const QString& key, const StructureAiTimeouts& timeouts)
{
    // Expects a key that has passed refusalOf, as it goes into a header line unchanged. The
    // response time is used as the idle limit; the time for the whole body is kept separately by
    // Rounds.
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = { { "content-type", "application/json; charset=utf-8" },
        { "authorization", "Bearer " + key.toUtf8() } };
    request.connectTimeoutMs = timeouts.connectMs;
    request.idleTimeoutMs = timeouts.responseMs;
    return request;
}

// Strips all closing slashes before adding the path, so a host ending in /v1 and one ending in
// /v1// lead to the same address.
QUrl endpoint(const QUrl& host)
{
    QString base = host.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + QStringLiteral("/chat/completions"));
}

} // namespace

std::unique_ptr<StructureAiRequest> StructureAiClient::infer(const QString& apiKey,
    const QString& reasoningEffort, const QString& requirement, const QString& model,
    const QList<QPointF>& trajectory, InferDone done) const
{
    const QString user = QStringLiteral("目标轨迹（mm，x 向右 / y 向下，按时间顺序采样）：\n[")
        + pointsText(trajectory) + QStringLiteral("]\n\n附加要求：") + requirementText(requirement)
        + QStringLiteral(
            "\n\n请反推一个能复现该轨迹的平面连杆机构。优先四杆 / 曲柄滑块；也可使用双曲柄、齿轮、凸轮等。");
    // Runs later, possibly several times in one operation, and so captures nothing from this call.
    // The mechanism is read first; if it is unreadable, the exception triggers the repair round.
    auto read = [](const Json& answer, const QString& thinking) {
        StructureAiInference r;
        r.mechanism = parseMechanism(answer);
        const Json* templateValue = jsonread::field(answer, "template");
        // An absent template is passed as nullopt and becomes custom instead of failing the
        // answer.
        r.templateId = _normalizeTemplate(
            templateValue ? std::optional<QString>(jsonread::text(answer, "template", {})) : std::nullopt);
        r.confidence = confidenceOf(answer);
        r.reason = jsonread::text(answer, "reason", {});
        r.thinking = thinking;
        return r;
    };
    // The two texts frame the reason of the last failure, forming the user message of a repair
    // round.
    auto call
        = std::make_unique<Rounds<StructureAiInference>>(QStringLiteral("你上次的输出无法解析为合法机构："),
            QStringLiteral(
                "\n请只输出完整 JSON 本体，不要 Markdown，不要注释；mechanism 必须包含 points / bars，且 "
                "bars[].a/b 引用真实点 id。"),
            read, std::move(done));
    const QString key = trimUnicode(apiKey);
    // Built before the checks, so refusalOf judges the address that the request will really use.
    const QUrl url = endpoint(_host);
    const auto tooFew = QStringLiteral("轨迹点太少，先在画布上手绘或读取一段轨迹");
    // Fewer than three points are refused without a request. The key is checked before that, so a
    // missing key is the first thing the user is told.
    if (const auto refusal
        = refusalOf(key, url, trajectory.size() < 3 ? std::optional(tooFew) : std::nullopt)) {
        call->failLater(aiFailure(*refusal));
        return call;
    }
    call->start(_transport, chatRequest(url, key, _timeouts), _timeouts.bodyMs, model, reasoningEffort,
        { { QStringLiteral("system"), inferencePrompt() }, { QStringLiteral("user"), user } });
    return call;
}

std::unique_ptr<StructureAiRequest> StructureAiClient::refine(const QString& apiKey,
    const QString& reasoningEffort, const QString& requirement, const LinkageDoc& sketch,
    const QString& model, const QString& endPointId, const QList<QPointF>& trajectory, RefineDone done) const
{
    // The id is copied into the lambda because the answer arrives after refine has returned and
    // its reference parameters may be gone.
    auto read = [endPointId](const Json& answer, const QString& thinking) {
        StructureAiRefinement r;
        r.mechanism = parseMechanism(answer);
        // A renamed or dropped end point cannot be scored: it goes back to the model like any
        // other unreadable answer.
        if (!r.mechanism->pointById(endPointId))
            throw FormatFailure(
                QStringLiteral("末端点 ") + endPointId + QStringLiteral(" 不在 mechanism.points 中"));
        // A missing flag counts as feasible. An answer that says false still has to carry a
        // readable mechanism, as that was checked above.
        r.feasible = jsonread::flag(answer, "feasible", true);
        r.confidence = confidenceOf(answer);
        r.reason = jsonread::text(answer, "reason", {});
        r.adjustments = jsonread::text(answer, "adjustments", {});
        r.thinking = thinking;
        return r;
    };
    auto call = std::make_unique<Rounds<StructureAiRefinement>>(QStringLiteral("你上次的输出无法解析："),
        QStringLiteral("\n请只输出完整 JSON；mechanism 必须保留原机构点 id 和杆件拓扑。"), read,
        std::move(done));
    const QString key = trimUnicode(apiKey);
    const QUrl url = endpoint(_host);
    // An empty sketch is reported before a short trajectory, so just one of the two messages is
    // shown.
    const std::optional<QString> inputRefusal = sketch.bars.isEmpty()
        ? std::optional(QStringLiteral("请先画一个机构或从机构仿真载入"))
        : trajectory.size() < 3 ? std::optional(QStringLiteral("请先给出末端目标轨迹"))
                                : std::nullopt;
    if (const auto refusal = refusalOf(key, url, inputRefusal)) {
        call->failLater(aiFailure(*refusal));
        return call;
    }
    QString mechanismText;
    try {
        mechanismText = QString::fromUtf8(writeJson(sketch.toJson(), JsonStyle::Compact));
    } catch (const JsonError&) {
        // Passes on the JsonError itself and not a StructureAiException, so the done callback has
        // to cope with both types.
        call->failLater(std::current_exception());
        return call;
    }
    // The degrees of freedom are computed locally and put into the prompt, so the model starts
    // from this result along with its own estimate.
    const StructureDofReport dof = structureDegreesOfFreedom(sketch);
    const QString user = QStringLiteral("现有机构 JSON（mm，x 向右 / y 向下）：\n") + mechanismText
        + QStringLiteral("\n\n自由度预计算：") + dof.formula() + QStringLiteral("；") + dof.summary()
        + QStringLiteral("。\n") + dof.note + QStringLiteral("\n\n末端点 id：") + endPointId
        + QStringLiteral("\n\n目标轨迹（该末端点应实现的轨迹，按时间顺序采样）：\n[") + pointsText(trajectory)
        + QStringLiteral("]\n\n附加要求：") + requirementText(requirement)
        + QStringLiteral(
            "\n\n请保持机构拓扑（点 / 杆件 / 驱动关系）基本不变，只调整铰点坐标和杆件长度，\n使末端点 ")
        + endPointId
        + QStringLiteral(" 的仿真轨迹尽量贴合目标轨迹。若确实无解，请把 feasible 设为 false\n并说明原因。");
    // Sends the opening request; from here on, the outcome arrives through done alone.
    call->start(_transport, chatRequest(url, key, _timeouts), _timeouts.bodyMs, model, reasoningEffort,
        { { QStringLiteral("system"), refinementPrompt() }, { QStringLiteral("user"), user } });
    return call;
}

} // namespace kvq
