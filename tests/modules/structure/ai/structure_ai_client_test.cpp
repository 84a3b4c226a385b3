/*
 * Checks the client that asks a chat service to infer a linkage from a trajectory, or to refine an
 * existing one, and reads the mechanism out of the reply. Most tests queue replies on a scripted
 * transport, start an operation through the fixture, wait for its callback and then inspect both
 * the outcome and the requests that were recorded. The replies are consumed in order, one for each
 * request, so a script has to be as long as the expected number of rounds. The last test sends the
 * same request over a real loopback connection and compares the bytes. A request lives as long as
 * the handle its call returned, which is why the handles are kept until the wait is over.
 */
#include "modules/structure/ai/structure_ai_client.h"
#include "modules/structure/domain/structure_dof.h"
#include "support/loopback_server.h"
#include "support/scripted_transport.h"

#include <gtest/gtest.h>

using namespace kvq;
using test::ScriptedResponse;
using test::ScriptedTransport;
using test::waitUntil;

namespace {

// What a callback delivered. done is kept apart from the other two so that a wait can end on a
// failure as well as on a result.
template <class Result> struct Outcome {
    bool done = false;
    std::optional<Result> result;
    std::exception_ptr failure;

    // An exception_ptr cannot be inspected directly, so the failure is thrown again and caught by
    // type. The two bracketed texts keep a foreign exception and a success from being mistaken for
    // a client message.
    QString aiMessage() const
    {
        try {
            // Rethrowing a null exception_ptr is undefined, hence the test.
            if (failure)
                std::rethrow_exception(failure);
        } catch (const StructureAiException& e) {
            return e.message();
        } catch (...) {
            return QStringLiteral("<other failure>");
        }
        return QStringLiteral("<no failure>");
    }
};

// Wraps a model's text in the reply envelope with a single choice. reasoning_content is left out
// entirely unless given, so a missing field and an empty one can be told apart.
QByteArray chatAnswer(const QString& content, const std::optional<QString>& reasoning = std::nullopt)
{
    Json message { { "role", "assistant" }, { "content", qstringToJson(content) } };
    if (reasoning)
        message["reasoning_content"] = qstringToJson(*reasoning);
    Json root { { "choices", Json::array({ Json { { "message", message } } }) } };
    return writeJson(root, JsonStyle::Compact);
}

// A 200 reply whose declared length matches its one chunk.
ScriptedResponse ok(const QByteArray& body)
{
    return ScriptedResponse::answer(200, body.size(), { body });
}

// A four-bar linkage with two anchors. B1 claims a length of 80 although its ends lie at (0,0) and
// (30,40), which are 50 apart; the tests use the mismatch to see which of the two is believed.
const QString kMechanism = QStringLiteral(
    R"({"points":[{"id":"P1","x":0,"y":0,"anchor":true},{"id":"P2","x":30,"y":40},{"id":"P3","x":100,"y":40,"trace":true},
{"id":"P4","x":120,"y":0,"anchor":true}],"bars":[{"id":"B1","a":"P1","b":"P2","length":80},{"id":"B2","a":"P2","b":"P3"},
{"id":"B3","a":"P3","b":"P4"}],"motors":[{"id":"M1","target":"B1","speed":60,"phase":0}]})");
// Well-formed JSON that is still no mechanism: B2 ends at P9, which is not among the points.
const QString kBadMechanism = QStringLiteral(
    R"({"points":[{"id":"P1","x":0,"y":0,"anchor":true},{"id":"P2","x":30,"y":40}],
"bars":[{"id":"B1","a":"P1","b":"P2"},{"id":"B2","a":"P2","b":"P9"}]})");

// Joins the parts as text, so a mechanism that does not hold together gets through unchanged.
// extra is inserted as it stands after the reason and must therefore bring its own leading comma.
QString inference(const QString& mechanism, const QString& extra = QString())
{
    return QStringLiteral(R"({"template":"Crank-Rocker four-bar","confidence":0.8,"reason":"F=1")") + extra
        + QStringLiteral(R"(,"mechanism":)") + mechanism + u'}';
}

