/*
 * Runs the sequence AI client from the request to the finished project, against a loopback server
 * that streams real HTTP or a scripted transport that records requests and plays failures. The
 * generate() helper starts a request, waits for the outcome and hands it back with the progress
 * reports collected on the way. A streamed answer is joined, cut down to its JSON object, parsed
 * and repaired; one that cannot be parsed goes back to the model with a complaint, while failures
 * of the service end the request at once. The last tests call the cutting, repairing and
 * shortening steps directly, without a transport.
 */
#include "modules/sequence/ai/ai_client.h"
#include "support/chat_events.h"
#include "support/loopback_server.h"
#include "support/scripted_transport.h"

#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::contentEvent;
using test::LoopbackReply;
using test::LoopbackServer;
using test::waitUntil;

// The single action sits on layer 2 on purpose, so that the renumbering of lanes shows in the
// result.
const QString answerObject
    = QStringLiteral("{\"schema\":\"zvk/"
                     "1.3\",\"project\":{\"name\":\"新线\",\"stations\":[{\"id\":\"ST1\",\"name\":\"上料\"}],"
                     "\"actions\":[{\"id\":\"A1\",\"name\":\"夹紧\",\"stationId\":\"ST1\",\"startAngle\":0,"
                     "\"durationAngle\":60,"
                     "\"layer\":2}]}}");
const QString goodAnswer = QStringLiteral("```json\n") + answerObject + QStringLiteral("\n```");

// The content comes in two halves, so the client has to join them; for an odd length the second
// half is one character longer and nothing is lost. The keep-alive comment and the line that is
// not JSON between them must be skipped without ending the stream.
LoopbackReply streamOf(const QString& answer, int delayMs = 0)
{
    return LoopbackReply::events(
        { contentEvent(QStringLiteral("先想一想"), "reasoning_content"),
            contentEvent(answer.left(answer.size() / 2)), ": keep-alive", "data: not json",
            contentEvent(answer.mid(answer.size() / 2)), "data: [DONE]" },
        delayMs);
}

// The blanks around the key are deliberate: the authorization header is expected without them.
AiSettings settingsFor(const LoopbackServer& server)
{
    AiSettings s;
    s.apiKey = QStringLiteral("  sk-test  ");
    s.model = QStringLiteral("deepseek-v4-pro");
    s.reasoningEffort = QStringLiteral("high");
    s.host = QUrl(server.base());
    return s;
}

struct Generated {
    bool done = false;
    AiOutcome outcome;
    QList<AiProgress> progress;
};

// Turns the asynchronous call into a blocking one. The callbacks write into the local result by
// reference, so the function has to stay until the outcome arrives. After 20 seconds without one
// it returns with done still false, which is why tests check done first. The optional onProgress
// runs after each report is stored and can act in mid-stream, for example by cancelling the token.
Generated generate(HttpTransport& transport, const AiSettings& settings,
    const std::optional<Project>& current = {}, const QString& request = QStringLiteral(" 三个工位的装配线 "),
    std::shared_ptr<AiCancelToken> token = {}, std::function<void(Generated&)> onProgress = {})
{
    QObject context;
    Generated g;
    if (!token)
        token = std::make_shared<AiCancelToken>();
    AiClient::generate(
        transport, current, token,
        [&](const AiProgress& p) {
            g.progress.append(p);
            if (onProgress)
                onProgress(g);
        },
        request, settings, &context,
        [&](const AiOutcome& o) {
            g.done = true;
            g.outcome = o;
        });
    waitUntil([&] { return g.done; }, 20000);
    return g;
}

