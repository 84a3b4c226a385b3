/*
 * Sends a description to a chat-completions service and turns the streamed reply into a repaired
 * sequence project. generate checks the input and queues a Run on the event loop; the Run then
 * posts a request, splits the reply into event lines, gathers the answer text and hands it to
 * readAnswer, which extracts, parses, sanitizes and merges. An answer that cannot be read starts
 * another attempt that carries the old answer and the reason. All outcomes leave through
 * Run::finish, which closes the call and reports once. The cancel token is shared between the
 * caller and the Run.
 */
#include "modules/sequence/ai/ai_client.h"

#include "model/project_json.h"
#include "text/utf16.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <map>

namespace kvq {

// The flag is set before the hook runs, so code reached from the hook already sees cancelled() as
// true. With no hook installed, the flag alone stops the run at its next check.
void AiCancelToken::cancel()
{
    _cancelled = true;
    if (_onCancel)
        _onCancel();
}

// The numbered rules are requests to the model, not guarantees. sanitize later enforces the ones
// on durations, station ids, dependencies and lane numbers, so a change to those rules belongs in
// both places.
QString AiClient::systemPrompt()
{
    return QStringLiteral(
        "你是工业节拍 / 相位角设计助手。请把用户的自然语言描述转换成严格的 JSON，且**只能输出 JSON**，"
        "不要输出解释、注释或 Markdown 代码块。\n\n"
        "JSON 结构（协议 zvk/1.3）：\n"
        "{\"schema\":\"zvk/1.3\",\"project\":{\"name\":\"装配线节拍\","
        "\"units\":{\"timeUnit\":\"s\",\"phaseUnit\":\"deg\",\"precision\":-1,\"snapAngle\":1,\"snapTime\":0."
        "1,"
        "\"cycleInputPolicy\":\"keepAngle\"},"
        "\"cycle\":{\"durationMs\":2400,\"startAngle\":0,\"direction\":\"cw\",\"origin\":\"twelve\","
        "\"snapDeg\":1},"
        "\"stations\":[{\"id\":\"ST1\",\"name\":\"上料\",\"order\":0,\"color\":\"#4cc9f0\"}],"
        "\"actions\":[{\"id\":\"A1\",\"name\":\"夹紧\",\"stationId\":\"ST1\",\"driver\":\"气缸\","
        "\"startAngle\":0,"
        "\"durationAngle\":60,\"layer\":0,\"color\":\"#4cc9f0\",\"deps\":[]}],"
        "\"viewState\":{\"mode\":\"bar\",\"zoom\":1,\"pan\":[0,0],\"showDeps\":true,\"showRuler\":true,"
        "\"showPhaseBands\":true,\"showRingBg\":true,\"showLayerLabels\":true,\"selectedIds\":[]},"
        "\"phaseZones\":[{\"name\":\"上料\",\"startAngle\":0,\"endAngle\":70}]}}\n\n"
        "规则：\n"
        "1. 时间只体现在 cycle.durationMs（毫秒）中；角度范围 0~360 度，0 度在 12 点方向，顺时针增大。\n"
        "2. 每个动作 durationAngle > 0；startAngle + durationAngle 可以超过 360 表示跨循环。\n"
        "3. layer 表示泳道（并行执行资源），从 0 开始连续编号：同时进行的动作必须放在不同泳道；"
        "不重叠的串行动作应复用同一泳道；一般不超过 6 层。\n"
        "4. deps 是该动作的前置依赖（fromId、toId、type 取 FS / SS / FF / SF、offsetAngle 为滞后角度）；"
        "一个动作可以有多个前置，也可以被多个动作引用；fromId / toId 必须引用 actions 中真实存在的动作 "
        "id，且不能指向自身。\n"
        "5. 颜色从调色板循环取用：#4cc9f0, #7bd88f, #ffd166, #ff8a5c, #f472b6, #a78bfa, #38bdf8, #34d399。\n"
        "6. phaseZones 标记工艺阶段，可以相互重叠，也可以结束于 360 度之后。\n"
        "7. 名称简短（不超过 8 个汉字）；stationId 必须引用 stations 中已有的 id。\n"
        "8. 只输出 JSON 本体，且必须是单个可直接 JSON 解析的对象。\n"
        "9. 只需要时序数据（name、units、cycle、stations、actions、viewState、phaseZones）；"
        "泳道设置与其他模块的文档不需要、也不要输出，修改模式下程序会保留它们。");
}

// Without a current project the trimmed request is the whole message. With one, its compact JSON
// goes first and the model is asked for the complete changed project, because readAnswer replaces
// whole lists and does not apply differences.
QString AiClient::userMessage(const std::optional<Project>& current, const QString& request)
{
    const QString wanted = trimUnicode(request);
    if (!current)
        return wanted;
    return QStringLiteral("现有工程 JSON：\n")
        + QString::fromUtf8(writeJson(projectToJson(*current, false), JsonStyle::Compact))
        + QStringLiteral("\n\n修改要求：") + wanted
        + QStringLiteral("\n\n请在现有工程基础上按要求修改（增删改动作 / 相位 / "
                         "依赖等），未涉及的部分保持原样，输出修改后的**完整** JSON。");
}

// Attempt 0 gives two messages, system and user. Later attempts give four: the same two, then the
// previous answer as the assistant's turn and the parse failure as a new user turn.
QList<AiMessage> AiClient::messages(
    const QString& user, int attempt, const QString& lastAnswer, const QString& lastFailure)
{
    QList<AiMessage> list
        = { { QStringLiteral("system"), systemPrompt() }, { QStringLiteral("user"), user } };
    if (attempt > 0) {
        // Only the last 8000 UTF-16 units of the old answer are sent back, which bounds the size
        // of the retry. The cut can fall inside a surrogate pair, and the lone low half left at
        // the front is dropped. An answer of 9000 units is cut at unit 1000; if that unit is a low
        // half, 7999 units are sent.
        QString tail = lastAnswer.right(8000);
        if (!tail.isEmpty() && tail.front().isLowSurrogate())
            tail.remove(0, 1);
        list.append({ QStringLiteral("assistant"), tail });
        list.append({ QStringLiteral("user"),
            QStringLiteral("你上次的输出无法解析为合法的时序图：") + lastFailure
                + QStringLiteral("\n请修正后只输出完整的 JSON 本体（不要解释、不要 Markdown 代码块）。") });
    }
    return list;
}

QByteArray AiClient::requestBody(const AiSettings& settings, const QList<AiMessage>& messages)
{
    Json list = Json::array();
    for (const AiMessage& m : messages)
        list.push_back(Json { { "role", qstringToJson(m.role) }, { "content", qstringToJson(m.content) } });
    Json body = Json::object();
    body["model"] = qstringToJson(settings.model);
    body["messages"] = std::move(list);
    // Run::readLine understands only streamed "data:" lines, so this must stay true.
    body["stream"] = true;
    body["temperature"] = 0.2;
    body["max_tokens"] = 131072;
    body["response_format"] = Json { { "type", "json_object" } };
    body["thinking"] = Json { { "type", "enabled" } };
    body["reasoning_effort"] = qstringToJson(settings.reasoningEffort);
    return writeJson(body, JsonStyle::Compact);
}

// Repairs a copy and counts the repairs for the notes. The order matters: stations are completed
// first so that station ids can be checked, and all action ids are gathered before the loop so
// that a dependency may name an action later in the list.
AiResult AiClient::sanitize(const Project& project)
{
    Project p = project;
    // Guarantees at least one station, which the call to stations.first() below needs.
    if (p.stations.isEmpty())
        p.stations = { Station { QStringLiteral("ST1"), QStringLiteral("工位1"), 0, 0xff4cc9f0 } };
    QSet<QString> stationIds;
    for (const Station& s : p.stations)
        stationIds.insert(s.id);
    QSet<QString> actionIds;
    for (const Action& a : p.actions)
        actionIds.insert(a.id);

    int badDurations = 0;
    int badStations = 0;
    int droppedDeps = 0;
    for (Action& a : p.actions) {
        // NaN, infinite and negative starts become 0, and 450 becomes 400. These corrections are
        // not counted in the notes.
        if (!std::isfinite(a.startAngle) || a.startAngle < 0)
            a.startAngle = 0;
        else if (a.startAngle > 400)
            a.startAngle = 400;
        // A non-finite duration is treated as 0 and so ends as 5, even when it was infinite. For
        // example -3 gives 5, 900 gives 720, and 720 itself is kept.
        double d = std::isfinite(a.durationAngle) ? a.durationAngle : 0;
        if (d <= 0 || d > 720) {
            d = d <= 0 ? 5 : 720;
            ++badDurations;
        }
        a.durationAngle = d;
        if (!stationIds.contains(a.stationId)) {
            a.stationId = p.stations.first().id;
            ++badStations;
        }
        QList<Dependency> kept;
        for (const Dependency& dep : a.deps) {
            // Drops a dependency that starts at its own action or names an unknown id at either
            // end.
            if (dep.fromId == a.id || !actionIds.contains(dep.fromId) || !actionIds.contains(dep.toId))
                ++droppedDeps;
            else
                kept.append(dep);
        }
        a.deps = kept;
    }
    // Lanes without gaps, in their order.
    std::map<int, int> lanes;
    // The map holds each used lane once in ascending order, so numbering its entries closes the
    // gaps: lanes 0, 3, 3, 7 become 0, 1, 1, 2. A negative lane sorts first and becomes 0. The
    // at() below finds its key because the same actions filled the map.
    for (const Action& a : p.actions)
        lanes.emplace(a.layer, 0);
    int next = 0;
    for (auto& [lane, renumbered] : lanes)
        renumbered = next++;
    for (Action& a : p.actions)
        a.layer = lanes.at(a.layer);

    QStringList notes;
    if (badDurations > 0)
        notes.append(QStringLiteral("修正 %1 处非法时长").arg(badDurations));
    if (badStations > 0)
        notes.append(QStringLiteral("修正 %1 处无效工位").arg(badStations));
    if (droppedDeps > 0)
        notes.append(QStringLiteral("剔除 %1 条无效依赖").arg(droppedDeps));
    return { p, notes };
}

// Text around the object is cut away, so "Result: {"a":1} done" gives {"a":1}. Without a usable
// pair of braces the text is passed on as it is, and it is left to the parser to reject it.
QString AiClient::extractJson(const QString& answer)
{
    // The fence may stand on the object's own line ("```{...}"): only the fence itself goes.
    static const QRegularExpression leadingFence(QStringLiteral("^```[A-Za-z]*\\s*"));
    static const QRegularExpression trailingFence(QStringLiteral("```\\s*$"));
    QString t = trimUnicode(answer);
    if (t.startsWith(QStringLiteral("```")))
        t.remove(leadingFence).remove(trailingFence);
    const qsizetype first = t.indexOf(QLatin1Char('{'));
    const qsizetype last = t.lastIndexOf(QLatin1Char('}'));
    if (first >= 0 && first < last)
        t = t.mid(first, last - first + 1);
    return trimUnicode(t);
}

// The JsonError thrown here is what makes Run try again, and its message is what the model is
// told. An answer without actions is therefore treated like one that does not parse.
AiResult AiClient::readAnswer(const QString& answer, const std::optional<Project>& current)
{
    const Json root = parseJson(extractJson(answer).toUtf8());
    jsonread::requireObject(root, "模型输出");
    AiResult result = sanitize(projectFromJson(root));
    if (result.project.actions.isEmpty())
        throw JsonError(QStringLiteral("没有任何动作"));
    if (current) {
        // The answer brings the sequence; the view, the lane settings, autosave and the other
        // modules' documents stay as they were.
        Project merged = *current;
        const Project& a = result.project;
        merged.name = a.name;
        merged.schema = a.schema;
        merged.cycle = a.cycle;
        merged.stations = a.stations;
        merged.actions = a.actions;
        merged.units = a.units;
        merged.phaseZones = a.phaseZones;
        result.project = merged;
    }
    return result;
}

// Folds each run of whitespace, line breaks included, into one space, so that a reply body fits
// into a one-line message. The limit of 200 is checked after folding, and the ellipsis comes on
// top of it.
QString AiClient::brief(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString t = QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
    if (t.size() > 200)
        t = utf16Cut(t, 200) + QStringLiteral("…");
    return t;
}

// The detail starts as the shortened raw body and is replaced only when the JSON holds a text
// message, first under "error", then at the top level. A body that is not JSON, such as an HTML
// page, throws in the parser and keeps the raw detail.
QString AiClient::apiError(int status, const QByteArray& body)
{
    const QString text = QString::fromUtf8(body);
    QString detail = brief(text);
    try {
        const Json root = parseJson(body);
        const Json* error = root.is_object() ? jsonread::field(root, "error") : nullptr;
        if (error && error->is_object() && error->contains("message") && (*error)["message"].is_string())
            detail = brief(jsonToQString((*error)["message"]));
        else if (root.is_object() && root.contains("message") && root["message"].is_string())
            detail = brief(jsonToQString(root["message"]));
    } catch (const JsonError&) {
    }
    switch (status) {
    case 401:
        return QStringLiteral("API Key 无效或已过期（401）：") + detail;
    case 402:
        return QStringLiteral("DeepSeek 账户余额不足（402）：") + detail;
    case 429:
        return QStringLiteral("请求过于频繁（429）：") + detail;
    default:
        return QStringLiteral("接口返回 %1：").arg(status) + detail;
    }
}

namespace {

// One generation: its attempts one after another, each a streamed request.
class Run : public std::enable_shared_from_this<Run> {
public:
    Run(HttpTransport& transport, std::optional<Project> current, std::shared_ptr<AiCancelToken> token,
        std::function<void(const AiProgress&)> onProgress, QString user, AiSettings settings,
        QObject* context, std::function<void(const AiOutcome&)> done)
        : _transport(transport)
        , _current(std::move(current))
        , _token(std::move(token))
        , _onProgress(std::move(onProgress))
        , _user(std::move(user))
        , _settings(std::move(settings))
        , _context(context)
        , _done(std::move(done))
    {
    }