// The points lie on a straight line, whatever the name says. 0.125 is exact in binary, so its
// two-decimal form 0.13 shows how a tie is rounded. The first y is -2.5 × 0, a negative zero,
// which has to be sent as 0.00 without a sign.
QList<QPointF> square(int n = 4)
{
    QList<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append({ 10.0 * i + 0.125, -2.5 * i });
    return points;
}

LinkageDoc sketch()
{
    return *LinkageDoc::fromJson(parseJson(kMechanism.toUtf8()));
}

class StructureAiClientTest : public ::testing::Test {
protected:
    // Declared before the client, which is built on it, so that it is constructed first and
    // destroyed last.
    ScriptedTransport transport;
    StructureAiClient client { transport };

    // Runs one inference to its end and returns what the callback got. other replaces the
    // fixture's client where a test needs another transport, address or set of time limits.
    Outcome<StructureAiInference> infer(const QString& key = QStringLiteral("sk-1"),
        const QList<QPointF>& trajectory = square(), const QString& requirement = {},
        StructureAiClient* other = nullptr)
    {
        Outcome<StructureAiInference> out;
        // The handle must stay alive during the wait, since dropping it cancels the operation. It
        // is declared after out, so it also goes before the variable its callback writes to.
        auto request = (other ? *other : client)
                           .infer(key, QStringLiteral("high"), requirement, QStringLiteral("deepseek-flash"),
                               trajectory, [&out](auto result, auto failure) {
                                   out.done = true;
                                   out.result = std::move(result);
                                   out.failure = failure;
                               });
        EXPECT_FALSE(out.done) << "reported later, never from inside the call";
        EXPECT_TRUE(waitUntil([&] { return out.done; }));
        return out;
    }

    // The counterpart of infer for refinements, with P3 as the end point. The default requirement
    // has blanks at both ends so that the trimming shows in the request.
    Outcome<StructureAiRefinement> refine(const QString& key = QStringLiteral("sk-1"),
        const LinkageDoc& mechanism = sketch(), const QList<QPointF>& trajectory = square(),
        const QString& requirement = QStringLiteral(" 只改杆长 "))
    {
        Outcome<StructureAiRefinement> out;
        auto request = client.refine(key, QStringLiteral("max"), requirement, mechanism,
            QStringLiteral("deepseek-v4-pro"), QStringLiteral("P3"), trajectory,
            [&out](auto result, auto failure) {
                out.done = true;
                out.result = std::move(result);
                out.failure = failure;
            });
        EXPECT_TRUE(waitUntil([&] { return out.done; }));
        return out;
    }

    // The body of the request at this index, counted from the last time the recorded requests were
    // cleared.
    Json sentBody(int i) const { return parseJson(transport.requests.at(i).body); }
};

} // namespace