TEST(AiClient, SendsTheStreamedRequestAndReadsTheAnswer)
{
    LoopbackServer server;
    server.route("/chat/completions", streamOf(goodAnswer));
    const Generated g = generate(defaultHttpTransport(), settingsFor(server));
    ASSERT_TRUE(g.done);
    ASSERT_TRUE(g.outcome.result) << g.outcome.error.toStdString();
    const Project& p = g.outcome.result->project;
    EXPECT_EQ(p.name, "新线");
    ASSERT_EQ(p.actions.size(), 1);
    EXPECT_EQ(p.actions[0].layer, 0) << "lanes are renumbered from 0";
    EXPECT_TRUE(g.outcome.result->notes.isEmpty());

    ASSERT_EQ(server.requests().size(), 1);
    const auto& r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/chat/completions");
    EXPECT_EQ(r.headers.value("authorization"), "Bearer sk-test");
    EXPECT_EQ(r.headers.value("content-type"), "application/json; charset=utf-8");
    // The key list and the raw text below both pin the order of the fields. The raw check also
    // pins how 0.2 is written, which a comparison of parsed numbers would miss.
    const Json body = parseJson(r.body);
    QStringList keys;
    for (const auto& [key, value] : body.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys,
        QStringList({ "model", "messages", "stream", "temperature", "max_tokens", "response_format",
            "thinking", "reasoning_effort" }));
    EXPECT_TRUE(r.body.contains("\"temperature\":0.2,\"max_tokens\":131072"));
    EXPECT_EQ(body["model"], "deepseek-v4-pro");
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["response_format"], Json({ { "type", "json_object" } }));
    EXPECT_EQ(body["thinking"], Json({ { "type", "enabled" } }));
    EXPECT_EQ(body["reasoning_effort"], "high");
    ASSERT_EQ(body["messages"].size(), 2);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_TRUE(jsonToQString(body["messages"][0]["content"]).startsWith("你是工业节拍 / 相位角设计助手。"));
    // The request was passed with a blank on either side and is sent trimmed.
    EXPECT_EQ(body["messages"][1], Json({ { "role", "user" }, { "content", "三个工位的装配线" } }));

    // One thinking event and two content events give at least three reports. The counts are
    // running totals of the raw text: 4 characters of thinking first, and at the end the whole
    // answer including its fence.
    ASSERT_GE(g.progress.size(), 3);
    EXPECT_EQ(g.progress.first().reasoningChars, 4);
    EXPECT_EQ(g.progress.first().contentChars, 0);
    EXPECT_EQ(g.progress.last().contentChars, goodAnswer.size());
    EXPECT_EQ(g.progress.last().attempt, 0);
}

// Three calls are the limit. The first answer is no JSON and the second is JSON without actions;
// the third is either good or as useless as the second, and then its reason becomes the final
// error. Attempts count from 0, so success on the third call reports 2.
TEST(AiClient, RetriesUnusableAnswersWithARepairMessage)
{
    const QString noActions = QStringLiteral("{\"project\":{\"name\":\"空\"}}");
    for (const bool recovers : { true, false }) {
        LoopbackServer server;
        int calls = 0;
        server.route("/chat/completions", [&](const test::RecordedRequest&) {
            ++calls;
            if (calls == 1)
                return streamOf(QStringLiteral("这不是 JSON"));
            return streamOf(recovers && calls == 3 ? goodAnswer : noActions);
        });
        const Generated g = generate(defaultHttpTransport(), settingsFor(server));
        ASSERT_TRUE(g.done);
        EXPECT_EQ(calls, 3);
        if (recovers) {
            ASSERT_TRUE(g.outcome.result) << g.outcome.error.toStdString();
            EXPECT_EQ(g.progress.last().attempt, 2);
        } else {
            EXPECT_EQ(g.outcome.error, "模型输出无法解析为时序图：没有任何动作");
        }
        // The repair request holds the system text, the user's request, the unusable answer and
        // the complaint, in this order.
        const Json second = parseJson(server.requests()[1].body);
        ASSERT_EQ(second["messages"].size(), 4);
        EXPECT_EQ(second["messages"][2], Json({ { "role", "assistant" }, { "content", "这不是 JSON" } }));
        const QString repair = jsonToQString(second["messages"][3]["content"]);
        EXPECT_TRUE(repair.startsWith("你上次的输出无法解析为合法的时序图：JSON 格式错误"))
            << repair.toStdString();
        EXPECT_TRUE(repair.endsWith("\n请修正后只输出完整的 JSON 本体（不要解释、不要 Markdown 代码块）。"));
        // The newest complaint is again at index 3, so the failed exchange replaces the previous
        // one and the conversation does not grow with each attempt.
        const Json third = parseJson(server.requests()[2].body);
        EXPECT_EQ(jsonToQString(third["messages"][3]["content"]),
            "你上次的输出无法解析为合法的时序图：没有任何动作\n请修正后只输出完整的 JSON "
            "本体（不要解释、不要 Markdown 代码块）。");
    }
}