    void startAttempt()
    {
        // Catches a cancel made before the queued start or between two attempts, when no call is
        // open and the hook does nothing.
        if (_token->cancelled())
            return fail(QStringLiteral("已取消"));
        // Everything that belongs to one reply is cleared. _attempt, _lastAnswer and _lastFailure
        // stay, because the next request is built from them. The new decoder drops any half
        // character left from the previous reply.
        _status = 0;
        _bytes = 0;
        _errorBody.clear();
        _pending.clear();
        _answer.clear();
        _reasoning.clear();
        _decoder = QStringDecoder(QStringDecoder::Utf8);

        HttpRequest request;
        request.method = "POST";
        request.url = _settings.host;
        // Removes one trailing slash before appending, so "/v1" and "/v1/" both give
        // "/v1/chat/completions".
        request.url.setPath(request.url.path().chopped(request.url.path().endsWith(QLatin1Char('/')) ? 1 : 0)
            + QStringLiteral("/chat/completions"));
        request.headers = { { "content-type", "application/json; charset=utf-8" },
            { "authorization", "Bearer " + trimUnicode(_settings.apiKey).toUtf8() } };
        request.body = AiClient::requestBody(
            _settings, AiClient::messages(_user, _attempt, _lastAnswer, _lastFailure));
        request.connectTimeoutMs = AiClient::connectTimeoutMs;
        request.idleTimeoutMs = AiClient::idleTimeoutMs;

        // The run owns the token and the token owns this hook, so a strong reference here would
        // form a cycle and keep the run alive.
        std::weak_ptr<Run> weak = weak_from_this();
        _token->setOnCancel([weak] {
            if (auto self = weak.lock(); self && self->_call)
                self->fail(QStringLiteral("已取消"));
        });
        auto self = shared_from_this();
        HttpHandlers handlers;
        handlers.onHead = [self](int status, qint64) { self->_status = status; };
        handlers.onChunk = [self](const QByteArray& chunk) { self->chunk(chunk); };
        handlers.onEnd = [self](const std::optional<HttpFailure>& failure) { self->end(failure); };
        _call = _transport.send(request, std::move(handlers));
    }