TEST_F(StructureAiClientTest, InferenceSendsTheChatRequestAndReadsTheMechanism)
{
    // The answer sits in a Markdown fence even though the request asks for plain JSON; the fence
    // has to be removed before reading.
    transport.script
        = { ok(chatAnswer(QStringLiteral("```json\n") + inference(kMechanism) + QStringLiteral("\n```"),
            QStringLiteral("先算自由度"))) };
    // The key ends in a line break and the requirement starts with an ideographic space. Both are
    // trimmed, as the authorization header and the user message below show.
    const auto out = infer(QStringLiteral(" sk-1\n"), square(), QStringLiteral("\u3000机架水平 "));
    ASSERT_TRUE(out.result) << out.aiMessage().toStdString();
    EXPECT_EQ(out.result->templateId, "fourBar");
    EXPECT_EQ(out.result->confidence, 0.8);
    EXPECT_EQ(out.result->reason, "F=1");
    EXPECT_EQ(out.result->thinking, QStringLiteral("先算自由度"));
    ASSERT_EQ(out.result->mechanism->bars.size(), 3);
    EXPECT_DOUBLE_EQ(out.result->mechanism->bars[0].length, 50)
        << "lengths come from the geometry, not \"length\"";

    ASSERT_EQ(transport.requests.size(), 1);
    const HttpRequest& r = transport.requests.first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url.toString(), QStringLiteral("https://api.deepseek.com/chat/completions"));
    EXPECT_EQ(r.connectTimeoutMs, 20000);
    EXPECT_EQ(r.idleTimeoutMs, 120000);
    const QList<QPair<QByteArray, QByteArray>> headers
        = { { "content-type", "application/json; charset=utf-8" }, { "authorization", "Bearer sk-1" } };
    // Compares the complete list, so an additional header or another order fails as well.
    EXPECT_EQ(r.headers, headers);
    const QString user = QStringLiteral(
        "目标轨迹（mm，x 向右 / y 向下，按时间顺序采样）：\n"
        "[[0.13,0.00],[10.13,-2.50],[20.13,-5.00],[30.13,-7.50]]\n\n附加要求：机架水平\n\n"
        "请反推一个能复现该轨迹的平面连杆机构。优先四杆 / 曲柄滑块；也可使用双曲柄、齿轮、凸轮等。");
    Json expected = Json::object();
    expected["model"] = "deepseek-flash";
    expected["messages"] = Json::array(
        { Json { { "role", "system" }, { "content", qstringToJson(StructureAiClient::inferencePrompt()) } },
            Json { { "role", "user" }, { "content", qstringToJson(user) } } });
    expected["stream"] = false;
    expected["temperature"] = 0.15;
    expected["max_tokens"] = 4000;
    expected["response_format"] = Json { { "type", "json_object" } };
    expected["thinking"] = Json { { "type", "enabled" } };
    expected["reasoning_effort"] = "high";
    // Compared as bytes: a field that is added, missing or of another type fails, not just a wrong
    // value.
    EXPECT_EQ(r.body, writeJson(expected, JsonStyle::Compact));

    const QString prompt = StructureAiClient::inferencePrompt();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral(
        "你是平面连杆机构逆向设计专家。用户给出一个铰接点的二维轨迹（mm，x 向右、y 向下，时间顺序），\n"
        "请先按 Grübler 公式 F = 3(n-1) - 2j1 - j2 估算机构自由度")));
    EXPECT_TRUE(prompt.contains(QStringLiteral(
        "2. 可用构件：转动副 / 移动副（滑块）/ 凸轮从动件 / 齿轮 / 阻尼器 / 气缸（可表示为带行程限制的\n"
        "   滑块 + 线性驱动）。阻尼器是力元件，不改变运动学自由度。\n")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral(
        "    \"motors\": [{\"id\":\"M1\",\"target\":\"B1\",\"speed\":60,\"phase\":0}]\n  }\n}\n")));
}