TEST(AiClient, ServiceFailuresAreReportedWithoutRetry)
{
    // The blanks and the line break fold into one space, after which 200 characters are kept: 150
    // of the first kind, the space and 49 of the 100 x, followed by an ellipsis.
    const QString longMessage = QString(150, QChar(u'错')) + "  \n " + QString(100, 'x');
    const QByteArray errorBody = writeJson(
        Json { { "error", Json { { "message", qstringToJson(longMessage) } } } }, JsonStyle::Compact);
    // The detail is taken from error.message, from a top-level message or, failing both, from the
    // body as it stands. The last two rows arrive as event streams: blank content counts as empty,
    // and broken UTF-8 as a format error, and neither is asked for again.
    const struct {
        LoopbackReply reply;
        QString message;
    } rows[] = {
        { LoopbackReply::full(401, errorBody),
            "API Key 无效或已过期（401）：" + QString(150, QChar(u'错')) + " " + QString(49, 'x') + "…" },
        { LoopbackReply::full(402, "{\"message\":\"no money\"}"), "DeepSeek 账户余额不足（402）：no money" },
        { LoopbackReply::full(429, "slow   down"), "请求过于频繁（429）：slow down" },
        { LoopbackReply::full(503, "<html>busy</html>"), "接口返回 503：<html>busy</html>" },
        { LoopbackReply::events({ contentEvent("  ", "content"), "data: [DONE]" }), "模型返回为空" },
        { LoopbackReply::events({ "data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}" }),
            "响应格式错误：内容不是有效的 UTF-8" },
    };
    for (const auto& row : rows) {
        LoopbackServer server;
        server.route("/chat/completions", row.reply);
        const Generated g = generate(defaultHttpTransport(), settingsFor(server));
        ASSERT_TRUE(g.done);
        EXPECT_EQ(g.outcome.error, row.message);
        EXPECT_EQ(server.requests().size(), 1) << "service failures are not retried";
    }

    // The port is read while the server lives. Leaving the block destroys the server, so nobody
    // listens there any more and the connection fails.
    quint16 closedPort = 0;
    {
        LoopbackServer gone;
        closedPort = gone.url().port();
    }
    AiSettings refused;
    refused.apiKey = "k";
    refused.host = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    EXPECT_TRUE(generate(defaultHttpTransport(), refused).outcome.error.startsWith("网络连接失败："));

    // The scripted failure stands in for the idle limit, so the test need not wait 180 seconds.
    // The limit itself is checked on the recorded request, and the host left unset shows the
    // default address.
    test::ScriptedTransport scripted;
    scripted.script = { test::ScriptedResponse::failing(HttpFailureKind::idleTimeout) };
    AiSettings remote;
    remote.apiKey = "k";
    EXPECT_EQ(generate(scripted, remote).outcome.error, "响应超时（180 秒无数据），请检查网络后重试");
    EXPECT_EQ(scripted.requests[0].connectTimeoutMs, 20000);
    EXPECT_EQ(scripted.requests[0].idleTimeoutMs, 180000);
    EXPECT_EQ(scripted.requests[0].url.toString(), "https://api.deepseek.com/chat/completions");
}

