/*
 * Drives generateMotion against a scripted transport, and once against a loopback server, to pin
 * the request that goes out and the motion spec or failure that comes back. The callback fills an
 * Outcome, the test waits on its done flag, then reads the spec or turns the stored exception into
 * text. The fixture's answer() scripts one response and hands over to run(), which starts the
 * request and keeps its handle until the callback has come. Scripts are put in place before the
 * request starts, and the transport's log of requests is read afterwards.
 */
#include "modules/linkage/ai/linkage_ai_client.h"
#include "support/loopback_server.h"
#include "support/scripted_transport.h"

#include <gtest/gtest.h>

using namespace kvq;
using test::ScriptedResponse;
using test::ScriptedTransport;
using test::waitUntil;

namespace {

struct Outcome {
    bool done = false;
    std::optional<LinkageMotionSpec> motionSpec;
    std::exception_ptr failure;

    // An exception_ptr can only be inspected by rethrowing it, so the failure is thrown and caught
    // here. The two bracketed texts match no expected message, so a wrong type or a missing
    // failure shows up as a plain mismatch in EXPECT_EQ.
    QString aiMessage() const
    {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const LinkageAiException& e) {
            return e.message();
        } catch (...) {
            return QStringLiteral("<other failure>");
        }
        return QStringLiteral("<no failure>");
    }
};

// Wraps content the way a chat completion carries it, at choices[0].message.content. It goes in as
// a string, so JSON inside it is escaped and the client has to parse twice: the envelope, then the
// content.
QByteArray chatAnswer(const QString& content)
{
    Json message { { "role", "assistant" }, { "content", qstringToJson(content) } };
    Json root { { "choices", Json::array({ Json { { "message", message } } }) } };
    return writeJson(root, JsonStyle::Compact);
}

class LinkageAiClientTest : public ::testing::Test {
protected:
    ScriptedTransport transport;
    LinkageAiClient client { transport };

    Outcome run(const QString& key, const QString& description, LinkMotorKind kind = LinkMotorKind::rotary)
    {
        Outcome out;
        // The handle has to live until the callback has run: dropping it cancels the request, and
        // the wait below would then run out.
        auto request = client.generateMotion(key, QStringLiteral("high"), kind,
            QStringLiteral("deepseek-flash"), description, [&out](auto motionSpec, auto failure) {
                out.done = true;
                out.motionSpec = std::move(motionSpec);
                out.failure = failure;
            });
        EXPECT_FALSE(out.done) << "reported later, never from inside the call";
        EXPECT_TRUE(waitUntil([&] { return out.done; }));
        return out;
    }

    Outcome answer(int status, const QByteArray& body)
    {
        // The second argument is the announced body length, here the true one; other tests pass -1
        // for none.
        transport.script = { ScriptedResponse::answer(status, body.size(), { body }) };
        return run(QStringLiteral("sk-1"), QStringLiteral("摆动"));
    }
};

} // namespace