TEST_F(StructureAiClientTest, RefinementSendsTheSketchAndItsMobility)
{
    const QString answer
        = QStringLiteral(R"({"confidence":7,"reason":"r","adjustments":"B2 +5","mechanism":)") + kMechanism
        + u'}';
    transport.script = { ok(chatAnswer(answer)) };
    const auto out = refine();
    ASSERT_TRUE(out.result) << out.aiMessage().toStdString();
    EXPECT_TRUE(out.result->feasible) << "absent feasible reads true";
    // The answer said 7; confidence is limited to the range 0 to 1.
    EXPECT_EQ(out.result->confidence, 1);
    EXPECT_EQ(out.result->adjustments, "B2 +5");
    EXPECT_TRUE(out.result->thinking.isEmpty());

    const LinkageDoc mechanism = sketch();
    const StructureDofReport dof = structureDegreesOfFreedom(mechanism);
    // The mechanism goes out as the document writes it, not as the text it was parsed from, so the
    // expectation is built with the same writer.
    const QString user = QStringLiteral("现有机构 JSON（mm，x 向右 / y 向下）：\n")
        + QString::fromUtf8(writeJson(mechanism.toJson(), JsonStyle::Compact))
        + QStringLiteral("\n\n自由度预计算：")
        + QStringLiteral(
            "F = 3×(4-1) - 2×4 - 0 = 1；F=1，驱动 1，剩余 0（确定运动）。\n机构确定运动，可做一周期仿真")
        + QStringLiteral(
            "\n\n末端点 id：P3\n\n目标轨迹（该末端点应实现的轨迹，按时间顺序采样）：\n"
            "[[0.13,0.00],[10.13,-2.50],[20.13,-5.00],[30.13,-7.50]]\n\n附加要求：只改杆长\n\n"
            "请保持机构拓扑（点 / 杆件 / 驱动关系）基本不变，只调整铰点坐标和杆件长度，\n使末端点 P3 "
            "的仿真轨迹尽量贴合目标轨迹。若确实无解，请把 feasible 设为 false\n并说明原因。");
    // Three bars and the ground make 4 links with 4 pivots: 3 × 3 - 2 × 4 = 1. One motor uses up
    // that one degree, which leaves 0. This ties the report to the fixed text in the expected
    // message above.
    EXPECT_EQ(dof.formula() + QStringLiteral("；") + dof.summary(),
        QStringLiteral("F = 3×(4-1) - 2×4 - 0 = 1；F=1，驱动 1，剩余 0（确定运动）"));
    const Json sent = sentBody(0);
    EXPECT_EQ(sent["model"], "deepseek-v4-pro");
    EXPECT_EQ(sent["reasoning_effort"], "max");
    EXPECT_EQ(jsonToQString(sent["messages"][0]["content"]), StructureAiClient::refinementPrompt());
    EXPECT_EQ(jsonToQString(sent["messages"][1]["content"]), user);
    EXPECT_TRUE(StructureAiClient::refinementPrompt().endsWith(QStringLiteral(
        "6. 不要重新设计机构类型，只做轨迹匹配；\n7. 只输出 JSON 本体，不要 Markdown、注释或解释。\n")));
}

// Refusals take the same path as other failures: infer checks that they too arrive after the call
// has returned.
TEST_F(StructureAiClientTest, RefusesBeforeTouchingTheNetwork)
{
    // A key of blanks alone counts as missing, because it is trimmed before the test.
    EXPECT_EQ(infer(QStringLiteral(" \t")).aiMessage(), QStringLiteral("请先填写 DeepSeek API Key"));
    EXPECT_EQ(infer(QStringLiteral("sk"), square(2)).aiMessage(),
        QStringLiteral("轨迹点太少，先在画布上手绘或读取一段轨迹"));
    // A line break inside the key would end the header line and begin another one, so it is
    // refused. Line breaks at the ends are merely trimmed, as the first test shows.
    EXPECT_EQ(infer(QStringLiteral("sk\r\nX-Evil: 1")).aiMessage(),
        QStringLiteral("DeepSeek API Key 含有无效字符"));
    EXPECT_EQ(
        refine(QStringLiteral(""), LinkageDoc {}).aiMessage(), QStringLiteral("请先填写 DeepSeek API Key"))
        << "the key is tested first";
    EXPECT_EQ(refine(QStringLiteral("sk"), LinkageDoc {}).aiMessage(),
        QStringLiteral("请先画一个机构或从机构仿真载入"));
    // Two points are too few here as well, with a message of its own.
    EXPECT_EQ(refine(QStringLiteral("sk"), sketch(), square(2)).aiMessage(),
        QStringLiteral("请先给出末端目标轨迹"));

    // The key travels only over HTTPS; plain http is for the loopback address alone.
    ScriptedTransport plain;
    StructureAiClient insecure(plain, QUrl(QStringLiteral("http://api.example.com")));
    EXPECT_EQ(infer(QStringLiteral("sk"), square(), {}, &insecure).aiMessage(),
        QStringLiteral("AI 服务地址必须使用 HTTPS"));
    EXPECT_TRUE(plain.requests.isEmpty());
    EXPECT_TRUE(transport.requests.isEmpty());
}