// Each step cures the previous refusal and runs into the next: a blank key, a blank request, then
// a plain HTTP host. The loopback tests also use plain HTTP and get through, so the refusal
// concerns remote hosts.
TEST(AiClient, RefusesBeforeSendingAnything)
{
    test::ScriptedTransport scripted;
    AiSettings s;
    s.apiKey = " ";
    EXPECT_EQ(generate(scripted, s).outcome.error, "请先填写 DeepSeek API Key");
    s.apiKey = "k";
    EXPECT_EQ(generate(scripted, s, {}, " \n").outcome.error, "请输入自然语言描述");
    s.host = QUrl("http://api.example.com");
    EXPECT_EQ(generate(scripted, s).outcome.error, "DeepSeek 服务地址必须使用 HTTPS：API Key 不能以明文发送");
    EXPECT_TRUE(scripted.requests.isEmpty()) << "the key never leaves over plain HTTP";
}

TEST(AiClient, CancellingWhileStreamingEndsAtOnceAndDropsTheConnection)
{
    LoopbackServer server;
    // With 400 ms of delay the stream is still running when the first report cancels it.
    server.route("/chat/completions", streamOf(goodAnswer, 400));
    auto token = std::make_shared<AiCancelToken>();
    const Generated g = generate(defaultHttpTransport(), settingsFor(server), {}, QStringLiteral("x"), token,
        [&](Generated&) { token->cancel(); });
    ASSERT_TRUE(g.done);
    EXPECT_EQ(g.outcome.error, "已取消");
    // No report follows the one that cancelled, although more content was on its way.
    EXPECT_EQ(g.progress.size(), 1);
    // The server learns of the closed connection a little later, so the count is waited for and
    // not read once.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

// The model's answer carries none of the settings changed here, so finding them in the result
// proves that they were taken over from the current project. The actions are not merged: the
// single one of the answer replaces those of the demo.
TEST(AiClient, ModifyModeKeepsViewLanesAndModuleDocuments)
{
    Project current = Project::demo();
    current.keepEmptyLanes = true;
    current.minLaneCount = 4;
    current.laneSlots = current.laneSlots.with(1, 3);
    current.viewState.zoom = 2.5;
    current.autoSaveMinutes = 30;
    // Two shapes make the document non-empty; two empty documents would compare equal even if this
    // one had been lost.
    current.arch = ArchDoc::fromJson(Json { { "shapes", Json::array({ Json::object(), Json::object() }) } });

    LoopbackServer server;
    server.route("/chat/completions", streamOf(goodAnswer));
    const Generated g
        = generate(defaultHttpTransport(), settingsFor(server), current, QStringLiteral("加一个动作"));
    ASSERT_TRUE(g.outcome.result) << g.outcome.error.toStdString();
    const Project& p = g.outcome.result->project;
    EXPECT_EQ(p.name, "新线");
    EXPECT_EQ(p.actions.size(), 1);
    EXPECT_EQ(p.minLaneCount, 4);
    EXPECT_EQ(p.laneSlots, current.laneSlots);
    EXPECT_EQ(p.viewState.zoom, 2.5);
    EXPECT_EQ(p.autoSaveMinutes, 30);
    EXPECT_EQ(p.arch, current.arch);

    const QString user = jsonToQString(parseJson(server.requests()[0].body)["messages"][1]["content"]);
    EXPECT_TRUE(user.startsWith("现有工程 JSON：\n{\"schema\":\"zvk/1.3\",\"project\":{"));
    EXPECT_FALSE(user.contains("\"arch\"")) << "the module documents stay at home";
    EXPECT_TRUE(user.contains("\n\n修改要求：加一个动作\n\n请在现有工程基础上"));
}

// Starts are held to 0 to 400 and durations to 5 to 720, so A1 goes from -5 and -10 to 0 and 5,
// and A2 from 500 and 900 to 400 and 720. With no stations given, one is created, and A2's unknown
// ST9 moves to it. Layers 0, 3 and 7 close up to 0, 1 and 2.
TEST(AiClient, SanitizeRepairsWhatTheModelGotWrong)
{
    Project p;
    p.stations.clear();
    const auto action = [](const char* id, double start, double duration, int layer, const char* station,
                            QList<Dependency> deps = {}) {
        Action a;
        a.id = id;
        a.startAngle = start;
        a.durationAngle = duration;
        a.layer = layer;
        a.stationId = station;
        a.deps = deps;
        return a;
    };
    p.actions = {
        action("A1", -5, -10, 0, "ST1"),
        action("A2", 500, 900, 3, "ST9", { { "A1", "A2" }, { "A2", "A2" }, { "A7", "A2" } }),
        action("A3", 10, 20, 7, "ST1", { { "A2", "A3" }, { "A1", "B?" } }),
    };
    const AiResult r = AiClient::sanitize(p);
    ASSERT_EQ(r.project.stations.size(), 1);
    EXPECT_EQ(r.project.stations[0].name, "工位1");
    const auto& a = r.project.actions;
    EXPECT_EQ(a[0].startAngle, 0);
    EXPECT_EQ(a[0].durationAngle, 5);
    EXPECT_EQ(a[1].startAngle, 400);
    EXPECT_EQ(a[1].durationAngle, 720);
    EXPECT_EQ(a[1].stationId, "ST1");
    EXPECT_EQ(a[1].deps, QList<Dependency>({ { "A1", "A2" } }));
    EXPECT_EQ(a[2].deps.size(), 1);
    EXPECT_EQ(QList<int>({ a[0].layer, a[1].layer, a[2].layer }), QList<int>({ 0, 1, 2 }));
    // Dropped are A2's dependency on itself, the one from the unknown A7 and the one to "B?". The
    // corrected starts and the renumbered layers get no note.
    EXPECT_EQ(r.notes, QStringList({ "修正 2 处非法时长", "修正 1 处无效工位", "剔除 3 条无效依赖" }));
}

// The fence may carry a label in either case or none, and prose may stand outside or inside it.
// The cut has to return the object character for character, and the same answer must also read as
// a project when there is no current one.
TEST(AiClient, CutsTheObjectOutOfFencedBareAndSurroundedAnswers)
{
    const QString o = answerObject;
    const QString answers[] = {
        goodAnswer,
        QStringLiteral("```") + o + QStringLiteral("\n```"),
        QStringLiteral("``` JSON\n\n") + o + QStringLiteral("```  \n"),
        QStringLiteral("  ") + o + QStringLiteral("\n"),
        QStringLiteral("好的，工程如下：\n") + o + QStringLiteral("\n以上为完整 JSON。"),
        QStringLiteral("```json\n说明：") + o + QStringLiteral("\n```"),
    };
    for (const QString& answer : answers) {
        EXPECT_EQ(AiClient::extractJson(answer), o) << answer.toStdString();
        EXPECT_EQ(AiClient::readAnswer(answer, std::nullopt).project.name, QStringLiteral("新线"))
            << answer.toStdString();
    }
    // Without a pair of braces the text stays as it is, trimmed and without its fence.
    EXPECT_EQ(
        AiClient::extractJson(QStringLiteral("```json\n没有 }{ 对象\n```")), QStringLiteral("没有 }{ 对象"));
}

// The limit counts the kept text without the ellipsis: 200 characters pass unchanged, while 201
// become 200 plus the ellipsis.
TEST(AiClient, BriefFoldsBlanksAndCutsLongTexts)
{
    EXPECT_EQ(AiClient::brief(" a \n\t b "), "a b");
    EXPECT_EQ(AiClient::brief(QString(201, 'x')), QString(200, 'x') + "…");
    EXPECT_EQ(AiClient::brief(QString(200, 'x')), QString(200, 'x'));
}

} // namespace
} // namespace kvq