TEST_F(LinkageAiClientTest, SendsTheChatRequestAndReadsTheAnswer)
{
    // The answer sits in a Markdown fence that has to be stripped, and its kind is linear although
    // run() asks for rotary by default, so the kind in the answer wins.
    const QString content
        = QStringLiteral("```json\n{\"kind\":\"linear\",\"curve\":\"triangle\",\"periodMs\":1200,"
                         "\"amplitude\":25,\"label\":\"往复\"}\n```");
    const QByteArray body = chatAnswer(content);
    transport.script = { ScriptedResponse::answer(200, body.size(), { body.left(10), body.mid(10) }) };
    // Blanks around the key and the description are trimmed, including the ideographic space
    // U+3000; the header and the user message below hold the bare texts.
    const Outcome out = run(QStringLiteral("  sk-1 \n"), QStringLiteral("\u3000滑块往复 "));
    ASSERT_TRUE(out.motionSpec) << out.aiMessage().toStdString();
    EXPECT_EQ(out.motionSpec->kind, LinkMotorKind::linear);
    EXPECT_EQ(out.motionSpec->curve, LinkMotorCurve::triangle(1200));
    EXPECT_EQ(out.motionSpec->amplitude, 25);
    EXPECT_EQ(out.motionSpec->label, QStringLiteral("往复"));

    ASSERT_EQ(transport.requests.size(), 1);
    const HttpRequest& r = transport.requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url.toString(), QStringLiteral("https://api.deepseek.com/chat/completions"));
    EXPECT_EQ(r.connectTimeoutMs, 20000);
    EXPECT_EQ(r.idleTimeoutMs, 90000);
    const QList<QPair<QByteArray, QByteArray>> headers
        = { { "content-type", "application/json; charset=utf-8" }, { "authorization", "Bearer sk-1" } };
    EXPECT_EQ(r.headers, headers);
    const Json sent = parseJson(r.body);
    QStringList keys;
    // Joining the names checks their order too: a JSON type that sorts its keys would put
    // max_tokens first.
    for (const auto& [k, v] : sent.items())
        keys << QString::fromStdString(k);
    EXPECT_EQ(keys.join(u','),
        QStringLiteral(
            "model,messages,stream,temperature,max_tokens,response_format,thinking,reasoning_effort"));
    EXPECT_EQ(sent["model"], "deepseek-flash");
    EXPECT_EQ(jsonToQString(sent["messages"][0]["content"]), LinkageAiClient::systemPrompt());
    EXPECT_EQ(sent["messages"][0]["role"], "system");
    EXPECT_EQ(jsonToQString(sent["messages"][1]["content"]), QStringLiteral("滑块往复"));
    EXPECT_EQ(sent["stream"], false);
    EXPECT_EQ(sent["temperature"], 0.2);
    EXPECT_EQ(sent["max_tokens"], 1200);
    EXPECT_EQ(sent["response_format"]["type"], "json_object");
    EXPECT_EQ(sent["thinking"]["type"], "enabled");
    EXPECT_EQ(sent["reasoning_effort"], "high");

    const QString prompt = LinkageAiClient::systemPrompt();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("你是机械机构运动驱动助手。")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("\n\nJSON 结构：\n{\n  \"kind\": \"linear 或 rotary\",\n")));
    EXPECT_TRUE(prompt.contains(QStringLiteral("  \"samples\": [0..1 的归一化采样，可选，至少 2 个],\n")));
    EXPECT_TRUE(prompt.endsWith(
        QStringLiteral("}\n\n规则：\n1. linear = 滑块 / 直线往复，amplitude 单位为世界单位（mm）；"
                       "rotary = 旋转 / 摆动，amplitude 单位为度。\n2. 往复运动必须给出 periodMs"
                       "（一个完整往复周期，毫秒）；sine=正弦，triangle=三角/匀速，trapezoid=梯形/"
                       "两端停歇。\n3. phase 是中心位置或初相位；线性 amplitude 默认 40，旋转默认 "
                       "90。\n4. 不确定时选择 sine，不要输出数组以外的字段。\n")));
}

TEST_F(LinkageAiClientTest, RefusesBeforeTouchingTheNetwork)
{
    EXPECT_EQ(run(QStringLiteral(" \t"), QStringLiteral("x")).aiMessage(),
        QStringLiteral("请先填写 DeepSeek API Key"));
    EXPECT_EQ(
        run(QStringLiteral("sk"), QStringLiteral("\u3000")).aiMessage(), QStringLiteral("请输入运动描述"));
    // Trimming reaches only the ends of the key. A line break inside it would begin a second
    // header line, so the whole key is refused.
    EXPECT_EQ(run(QStringLiteral("sk\r\nX-Evil: 1"), QStringLiteral("x")).aiMessage(),
        QStringLiteral("DeepSeek API Key 含有无效字符"));
    ScriptedTransport plain;
    LinkageAiClient insecure(plain, QUrl(QStringLiteral("http://api.example.com")));
    Outcome out;
    auto request = insecure.generateMotion(
        QStringLiteral("sk"), {}, LinkMotorKind::rotary, {}, QStringLiteral("x"), [&out](auto, auto failure) {
            out.done = true;
            out.failure = failure;
        });
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    EXPECT_EQ(out.aiMessage(), QStringLiteral("AI 服务地址必须使用 HTTPS"));
    EXPECT_TRUE(transport.requests.isEmpty());
    EXPECT_TRUE(plain.requests.isEmpty());
}