TEST_F(StructureAiClientTest, RepairsUnreadableAnswersTwiceAtMost)
{
    // A bar naming a missing point: the second request repeats the answer and the reason.
    const QString bad = inference(kBadMechanism);
    // The second reply has no JSON in its content but a full answer in its reasoning text, which
    // is then used instead.
    transport.script
        = { ok(chatAnswer(bad)), ok(chatAnswer(QStringLiteral("无法给出"), inference(kMechanism))) };
    const auto repaired = infer();
    ASSERT_TRUE(repaired.result) << repaired.aiMessage().toStdString();
    EXPECT_EQ(repaired.result->thinking, inference(kMechanism)) << "read from the reasoning text";
    ASSERT_EQ(transport.requests.size(), 2);
    const Json second = sentBody(1)["messages"];
    // The original system and user messages, then the rejected answer as the assistant's turn,
    // then the complaint as a new user turn.
    ASSERT_EQ(second.size(), 4);
    EXPECT_EQ(second[0], sentBody(0)["messages"][0]);
    EXPECT_EQ(second[1], sentBody(0)["messages"][1]);
    EXPECT_EQ(second[2]["role"], "assistant");
    EXPECT_EQ(jsonToQString(second[2]["content"]), bad);
    EXPECT_EQ(second[3]["role"], "user");
    EXPECT_EQ(jsonToQString(second[3]["content"]),
        QStringLiteral("你上次的输出无法解析为合法机构：杆件 B2 引用了不存在的点\n请只输出完整 JSON "
                       "本体，不要 Markdown，不要注释；"
                       "mechanism 必须包含 points / bars，且 bars[].a/b 引用真实点 id。"));

    // Three unreadable answers end the operation with the last reason; a long answer is repeated
    // as its last 9000 code units.
    transport.requests.clear();
    // 12001 code units, so the repeated part is the last 8999 x and the brace.
    const QString longAnswer = QString(12000, u'x') + u'{';
    transport.script
        = { ok(chatAnswer(bad)), ok(chatAnswer(longAnswer)), ok(chatAnswer(QStringLiteral("[1, 2]"))) };
    const auto failed = infer();
    // The reason belongs to the third answer, whose root is an array; those of the first two do
    // not appear.
    EXPECT_EQ(
        failed.aiMessage(), QStringLiteral("AI 返回无效 JSON（已自动重试 2 次）：根节点不是 JSON 对象"));
    ASSERT_EQ(transport.requests.size(), 3);
    // The third request quotes the second answer, the one it is meant to correct.
    EXPECT_EQ(jsonToQString(sentBody(2)["messages"][2]["content"]), longAnswer.right(9000));
    EXPECT_EQ(sentBody(2)["messages"].size(), 4) << "earlier rounds are not repeated";
    EXPECT_TRUE(jsonToQString(sentBody(2)["messages"][3]["content"])
                    .startsWith(QStringLiteral("你上次的输出无法解析为合法机构：JSON 格式错误")));

    // A refinement that renamed the end point goes back to the model like any unreadable answer.
    transport.requests.clear();
    // Renames the point and the bar ends that refer to it alike, so the mechanism stays consistent
    // in itself and fails solely because P3 is gone.
    QString renamed = kMechanism;
    renamed.replace(QStringLiteral("\"P3\""), QStringLiteral("\"P7\""));
    transport.script = { ok(chatAnswer(QStringLiteral(R"({"mechanism":)") + renamed + u'}')),
        ok(chatAnswer(QStringLiteral(R"({"feasible":false,"mechanism":)") + kMechanism + u'}')) };
    const auto refined = refine();
    ASSERT_TRUE(refined.result) << refined.aiMessage().toStdString();
    // A model that declares the task infeasible still gives a result with its mechanism, not a
    // failure, and causes no further round.
    EXPECT_FALSE(refined.result->feasible);
    ASSERT_EQ(transport.requests.size(), 2);
    EXPECT_EQ(jsonToQString(sentBody(1)["messages"][3]["content"]),
        QStringLiteral("你上次的输出无法解析：末端点 P3 不在 mechanism.points 中\n请只输出完整 "
                       "JSON；mechanism 必须保留原机构点 id 和杆件拓扑。"));
}