    void fail(const QString& message) { finish({ std::nullopt, message }); }

private:
    // The single exit. _finished is set before the call is released, so later callbacks that end
    // up here do nothing. _done is skipped when the context object has been destroyed, as the
    // QPointer is then null.
    void finish(const AiOutcome& outcome)
    {
        if (_finished)
            return;
        _finished = true;
        _call.reset();
        _token->setOnCancel({});
        if (_context)
            _done(outcome);
    }

    void chunk(const QByteArray& bytes)
    {
        // Counts raw bytes over the whole reply, including reasoning, event framing and error
        // bodies, so the limit does not depend on what the bytes contain.
        _bytes += bytes.size();
        if (_bytes > AiClient::maxReplyBytes)
            return fail(QStringLiteral("模型返回内容过长，已中止"));
        // An error reply is no event stream. Its bytes are kept undecoded until end passes them to
        // apiError.
        if (_status != 200) {
            _errorBody += bytes;
            return;
        }
        // The decoder keeps its state between chunks, so a character of three bytes split as two
        // and one still decodes correctly.
        _pending += _decoder.decode(bytes);
        if (_decoder.hasError())
            return fail(QStringLiteral("响应格式错误：内容不是有效的 UTF-8"));
        qsizetype end;
        // Takes complete lines only; a partial line waits in _pending for the next chunk. The
        // flags are checked on each round because readLine can finish the run, for instance when
        // the progress callback cancels it.
        while (!_finished && _call && (end = _pending.indexOf(QLatin1Char('\n'))) >= 0) {
            const QString line = _pending.left(end);
            _pending.remove(0, end + 1);
            if (!readLine(line))
                return endOfStream();
        }
    }