TEST_F(LinkageAiClientTest, ReportsEveryFailureInItsOwnWords)
{
    // For status 500 and 503 the detail comes from error.message if there is one; a body that is
    // not JSON, or whose error is not an object, is quoted whole, and JSON without an error adds
    // nothing. 401, 402 and 429 have fixed texts that leave the body out.
    const struct {
        int status;
        QByteArray body;
        // Among the 200 rows, one stray byte 0xff after valid JSON turns "no result" into "not
        // valid JSON", and samples that are strings are reported as invalid parameters.
        const char16_t* message;
    } cases[] = {
        { 500, R"({"error":{"message":"busy"}})", u"DeepSeek 请求失败（500）：busy" },
        { 503, "Service Unavailable", u"DeepSeek 请求失败（503）：Service Unavailable" },
        { 500, R"({"error":"text"})", u"DeepSeek 请求失败（500）：{\"error\":\"text\"}" },
        { 500, R"({"other":1})", u"DeepSeek 请求失败（500）" },
        { 401, "whatever", u"DeepSeek API Key 无效（401）" },
        { 402, "", u"DeepSeek 账户余额不足（402）" },
        { 429, R"({"error":{"message":"slow"}})", u"请求过于频繁（429）" },
        { 200, "not json", u"AI 返回的不是有效 JSON" },
        { 200, "{\"choices\":[]}\xff", u"AI 返回的不是有效 JSON" },
        { 200, "{}", u"模型没有返回结果" },
        { 200, R"({"choices":[]})", u"模型没有返回结果" },
        { 200, chatAnswer(QStringLiteral("我不知道")), u"AI 返回的不是有效 JSON" },
        { 200, chatAnswer(QStringLiteral("{\"samples\":[\"a\",\"b\"]}")), u"模型返回的运动参数无效" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer(c.status, c.body).aiMessage(), QString::fromUtf16(c.message))
            << c.body.toStdString();

    // Answers of the wrong shape are not the assistant's own failures: they reach the caller as found.
    for (const QByteArray& body : { QByteArray(R"({"choices":{}})"), chatAnswer(QStringLiteral("[1]")),
             chatAnswer(QStringLiteral("{\"periodMs\":\"fast\"}")) }) {
        const Outcome out = answer(200, body);
        EXPECT_FALSE(out.motionSpec);
        EXPECT_THROW(std::rethrow_exception(out.failure), JsonError) << body.toStdString();
    }

    // A detail of 5000 characters is cut so that 301 follow the prefix.
    EXPECT_EQ(LinkageAiClient::_error(500, QString(5000, u'x')).size(),
        QStringLiteral("DeepSeek 请求失败（500）：").size() + 301);

    transport.script = { ScriptedResponse::failing(HttpFailureKind::network) };
    EXPECT_EQ(run(QStringLiteral("sk"), QStringLiteral("x")).aiMessage(),
        QStringLiteral("网络连接失败：scripted failure"));
    transport.script = { ScriptedResponse::failing(HttpFailureKind::connectTimeout) };
    EXPECT_EQ(run(QStringLiteral("sk"), QStringLiteral("x")).aiMessage(),
        QStringLiteral("网络连接失败：scripted failure"));
    transport.script = { ScriptedResponse::failing(HttpFailureKind::idleTimeout) };
    EXPECT_EQ(
        run(QStringLiteral("sk"), QStringLiteral("x")).aiMessage(), QStringLiteral("AI 响应超时（90 秒）"));
}

TEST_F(LinkageAiClientTest, RefusesOversizedAnswersAndSlowBodies)
{
    const QByteArray block(1024 * 1024, 'x');
    // No length is announced, so the client has to count the bytes as they arrive and stop once
    // they pass its limit, which three blocks of 1 MiB do.
    transport.script = { ScriptedResponse::answer(200, -1, { block, block, block }) };
    EXPECT_EQ(
        run(QStringLiteral("sk"), QStringLiteral("x")).aiMessage(), QStringLiteral("AI 返回的内容过大"));
    EXPECT_EQ(transport.aborts, 1) << "the connection is closed at once";

    // Here the announced length of 3 MiB is enough for a refusal; no body bytes are scripted at
    // all.
    transport.script = { ScriptedResponse::answer(200, 3 * block.size(), {}) };
    EXPECT_EQ(
        run(QStringLiteral("sk"), QStringLiteral("x")).aiMessage(), QStringLiteral("AI 返回的内容过大"));

    ScriptedTransport slow;
    ScriptedResponse hanging = ScriptedResponse::answer(200, -1, { "{" });
    hanging.hang = true;
    slow.script = { hanging };
    // This client hides the fixture's. The body above never ends, and the third timeout, 50, is
    // the one short enough to fire during the wait; the connect and idle limits keep 20000 and
    // 90000.
    LinkageAiClient client(
        slow, QUrl(QString::fromLatin1(LinkageAiClient::defaultHost)), { 20000, 90000, 50 });
    Outcome out;
    auto request = client.generateMotion(
        QStringLiteral("sk"), {}, LinkMotorKind::rotary, {}, QStringLiteral("x"), [&out](auto, auto failure) {
            out.done = true;
            out.failure = failure;
        });
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    EXPECT_EQ(out.aiMessage(), QStringLiteral("AI 响应超时（90 秒）"));
}

TEST_F(LinkageAiClientTest, CancellingReportsNothing)
{
    transport.script = { ScriptedResponse::answer(200, 2, { "{}" }) };
    bool reported = false;
    auto request = client.generateMotion(QStringLiteral("sk"), {}, LinkMotorKind::rotary, {},
        QStringLiteral("x"), [&](auto, auto) { reported = true; });
    // Dropped before control returns to the event loop, so the answer is still undelivered.
    request.reset();
    // An empty key is refused, and that refusal is also reported later, so dropping the handle has
    // to silence it as well.
    auto refused
        = client.generateMotion({}, {}, LinkMotorKind::rotary, {}, {}, [&](auto, auto) { reported = true; });
    refused.reset();
    EXPECT_FALSE(waitUntil([&] { return reported; }, 200));
}

TEST(LinkageAiClientLoopback, TalksToAChatServer)
{
    test::LoopbackServer server;
    // The answer names neither kind nor curve: the kind then comes from the request, linear, and
    // the curve is a sine with the answered period of 800 ms.
    server.route("/chat/completions",
        test::LoopbackReply::full(200, chatAnswer(QStringLiteral("{\"amplitude\":33,\"periodMs\":800}"))));
    QtHttpTransport transport;
    // The base ends in a slash here, and the request must still reach the route /chat/completions.
    LinkageAiClient client(transport, QUrl(server.base() + u'/'));
    Outcome out;
    auto request = client.generateMotion(QStringLiteral("sk-loop"), QStringLiteral("low"),
        LinkMotorKind::linear, QStringLiteral("deepseek-v4-pro"), QStringLiteral("推杆往复"),
        [&out](auto motionSpec, auto failure) {
            out.done = true;
            out.motionSpec = std::move(motionSpec);
            out.failure = failure;
        });
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    ASSERT_TRUE(out.motionSpec) << out.aiMessage().toStdString();
    EXPECT_EQ(out.motionSpec->kind, LinkMotorKind::linear);
    EXPECT_EQ(out.motionSpec->amplitude, 33);
    EXPECT_EQ(out.motionSpec->curve, LinkMotorCurve::sine(800));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().headers.value("authorization"), "Bearer sk-loop");
    EXPECT_EQ(parseJson(server.requests().first().body)["model"], "deepseek-v4-pro");
}