// The mechanism is accepted as a string holding JSON, under linkage or doc instead of mechanism,
// past a null mechanism, or spread over the root object itself. A missing template reads as custom
// and a missing confidence as 0.5, while -3 is raised to 0.
TEST_F(StructureAiClientTest, ReadsTheAnswersLeniencies)
{
    const struct {
        QString content;
        const char* templateId;
        double confidence;
    } cases[] = {
        { QStringLiteral(R"({"mechanism":)") + QString::fromUtf8(qstringToJson(kMechanism).dump().c_str())
                + u'}',
            "custom", 0.5 },
        { QStringLiteral(R"({"template":"曲柄滑块","confidence":-3,"linkage":)") + kMechanism + u'}',
            "sliderCrank", 0 },
        { QStringLiteral(R"({"template":"DoubleCrank","doc":)") + kMechanism + u'}', "doubleCrank", 0.5 },
        { QStringLiteral(R"({"template":"凸轮","mechanism":null,"linkage":)") + kMechanism + u'}',
            "camFollower", 0.5 },
        { kMechanism.chopped(1) + QStringLiteral(R"(,"template":"gear pair"})"), "gearTrain", 0.5 },
    };
    for (const auto& c : cases) {
        transport.script = { ok(chatAnswer(c.content)) };
        const auto out = infer();
        ASSERT_TRUE(out.result) << out.aiMessage().toStdString() << " " << c.content.toStdString();
        EXPECT_EQ(out.result->templateId, c.templateId);
        EXPECT_EQ(out.result->confidence, c.confidence);
    }
    const struct {
        const char* text;
        const char* id;
    } templates[] = { { "Slider-crank", "sliderCrank" }, { "双曲柄", "doubleCrank" },
        { "cam", "camFollower" }, { "齿轮", "gearTrain" }, { "FOUR bar", "fourBar" }, { "四杆", "fourBar" },
        { "linkage", "custom" } };
    // Case does not matter, English and Chinese terms both count, and a text matching no known
    // type gives custom.
    for (const auto& t : templates)
        EXPECT_EQ(StructureAiClient::_normalizeTemplate(QString::fromUtf8(t.text)), t.id) << t.text;
    EXPECT_EQ(StructureAiClient::_normalizeTemplate(std::nullopt), "custom");

    QList<QPointF> ninety;
    // 91 points in spite of the name, one more than the limit. x equals the index, so a sampled
    // point tells where it came from.
    for (int i = 0; i < 91; ++i)
        ninety.append({ double(i), 0 });
    // Exactly 90 points pass unchanged.
    EXPECT_EQ(StructureAiClient::_sample(ninety.mid(0, 90)), ninety.mid(0, 90));
    // Point i of the result is source point i × 90 / 89, rounded. 44 gives 44.49 and so 44, while
    // 45 gives 46: source point 45 is the one left out, and both ends are kept.
    const QList<QPointF> cut = StructureAiClient::_sample(ninety);
    ASSERT_EQ(cut.size(), 90);
    EXPECT_EQ(cut.first(), ninety.first());
    EXPECT_EQ(cut.last(), ninety.last());
    EXPECT_EQ(cut[1], QPointF(1, 0)) << "1 × 90 / 89 rounds to 1";
    EXPECT_EQ(cut[45], QPointF(46, 0)) << "45 × 90 / 89 = 45.5 rounds away from zero";
}

