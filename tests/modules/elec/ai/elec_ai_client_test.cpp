/*
 * Drives ElecAiClient through its two operations, proposing a cabinet design and reading one
 * device from a description, and checks the request sent, the result built and the failure
 * reported. Most tests script the answers in a ScriptedTransport, which also records requests and
 * aborts; the last one uses QtHttpTransport against a loopback server. A call returns a handle and
 * reports later through its callback, so the fixture's helpers collect the report in an Outcome
 * and wait for its done flag. The handle has to live until then, because dropping it cancels the
 * report.
 */
#include "modules/elec/ai/elec_ai_client.h"
#include "modules/elec/domain/elec_cabinet_reasoner.h"
#include "support/chat_answer.h"
#include "support/golden.h"
#include "support/loopback_server.h"
#include "support/manual_timing.h"
#include "support/scripted_transport.h"

#include <gtest/gtest.h>

using namespace kvq;
using test::ScriptedResponse;
using test::ScriptedTransport;
using test::waitUntil;

namespace {

template <class Result> using Outcome = test::ChatOutcome<Result, ElecAiException>;
using test::chatAnswer;

// The chat envelope carries the model's JSON as text inside a string, so the value is written out
// first. The QString argument then selects the imported overload.
QByteArray chatAnswer(const Json& content)
{
    return chatAnswer(QString::fromUtf8(writeJson(content, JsonStyle::Compact)));
}

// One cabinet the cabinet check finds complete.
Json goodCabinet(const char* code = "1Q601")
{
    // The confidence tests depend on this cabinet having no findings: with it the base of 0.55
    // comes back unreduced. A field removed here could add a finding and shift those numbers.
    return Json { { "code", code }, { "name", "总配电柜" }, { "zone", "1Q6" }, { "devices", { "a" } },
        { "form", "落地柜" }, { "material", "碳钢" }, { "size", "800×600×2000" }, { "powerKw", 10.0 },
        { "mainBreaker", "MCCB 100 A/3P" }, { "feedFrom", "变压器" }, { "plc", "S7-1500" },
        { "components", { "x" } } };
}

// The transport and the clock are declared before the client because it is built from them;
// members are destroyed in reverse order, so they also outlive it.
class ElecAiClientTest : public ::testing::Test {
protected:
    ScriptedTransport transport;
    test::ManualClock clock;
    ElecAiClient client { transport, clock };

    Outcome<ElecProposal> infer(const QString& key, const QString& context, const QString& requirements = {})
    {
        // Declared before the request because the callback writes to it by reference, and so still
        // there when the handle is destroyed.
        Outcome<ElecProposal> out;
        auto request
            = client.infer(key, context, "high", requirements, "deepseek-flash", [&out](auto p, auto f) {
                  out.done = true;
                  out.result = std::move(p);
                  out.failure = f;
              });
        EXPECT_FALSE(out.done) << "reported later, never from inside the call";
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the caller gets an outcome with done still false.
        EXPECT_TRUE(waitUntil([&] { return out.done; }));
        return out;
    }

    Outcome<ElecDeviceSpec> parse(const QString& key, const QString& description,
        const ElecDesignBasis& basis = ElecDesignBasis::builtIn())
    {
        Outcome<ElecDeviceSpec> out;
        auto request
            = client.parseDevice(key, basis, description, "max", "deepseek-pro", [&out](auto d, auto f) {
                  out.done = true;
                  out.result = std::move(d);
                  out.failure = f;
              });
        EXPECT_FALSE(out.done);
        EXPECT_TRUE(waitUntil([&] { return out.done; }));
        return out;
    }

    Outcome<ElecProposal> inferAnswer(int status, const QByteArray& body)
    {
        // The script is replaced, not extended, so one call meets exactly this answer. The key and
        // the context only have to be non-blank to get past the refusals.
        transport.script = { ScriptedResponse::answer(status, body.size(), { body }) };
        return infer("sk", "页面");
    }