    // false once the stream has said it is done.
    bool readLine(const QString& raw)
    {
        if (_token->cancelled()) {
            fail(QStringLiteral("已取消"));
            // Returns true although the run is over: fail has set _finished, which stops the
            // caller's loop.
            return true;
        }
        const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        // Blank separator lines and other event-stream fields carry no answer text and are
        // skipped.
        if (!line.startsWith(QLatin1String("data:")))
            return true;
        const QString rest = line.mid(5).trimmed();
        if (rest.isEmpty())
            return true;
        if (rest == QLatin1String("[DONE]"))
            return false;
        try {
            const Json event = parseJson(rest.toUtf8());
            const Json* choices = event.is_object() ? jsonread::array(event, "choices") : nullptr;
            if (!choices || choices->empty() || !choices->front().is_object())
                return true;
            const Json* delta = jsonread::object(choices->front(), "delta");
            if (!delta)
                return true;
            const QString content = jsonread::text(*delta, "content", QString());
            const QString reasoning = jsonread::text(*delta, "reasoning_content", QString());
            // Only the first choice is read. The reasoning text is kept for its length alone and
            // never becomes part of the answer.
            _answer += content;
            _reasoning += reasoning;
            // The progress gives running totals for this attempt in UTF-16 units, not the size of
            // the latest piece.
            if ((!content.isEmpty() || !reasoning.isEmpty()) && _onProgress)
                _onProgress(
                    { static_cast<int>(_reasoning.size()), static_cast<int>(_answer.size()), _attempt });
        } catch (const JsonError&) {
            // A line that is no event object is skipped.
        }
        return true;
    }