TEST_F(StructureAiClientTest, ReportsEveryFailureInItsOwnWords)
{
    const struct {
        // A detail follows the colon when the body offers one, either the error message from its
        // JSON or the plain text, as with 503. An empty body leaves the colon out, and 401 has a
        // fixed text that ignores the body. Under status 200, one stray byte after a complete
        // object is enough to make it invalid, and content made of blanks, the ideographic space
        // included, counts as empty.
        int status;
        QByteArray body;
        const char16_t* message;
    } cases[] = {
        { 400, R"({"error":{"message":"reasoning_effort max is not supported"}})",
            u"模型不支持当前推理强度（400）：reasoning_effort max is not supported" },
        { 400, R"({"error":{"message":"bad"}})", u"DeepSeek 请求失败（400）：bad" },
        { 500, "", u"DeepSeek 请求失败（500）" },
        { 503, "Service Unavailable", u"DeepSeek 请求失败（503）：Service Unavailable" },
        { 401, "x", u"DeepSeek API Key 无效（401）" },
        { 402, "", u"DeepSeek 账户余额不足（402）" },
        { 429, "", u"请求过于频繁（429）" },
        { 200, "not json", u"AI 返回的不是有效 JSON" },
        { 200, "{\"choices\":[]}\xff", u"AI 返回的不是有效 JSON" },
        { 200, R"({"choices":[]})", u"模型没有返回结果" },
        { 200, R"({})", u"模型没有返回结果" },
        { 200, chatAnswer(QStringLiteral(" \n"), QStringLiteral("\u3000")),
            u"模型返回为空（content 与 reasoning_content 都为空）" },
        { 200, R"({"choices":[{}]})", u"模型返回为空（content 与 reasoning_content 都为空）" },
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the count below covers one operation and would show a
        // repair round.
        transport.requests.clear();
        transport.script = { ScriptedResponse::answer(c.status, c.body.size(), { c.body }) };
        EXPECT_EQ(infer().aiMessage(), QString::fromUtf16(c.message)) << c.body.toStdString();
        EXPECT_EQ(transport.requests.size(), 1) << "failures of the request end the operation";
    }
    // An envelope of the wrong shape reaches the caller as the reader found it.
    transport.script = { ok(R"({"choices":{}})") };
    // choices is an object here instead of an array. The error is not turned into a
    // StructureAiException, so callers have to expect JsonError too.
    EXPECT_THROW(std::rethrow_exception(infer().failure), JsonError);

    const struct {
        HttpFailureKind kind;
        const char16_t* message;
    } network[] = { { HttpFailureKind::network, u"网络连接失败：scripted failure" },
        { HttpFailureKind::connectTimeout, u"网络连接失败：scripted failure" },
        { HttpFailureKind::idleTimeout, u"AI 响应超时（120 秒）" },
        { HttpFailureKind::protocol, u"scripted failure" } };
    // Both ways of failing to connect share one message with the transport's detail, an idle
    // time-out has its own, and a protocol failure passes the detail on without a prefix.
    for (const auto& n : network) {
        transport.script = { ScriptedResponse::failing(n.kind) };
        EXPECT_EQ(infer().aiMessage(), QString::fromUtf16(n.message));
    }

    const QByteArray block(1024 * 1024, 'x');
    // Reset, because the operations above share this transport.
    transport.aborts = 0;
    // With -1 no length is announced, so the excess shows only as the 1 MiB blocks add up.
    transport.script = { ScriptedResponse::answer(200, -1, { block, block, block }) };
    EXPECT_EQ(infer().aiMessage(), QStringLiteral("AI 返回的内容过大"));
    EXPECT_EQ(transport.aborts, 1) << "the connection is closed at once";
    // Here the announced 3 MiB are enough for a refusal; no block is sent.
    transport.script = { ScriptedResponse::answer(200, 3 * block.size(), {}) };
    EXPECT_EQ(infer().aiMessage(), QStringLiteral("AI 返回的内容过大"));

    // The body has its own time-out after the head.
    ScriptedTransport slow;
    // Sends one byte and then stalls, so the reply has begun but does not finish.
    ScriptedResponse hanging = ScriptedResponse::answer(200, -1, { "{" });
    hanging.hang = true;
    slow.script = { hanging };
    // The first two limits are the usual ones; the third, 50 ms, is the one that has to end this
    // request.
    StructureAiClient impatient(
        slow, QUrl(QString::fromLatin1(StructureAiClient::defaultHost)), { 20000, 120000, 50 });
    // The message is fixed text: it speaks of 120 seconds although 50 ms ran out.
    EXPECT_EQ(infer(QStringLiteral("sk"), square(), {}, &impatient).aiMessage(),
        QStringLiteral("AI 响应超时（120 秒）"));
}