    Outcome<ElecDeviceSpec> parseAnswer(
        const Json& content, const ElecDesignBasis& basis = ElecDesignBasis::builtIn())
    {
        const QByteArray body = chatAnswer(content);
        transport.script = { ScriptedResponse::answer(200, body.size(), { body }) };
        return parse("sk", "设备", basis);
    }
};

TEST_F(ElecAiClientTest, RequestsOfBothOperations)
{
    // Failing answers are enough here, as only the recorded requests are examined. Each of the two
    // calls uses up one entry.
    transport.script = { ScriptedResponse::answer(500, 0, {}), ScriptedResponse::answer(500, 0, {}) };
    // The key is padded with a plain and an ideographic space, and the header below must read
    // "Bearer sk-1". The context loses its padding too, and requirements of a single line break
    // count as none.
    infer(" sk-1\u3000", "  设备清单\n", "\n");
    // The changed basis values are not asserted in this test; the loopback test sends the same
    // basis and compares the whole body with a golden file.
    ElecDesignBasis basis = ElecDesignBasis::builtIn();
    basis.tagStart = 12;
    basis.vfdThresholdKw = 7.25;
    basis.interposingRelay = false;
    basis.notes = "备注";
    parse("sk-1", " 一台 4kW 风机 ", basis);
    ASSERT_EQ(transport.requests.size(), 2);
    const QList<QPair<QByteArray, QByteArray>> headers
        = { { "content-type", "application/json; charset=utf-8" }, { "authorization", "Bearer sk-1" } };
    // Each operation waits for the answer as long as its own limit; the bytes are checked on the wire below.
    const int limitMs[] = { 100000, 60000 };
    for (int i = 0; i < 2; ++i) {
        const HttpRequest& r = transport.requests[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.url.toString(), "https://api.deepseek.com/chat/completions");
        EXPECT_EQ(r.headers, headers);
        EXPECT_EQ(r.connectTimeoutMs, 20000);
        EXPECT_EQ(r.idleTimeoutMs, limitMs[i]);
    }
    const Json sent = parseJson(transport.requests[0].body);
    EXPECT_EQ(jsonToQString(sent["messages"][0]["content"]), ElecAiClient::inferSystemPrompt());
    // Counting line breaks catches a prompt line lost or added without repeating the prompt here.
    EXPECT_EQ(ElecAiClient::inferSystemPrompt().count(u'\n'), 54);
    EXPECT_EQ(jsonToQString(sent["messages"][1]["content"]), ElecAiClient::inferUserMessage("设备清单", {}));
    // Blank requirements still produce their line, filled with 无, so the message keeps its layout;
    // other text is trimmed and inserted.
    EXPECT_TRUE(ElecAiClient::inferUserMessage("设备清单", {}).contains("\n\n附加要求：无\n\n"));
    EXPECT_TRUE(ElecAiClient::inferUserMessage("x", " 双电源 ").contains("附加要求：双电源\n"));
}

TEST_F(ElecAiClientTest, ProposalOfAWholeDesign)
{
    // Devices without an id, or with one used before, get ids of their own before the plan.
    const Json answer { { "template", "cabinetList" }, { "confidence", 0.9 }, { "reason", "说明" },
        { "zones", { { { "code", "1Q6" }, { "name", "总配" } } } }, { "cabinets", { goodCabinet() } },
        { "devices",
            { { { "name", "甲" }, { "cabinet", "1Q601" } }, { { "id", "D002" }, { "name", "乙" } },
                { { "id", "D002" }, { "name", "丙" } }, { { "id", "D?" }, { "name", "丁" } } } },
        { "pending", { { { "content", "变压器" }, { "impact", "分断" } } } } };
    // The object sits in a code fence with prose before its brace, so the client has to find it
    // within the content before parsing.
    const QByteArray wrapped = chatAnswer(QStringLiteral("```json\n前言 ")
        + QString::fromUtf8(writeJson(answer, JsonStyle::Compact)) + "\n```");
    // The body arrives in two pieces, cut after seven bytes, so parsing has to wait until they are
    // joined.
    transport.script = { ScriptedResponse::answer(200, -1, { wrapped.left(7), wrapped.mid(7) }) };
    const auto out = infer("sk", "原始上下文 ");
    ASSERT_TRUE(out.result) << out.aiMessage().toStdString();
    const ElecProposal& p = *out.result;
    const ElecDoc& doc = *p.doc;
    QStringList ids;
    for (const ElecDeviceSpec& d : doc.devices)
        ids.append(d.id);
    // 甲 has no id and takes D001, 乙 keeps D002, 丙 repeats D002 and moves on to D003, and the
    // unusable "D?" of 丁 becomes D004.
    EXPECT_EQ(ids, QStringList({ "D001", "D002", "D003", "D004" }));
    // The plan ran: its stamp, its cabinets (hand values of the answer's kept) and its findings.
    EXPECT_EQ(p.templateName, "devicePlan");
    // The answer said cabinetList and 0.9. Since it lists devices, the plan's own template and
    // confidence replace both.
    EXPECT_EQ(p.confidence, 0.8);
    EXPECT_EQ(p.reason, doc.aiReason);
    // The proposal names the model that was asked, while the document names "local", because its
    // content comes from the plan.
    EXPECT_EQ(p.model, "deepseek-flash");
    EXPECT_EQ(doc.aiModel, "local");
    EXPECT_EQ(doc.generatedAt, clock.time.toMSecsSinceEpoch());
    // The description keeps the trailing space: only the text sent to the model is trimmed, not
    // the copy stored in the document.
    EXPECT_EQ(doc.description, "原始上下文 ");
    EXPECT_TRUE(doc.mechanisms.isEmpty());
    EXPECT_EQ(doc.basis, ElecDesignBasis::builtIn());
    // 甲 names 1Q601, the other three devices name no cabinet, and the plan puts 待分配柜 after the
    // answer's own cabinet.
    ASSERT_EQ(doc.cabinetSpecs.size(), 2);
    EXPECT_EQ(doc.cabinetSpecs[0].name, "总配电柜");
    EXPECT_EQ(doc.cabinetSpecs[1].code, "待分配柜");
    EXPECT_EQ(doc.rules.size(), 9);
    EXPECT_EQ(doc.pendingItems.first(), (ElecPendingItem { "变压器", "分断" }));
}

TEST_F(ElecAiClientTest, ConfidenceRulesAndValidation)
{
    Json noErrors = goodCabinet();
    Json bare { { "code", "X" } };
    // A failed answer is recorded by the EXPECT, and the lambda then falls back to a default
    // ElecProposal so that it can still return a value.
    const auto proposal = [&](const Json& answer) {
        const auto out = inferAnswer(200, chatAnswer(answer));
        EXPECT_TRUE(out.result) << out.aiMessage().toStdString();
        return out.result.value_or(ElecProposal {});
    };

    // With cabinets but no devices the plan does not run: the template falls back to custom, the
    // rules to the eight of the demo cabinet, and generatedAt stays 0.
    const ElecProposal plain = proposal(Json { { "cabinets", { noErrors } } });
    EXPECT_EQ(plain.confidence, 0.55);
    EXPECT_EQ(plain.templateName, "custom");
    EXPECT_EQ(plain.reason, "");
    EXPECT_EQ(plain.doc->rules, buildPharmaCabinetDemo({})->rules);
    EXPECT_EQ(plain.doc->rules.size(), 8);
    EXPECT_EQ(plain.doc->generatedAt, 0);
    // Confidence is held between 0.1 and 1.0, so 1.7 comes back as 1.0 and 0 as 0.1.
    EXPECT_EQ(proposal(Json { { "cabinets", { noErrors } }, { "confidence", 1.7 } }).confidence, 1.0);
    EXPECT_EQ(proposal(Json { { "cabinets", { noErrors } }, { "confidence", 0 } }).confidence, 0.1);
    // Repeated cabinet codes are errors; five of them reach the floor.
    const Json six = Json::array({ bare, bare, bare, bare, bare, bare });
    // Six cabinets share the code X, which makes five repeats. At 0.2 each they take the factor 1
    // - 5 * 0.2 down to 0, and the clamp lifts the result to 0.1.
    EXPECT_EQ(proposal(Json { { "cabinets", six } }).confidence, 0.1);
    const ElecProposal checked
        = proposal(Json { { "cabinets", Json::array({ bare, bare, bare }) }, { "confidence", 0.8 } });
    // The findings are counted rather than written down, so a new cabinet check does not break the
    // formula below. Each comparison adds 0 or 1.
    int errors = 0, warnings = 0;
    for (const ElecIssue& i : checked.doc->issues) {
        errors += i.level == ElecIssueLevel::error;
        warnings += i.level == ElecIssueLevel::warning;
    }
    // Without at least one finding of each level, the formula would pass with a wrong weight for
    // the missing one.
    ASSERT_GT(errors, 0);
    ASSERT_GT(warnings, 0);
    // For example, 2 errors and 3 warnings would give 0.8 * (1 - 0.4 - 0.12) = 0.384.
    EXPECT_DOUBLE_EQ(checked.confidence, std::clamp(0.8 * (1 - 0.2 * errors - 0.04 * warnings), 0.1, 1.0));

    // Components alone: validated, no cabinet penalty or floor; rules of the answer kept.
    const Json motorOnly { { "components", { { { "id", "E1" }, { "kind", "motor" }, { "ref", "M1" } } } },
        { "confidence", 0 }, { "rules", { { { "key", "k" }, { "value", "v" } } } }, { "template", "t" } };
    const ElecProposal validated = proposal(motorOnly);
    EXPECT_EQ(validated.templateName, "t");
    EXPECT_EQ(validated.doc->rules, QList<ElecDesignRule>({ { "k", "v" } }));
    QStringList codes;
    for (const ElecIssue& i : validated.doc->issues)
        codes.append(i.code);
    // The order of the codes is compared as well, so reordering the validation steps shows up
    // here.
    EXPECT_EQ(codes, QStringList({ "NO_POWER", "NO_BREAKER", "NO_PLC", "MOTOR_NO_CONTACTOR" }));
    // The validation's own rule: an error costs a quarter of the base 0.45.
    EXPECT_DOUBLE_EQ(validated.confidence, 0.45 * 0.75);
}

TEST_F(ElecAiClientTest, DeviceFromADescription)
{
    // Both switches are on and both bus names are set, so a value taken from the basis can be told
    // from one given by the answer.
    ElecDesignBasis basis;
    basis.network = "PN";
    basis.fieldbus = "PB";
    basis.signalIsolation = true;
    basis.interposingRelay = true;
    const auto bare
        = parseAnswer(Json { { "name", "风机" }, { "signalIsolation", false }, { "powerKw", 4 } }, basis);
    ASSERT_TRUE(bare.result) << bare.aiMessage().toStdString();
    // An answer without an id gets "D" followed by the clock's milliseconds, which the manual
    // clock makes predictable.
    EXPECT_EQ(bare.result->id, "D" + QString::number(clock.time.toMSecsSinceEpoch()));
    EXPECT_EQ(bare.result->name, "风机");
    EXPECT_EQ(bare.result->powerKw, 4);
    // An explicit false in the answer wins over the basis. The relay switch and the bus names are
    // absent from it and come from the basis.
    EXPECT_FALSE(bare.result->signalIsolation);
    EXPECT_TRUE(bare.result->interposingRelay);
    EXPECT_EQ(bare.result->network, "PN");
    EXPECT_EQ(bare.result->fieldbus, "PB");

    // The same rules hold for fields wrapped in "device", with the switches swapped: here the
    // relay is given as false and the isolation is inherited.
    const auto nested = parseAnswer(Json { { "device",
                                        { { "id", "D7" }, { "network", "EtherCAT" },
                                            { "interposingRelay", false }, { "cabinet", "1Q1" } } } },
        basis);
    ASSERT_TRUE(nested.result);
    EXPECT_EQ(nested.result->id, "D7");
    EXPECT_EQ(nested.result->network, "EtherCAT");
    EXPECT_FALSE(nested.result->interposingRelay);
    EXPECT_TRUE(nested.result->signalIsolation);
    EXPECT_EQ(nested.result->cabinetCode, "1Q1");
    // An unusable id is treated like a missing one: the letter D and the 13 digits of a
    // millisecond time.
    EXPECT_EQ(parseAnswer(Json { { "id", "D?" } }).result->id.size(), 1 + 13);
    // A null "device" counts as absent and the outer object is read instead, but a value of
    // another kind is a JSON error.
    EXPECT_EQ(parseAnswer(Json { { "device", nullptr }, { "name", "外层" } }).result->name, "外层");
    EXPECT_EQ(parseAnswer(Json { { "device", "text" } }).aiMessage(), "<JsonError>");
}

TEST_F(ElecAiClientTest, EveryFailureInItsOwnWords)
{
    // Refusals come before any network work.
    EXPECT_EQ(infer(" ", "x").aiMessage(), "请先配置 DeepSeek API Key");
    // An ideographic space and a line break are nothing but whitespace, so this context counts as
    // empty.
    EXPECT_EQ(infer("sk", "\u3000\n").aiMessage(), "请输入工艺 / 设备描述，或先从机构仿真导入执行器");
    EXPECT_EQ(parse("", "x").aiMessage(), "请先配置 DeepSeek API Key");
    EXPECT_EQ(parse("sk", " ").aiMessage(), "请先输入设备自然语言描述");
    // A line break inside the key would end the authorization header and begin another one, so
    // such a key is refused instead of being trimmed.
    EXPECT_EQ(infer("sk\r\nX-Evil: 1", "x").aiMessage(), "DeepSeek API Key 含有无效字符");
    ScriptedTransport plain;
    ElecAiClient insecure(plain, clock, QUrl("http://api.example.com"));
    Outcome<ElecDeviceSpec> out;
    // Even a refusal arrives through the callback, so this has to wait like a real request.
    auto request = insecure.parseDevice("sk", {}, "x", {}, {}, [&out](auto, auto f) {
        out.done = true;
        out.failure = f;
    });
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    EXPECT_EQ(out.aiMessage(), "AI 服务地址必须使用 HTTPS");
    // Both transports are checked, because the client with the plain HTTP address has one of its
    // own.
    EXPECT_TRUE(transport.requests.isEmpty());
    EXPECT_TRUE(plain.requests.isEmpty());

    const QByteArray cabinets = chatAnswer(Json { { "cabinets", { goodCabinet() } } });
    // A 500 quotes error.message when there is one, quotes a body that is not JSON as it stands,
    // and adds nothing for other JSON; 401, 402 and 429 have fixed words. The 200 rows move inward
    // from the envelope to the content: cut or badly encoded bytes, missing choices, content that
    // is not JSON, then JSON without usable lists.
    const struct {
        int status;
        QByteArray body;
        const char* message;
    } cases[] = {
        { 500, R"({"error":{"message":"busy"}})", "DeepSeek 请求失败（500）：busy" },
        { 500, "plain text", "DeepSeek 请求失败（500）：plain text" },
        { 500, R"({"other":1})", "DeepSeek 请求失败（500）" },
        { 401, R"({"error":{"message":"bad"}})", "DeepSeek API Key 无效（401）" },
        { 402, "", "DeepSeek 账户余额不足（402）" },
        { 429, "", "请求过于频繁（429）" },
        { 200, "not json", "AI 返回的不是有效 JSON" },
        { 200, cabinets.left(cabinets.size() - 5), "AI 返回的不是有效 JSON" },
        { 200, "{\"choices\":[]}\xc3", "AI 返回的不是有效 JSON" },
        { 200, "{}", "模型没有返回结果" },
        { 200, R"({"choices":null})", "模型没有返回结果" },
        { 200, R"({"choices":[{}]})", "AI 返回的不是有效 JSON" },
        { 200, chatAnswer(QStringLiteral("好的")), "AI 返回的不是有效 JSON" },
        { 200, chatAnswer(Json { { "devices", { { { "name", "x" } } } } }),
            "AI 没有返回 components 或 cabinets" },
        { 200, chatAnswer(Json { { "components", nullptr }, { "cabinets", Json::array() } }),
            "AI 没有返回 components 或 cabinets" },
        // Answers of the wrong kinds are not the assistant's words: they reach the caller as found.
        { 200, R"({"choices":{}})", "<JsonError>" },
        { 200, R"({"choices":[1]})", "<JsonError>" },
        { 200, chatAnswer(QStringLiteral("[1]")), "<JsonError>" },
        { 200, chatAnswer(Json { { "cabinets", { 1 } } }), "<JsonError>" },
        { 200, chatAnswer(Json { { "cabinets", { goodCabinet() } }, { "devices", "x" } }), "<JsonError>" },
        { 200, chatAnswer(Json { { "cabinets", { goodCabinet() } }, { "confidence", "high" } }),
            "<JsonError>" },
    };
    for (const auto& c : cases) {
        const auto got = inferAnswer(c.status, c.body);
        EXPECT_EQ(got.aiMessage(), c.message) << c.body.toStdString();
        // A failure comes without a result, even where part of the answer could be read.
        EXPECT_FALSE(got.result);
    }

    // A connect timeout reads like any other network failure; only the idle timeout is worded per
    // operation, with that operation's limit in seconds.
    const struct {
        HttpFailureKind kind;
        const char* infer;
        const char* parse;
    } transportFailures[] = {
        { HttpFailureKind::network, "网络连接失败：scripted failure", "网络连接失败：scripted failure" },
        { HttpFailureKind::connectTimeout, "网络连接失败：scripted failure",
            "网络连接失败：scripted failure" },
        { HttpFailureKind::idleTimeout, "AI 响应超时（100 秒）", "AI 解析超时（60 秒）" },
    };
    for (const auto& f : transportFailures) {
        transport.script = { ScriptedResponse::failing(f.kind) };
        EXPECT_EQ(infer("sk", "x").aiMessage(), f.infer);
        // The first call has used up its scripted failure, so the second needs a new one.
        transport.script = { ScriptedResponse::failing(f.kind) };
        EXPECT_EQ(parse("sk", "x").aiMessage(), f.parse);
    }
}

TEST_F(ElecAiClientTest, HugeAnswersAndSlowBodies)
{
    // Five pieces of 1 MiB with no size given up front: the limit has to act on what has arrived
    // so far.
    const QByteArray block(1024 * 1024, 'x');
    transport.script = { ScriptedResponse::answer(200, -1, { block, block, block, block, block }) };
    EXPECT_EQ(infer("sk", "x").aiMessage(), "AI 返回的内容过大");
    EXPECT_EQ(transport.aborts, 1) << "the connection is closed at once";
    // Here the size is given and no bytes follow, so the head alone must be enough to refuse the
    // answer.
    transport.script = { ScriptedResponse::answer(200, 5 * block.size(), {}) };
    EXPECT_EQ(parse("sk", "x").aiMessage(), "AI 返回的内容过大");

    // The body limit runs from the head; each operation names its own.
    for (const bool device : { false, true }) {
        ScriptedTransport slow;
        // The head and one byte arrive and then nothing more, so neither a connect failure nor a
        // finished body can end the wait.
        ScriptedResponse hanging = ScriptedResponse::answer(200, -1, { "{" });
        hanging.hang = true;
        slow.script = { hanging };
        // The limits are for connecting, inferring and parsing, in milliseconds. With 50 ms the
        // test stays quick, yet the messages still say 100 and 60 seconds because their wording
        // does not follow the limits passed in.
        ElecAiClient quick(slow, clock, QUrl(ElecAiClient::defaultHost), { 20000, 50, 50 });
        QString message;
        // The failure arrives as an exception_ptr and has to be rethrown to be read. Another
        // exception type would pass through this handler uncaught.
        const auto report = [&](std::exception_ptr f) {
            try {
                std::rethrow_exception(f);
            } catch (const ElecAiException& e) {
                message = e.message();
            }
        };
        auto request = device ? quick.parseDevice("sk", {}, "x", {}, {}, [&](auto, auto f) { report(f); })
                              : quick.infer("sk", "x", {}, {}, {}, [&](auto, auto f) { report(f); });
        ASSERT_TRUE(waitUntil([&] { return !message.isEmpty(); }));
        EXPECT_EQ(message, device ? "AI 解析超时（60 秒）" : "AI 响应超时（100 秒）");
        // Running out of time also has to close the connection, not just report.
        EXPECT_EQ(slow.aborts, 1);
    }
}

TEST_F(ElecAiClientTest, CancellingReportsNothing)
{
    // A complete answer is ready, so without the cancellation there would be something to report.
    transport.script = { ScriptedResponse::answer(200, 2, { "{}" }) };
    bool reported = false;
    auto request = client.infer("sk", "x", {}, {}, {}, [&](auto, auto) { reported = true; });
    // Nothing has been reported yet at this point, as reports never come from inside the call;
    // dropping the handle now has to suppress this one.
    request.reset();
    // The empty key makes this a refusal, whose delayed report must be cancellable in the same
    // way.
    auto refused = client.parseDevice({}, {}, {}, {}, {}, [&](auto, auto) { reported = true; });
    refused.reset();
    // Silence can only be shown by waiting, so a passing run spends the full 200 ms here.
    EXPECT_FALSE(waitUntil([&] { return reported; }, 200));
}

TEST(ElecAiClientLoopback, TalksToAChatServer)
{
    // The same calls as the scripted requests above: the bytes on the wire are the golden ones.
    test::LoopbackServer server;
    server.route("/chat/completions", [](const test::RecordedRequest& r) {
        // Both operations post to the same path, so the server tells them apart by a phrase of the
        // device request.
        const bool device = r.body.contains("设备自然语言描述");
        return test::LoopbackReply::full(200,
            device ? chatAnswer(Json { { "device", { { "name", "风机" }, { "powerKw", 4 } } } })
                   : chatAnswer(Json { { "cabinets", { goodCabinet("1Q101") } }, { "confidence", 0.7 } }));
    });
    QtHttpTransport transport;
    const test::ManualClock clock;
    // The host ends in a slash, and the recorded path must still be /chat/completions without a
    // doubled one.
    ElecAiClient client(transport, clock, QUrl(server.base() + u'/'));
    Outcome<ElecProposal> out;
    auto request
        = client.infer(" sk-1\u3000", "  设备清单\n", "high", "\n", "deepseek-flash", [&out](auto p, auto f) {
              out.done = true;
              out.result = std::move(p);
              out.failure = f;
          });
    ASSERT_TRUE(waitUntil([&] { return out.done; }));
    ASSERT_TRUE(out.result) << out.aiMessage().toStdString();
    EXPECT_EQ(out.result->doc->cabinetSpecs.first().code, "1Q101");
    EXPECT_EQ(out.result->model, "deepseek-flash");

    ElecDesignBasis basis = ElecDesignBasis::builtIn();
    basis.tagStart = 12;
    basis.vfdThresholdKw = 7.25;
    basis.interposingRelay = false;
    basis.notes = "备注";
    Outcome<ElecDeviceSpec> parsed;
    auto parsing = client.parseDevice(
        "sk-1", basis, " 一台 4kW 风机 ", "max", "deepseek-pro", [&parsed](auto d, auto f) {
            parsed.done = true;
            parsed.result = std::move(d);
            parsed.failure = f;
        });
    ASSERT_TRUE(waitUntil([&] { return parsed.done; }));
    ASSERT_TRUE(parsed.result) << parsed.aiMessage().toStdString();
    EXPECT_EQ(parsed.result->name, "风机");
    // The answer does not mention the relay, so this false comes from the basis that was sent.
    EXPECT_FALSE(parsed.result->interposingRelay);

    ASSERT_EQ(server.requests().size(), 2);
    // The order matches the calls: the second one starts only after the first has reported.
    const char* goldens[] = { "elec/ai/infer_request.json", "elec/ai/parse_device_request.json" };
    for (int i = 0; i < 2; ++i) {
        const test::RecordedRequest& r = server.requests()[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/chat/completions");
        EXPECT_EQ(r.headers.value("authorization"), "Bearer sk-1");
        EXPECT_EQ(r.headers.value("content-type"), "application/json; charset=utf-8");
        // The exact bytes sent, prompts included.
        kvq::testing::expectGoldenFile(QString::fromUtf8(r.body), goldens[i]);
    }
    // The connections must close once the answers are in, although both handles are still in
    // scope.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));

    // A server that accepts and never answers: the response limit ends the wait.
    test::LoopbackServer silent;
    silent.route("/chat/completions", test::LoopbackReply::silent());
    // Only the parsing limit is short, so finishing within the wait also shows that parseDevice
    // uses the third value. Unlike the hanging body above, not even a head arrives here.
    ElecAiClient waiting(transport, clock, QUrl(silent.base()), { 20000, 100000, 80 });
    Outcome<ElecDeviceSpec> late;
    auto slow = waiting.parseDevice("sk", {}, "x", {}, {}, [&late](auto d, auto f) {
        late.done = true;
        late.failure = f;
    });
    ASSERT_TRUE(waitUntil([&] { return late.done; }));
    EXPECT_EQ(late.aiMessage(), "AI 解析超时（60 秒）");
}

} // namespace