    void end(const std::optional<HttpFailure>& failure)
    {
        if (failure) {
            // Stopping a request can itself surface as a network or protocol failure, so a
            // cancelled run reports the cancel instead of that error.
            const bool cancelled = _token->cancelled();
            switch (failure->kind) {
            case HttpFailureKind::idleTimeout:
                return fail(QStringLiteral("响应超时（180 秒无数据），请检查网络后重试"));
            case HttpFailureKind::connectTimeout:
                return fail(QStringLiteral("网络连接失败：连接超时（20 秒）"));
            case HttpFailureKind::network:
                return fail(cancelled ? QStringLiteral("已取消")
                                      : QStringLiteral("网络连接失败：") + failure->detail);
            case HttpFailureKind::protocol:
                return fail(
                    cancelled ? QStringLiteral("已取消") : QStringLiteral("HTTP 错误：") + failure->detail);
            }
        }
        if (_status != 200)
            return fail(AiClient::apiError(_status, _errorBody));
        // The last line may arrive without a line break. The result of readLine is not needed,
        // since endOfStream follows either way.
        if (!_pending.isEmpty() && !_finished) {
            const QString last = _pending;
            _pending.clear();
            readLine(last);
        }
        endOfStream();
    }

    // Reached from the "[DONE]" line or from the end of the connection. A blank answer fails at
    // once, while an unreadable one is tried again.
    void endOfStream()
    {
        if (_finished)
            return;
        _call.reset();
        if (_token->cancelled())
            return fail(QStringLiteral("已取消"));
        if (trimUnicode(_answer).isEmpty())
            return fail(QStringLiteral("模型返回为空"));
        _lastAnswer = _answer;
        try {
            AiResult result = AiClient::readAnswer(_answer, _current);
            finish({ std::move(result), QString() });
        } catch (const JsonError& e) {
            _lastFailure = e.message();
            // _attempt counts from 0, so with three attempts the check 2 + 1 >= 3 ends the run
            // after the third.
            if (_attempt + 1 >= AiClient::attempts)
                return fail(QStringLiteral("模型输出无法解析为时序图：") + _lastFailure);
            ++_attempt;
            startAttempt();
        }
    }