TEST_F(StructureAiClientTest, CancellingReportsNothing)
{
    transport.script = { ok(chatAnswer(inference(kMechanism))) };
    bool reported = false;
    auto request
        = client.infer(QStringLiteral("sk"), {}, {}, {}, square(), [&](auto, auto) { reported = true; });
    // Dropped before the event loop has run, while the answer is still to come.
    request.reset();
    // An empty key is refused without a request, yet that report is also delivered later and has
    // to be dropped along with the handle.
    auto refused = client.infer({}, {}, {}, {}, square(), [&](auto, auto) { reported = true; });
    refused.reset();
    // Absence can only be shown by waiting, so this spends the full 200 ms when the test passes.
    EXPECT_FALSE(waitUntil([&] { return reported; }, 200));
}

TEST(StructureAiClientLoopback, TalksToAChatServer)
{
    test::LoopbackServer server;
    server.route("/chat/completions", test::LoopbackReply::full(200, chatAnswer(inference(kMechanism))));
    QtHttpTransport transport;
    // The address ends in a slash, and the path recorded below must still have a single one. Plain
    // http is accepted because this is the loopback address.
    StructureAiClient client(transport, QUrl(server.base() + u'/'));
    Outcome<StructureAiInference> out;
    auto request = client.infer(QStringLiteral("sk-loop"), QStringLiteral("low"), {},
        QStringLiteral("deepseek-flash"), square(), [&out](auto result, auto failure) {
            out.done = true;
            out.result = std::move(result);
            out.failure = failure;
        });
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    ASSERT_TRUE(out.result) << out.aiMessage().toStdString();
    EXPECT_EQ(out.result->mechanism->points.size(), 4);
    ASSERT_EQ(server.requests().size(), 1);
    const test::RecordedRequest& r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/chat/completions");
    EXPECT_EQ(r.headers.value("authorization"), "Bearer sk-loop");
    EXPECT_EQ(r.headers.value("content-type"), "application/json; charset=utf-8");

    // The bytes on the wire are those of the request the scripted tests check.
    ScriptedTransport scripted;
    scripted.script = { ok(chatAnswer(inference(kMechanism))) };
    bool done = false;
    // The client is a temporary that is gone after this statement, while its request is still
    // being waited for. The request must therefore carry what it needs and not refer back to the
    // client; the transport does have to outlive it.
    auto same = StructureAiClient(scripted).infer(QStringLiteral("sk-loop"), QStringLiteral("low"), {},
        QStringLiteral("deepseek-flash"), square(), [&done](auto, auto) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(r.body, scripted.requests.first().body);

    // A server that never answers runs into the response time-out.
    test::LoopbackServer silent;
    silent.route("/chat/completions", test::LoopbackReply::silent());
    // The connection succeeds, so the 20 second limit plays no part; the two limits of 200 ms end
    // the wait and keep the test short.
    StructureAiClient waiting(transport, QUrl(silent.base()), { 20000, 200, 200 });
    Outcome<StructureAiInference> late;
    auto pending
        = waiting.infer(QStringLiteral("sk-loop"), {}, {}, {}, square(), [&late](auto, auto failure) {
              late.done = true;
              late.failure = failure;
          });
    ASSERT_TRUE(waitUntil([&] { return late.done; }));
    EXPECT_EQ(late.aiMessage(), QStringLiteral("AI 响应超时（120 秒）"));
}