    // Held by reference, so the transport must outlive the run.
    HttpTransport& _transport;
    std::optional<Project> _current;
    std::shared_ptr<AiCancelToken> _token;
    std::function<void(const AiProgress&)> _onProgress;
    QString _user;
    AiSettings _settings;
    QPointer<QObject> _context;
    std::function<void(const AiOutcome&)> _done;

    int _attempt = 0;
    QString _lastAnswer;
    QString _lastFailure;
    bool _finished = false;
    std::unique_ptr<HttpCall> _call;
    int _status = 0;
    qint64 _bytes = 0;
    QByteArray _errorBody;
    QStringDecoder _decoder { QStringDecoder::Utf8 };
    QString _pending;
    QString _answer;
    QString _reasoning;
};

} // namespace

// The user message and the settings are copied into the run now, so later edits by the caller do
// not affect retries.
void AiClient::generate(HttpTransport& transport, const std::optional<Project>& current,
    std::shared_ptr<AiCancelToken> token, std::function<void(const AiProgress&)> onProgress,
    const QString& request, const AiSettings& settings, QObject* context,
    std::function<void(const AiOutcome&)> done)
{
    // Run uses the token without null checks, so a missing one is replaced by a token nobody can
    // cancel.
    if (!token)
        token = std::make_shared<AiCancelToken>();
    auto run = std::make_shared<Run>(transport, current, token, std::move(onProgress),
        userMessage(current, request), settings, context, std::move(done));
    QString refusal;
    if (trimUnicode(settings.apiKey).isEmpty())
        refusal = QStringLiteral("请先填写 DeepSeek API Key");
    else if (trimUnicode(request).isEmpty())
        refusal = QStringLiteral("请输入自然语言描述");
    else if (!isSecureOrLoopback(settings.host))
        refusal = QStringLiteral("DeepSeek 服务地址必须使用 HTTPS：API Key 不能以明文发送");
    // Reported on the event loop like every other outcome.
    QMetaObject::invokeMethod(
        context,
        [run, refusal] {
            if (refusal.isEmpty())
                run->startAttempt();
            else
                run->fail(refusal);
        },
        Qt::QueuedConnection);
}

} // namespace kvq
