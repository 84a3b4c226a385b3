// The motion AI dialog against a loopback chat server and the local parser.

#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/linkage/ai/linkage_ai_client.h"
#include "modules/linkage/ui/motor_ai_dialog.h"
#include "support/loopback_server.h"
#include "support/temp_storage.h"
#include "text/json_io.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::LoopbackReply;
using test::LoopbackServer;
using test::waitUntil;

// The answer object travels as text inside the "content" field, so it is encoded twice: the quotes
// of {"amplitude":33} arrive escaped within a string, not as a nested object. The client has to
// parse the envelope first and the content after it.
QByteArray chatAnswer(const QString& content)
{
    Json message { { "role", "assistant" }, { "content", qstringToJson(content) } };
    Json root { { "choices", Json::array({ Json { { "message", message } } }) } };
    return writeJson(root, JsonStyle::Compact);
}

// The destructor body runs before the members are destroyed, so the dialog goes while the config,
// server and transport it was given still exist. The QPointer turns null if the host, its parent,
// deletes the dialog first, which keeps that delete harmless.
class MotionAiDialogTest : public ::testing::Test {
protected:
    MotionAiDialogTest() { host.resize(1000, 700), host.show(); }
    ~MotionAiDialogTest() override { delete dialog.data(); }

    void open(LinkMotorKind kind)
    {
        // Dropping the previous dialog lets a test call open() once per row with a fresh dialog
        // and no leftover text, error or proposal. On the first call the pointer is null and the
        // delete does nothing.
        delete dialog.data();
        dialog = new MotionAiDialog(&host, kind, config);
        dialog->setService(transport, QUrl(server.base() + u'/'));
        dialog->show();
    }
    QPushButton* button(const QString& text) { return buttonNamed(dialog, text); }
    // A hidden box counts as no error, whatever text it still holds. isVisibleTo() asks about the
    // label relative to the dialog, so the answer does not depend on whether the dialog itself is
    // on screen.
    QString error() const
    {
        auto* box = dialog->findChild<QLabel*>(QStringLiteral("motionAiError"));
        return box->isVisibleTo(dialog) ? box->text() : QString();
    }
    QPlainTextEdit* prompt() const
    {
        return dialog->findChild<QPlainTextEdit*>(QStringLiteral("motionAiPrompt"));
    }
    // Hidden labels are included, so a match proves that a text exists in the dialog, not that the
    // user can see it.
    QString labels() const
    {
        QStringList texts;
        for (auto* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(u'|');
    }

    // The config refers to this storage, so the storage has to be declared before it and outlive
    // it.
    test::TempStorage ts;
    AiConfig config { ts.storage, std::make_unique<MemorySecretStore>() };
    LoopbackServer server;
    QtHttpTransport transport;
    QWidget host;
    QPointer<MotionAiDialog> dialog;
};

TEST_F(MotionAiDialogTest, WithoutAKeyOnlyTheLocalParserAnswers)
{
    open(LinkMotorKind::rotary);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("AI 生成旋转往复运动"));
    EXPECT_TRUE(
        labels().contains(QStringLiteral("未配置 DeepSeek API；AI 生成不可用，可先用「本地解析」。")));
    EXPECT_EQ(prompt()->toPlainText(), QStringLiteral("直线往复：行程 40 mm，周期 2 秒，正弦运动"));
    // The button stays clickable without a key; the click ends in an error message and, as the
    // request list shows, in no request.
    button(QStringLiteral("AI 生成"))->click();
    EXPECT_EQ(error(),
        QStringLiteral(
            "未配置 DeepSeek API Key：请到 软件设置 → AI 模型 填写。也可以先用「本地解析」生成运动曲线。"));
    EXPECT_TRUE(host.findChild<QLabel*>(QStringLiteral("aiConfigHint"))) << "the notice of the missing key";
    EXPECT_TRUE(server.requests().isEmpty());

    prompt()->setPlainText(QStringLiteral("   "));
    button(QStringLiteral("本地解析"))->click();
    EXPECT_EQ(error(), QStringLiteral("请输入运动描述"));
    EXPECT_TRUE(dialog->isVisible());

    // A chip replaces the whole text; the local parser takes the kind from the words.
    button(QStringLiteral("三角往复，行程 50 mm"))->click();
    EXPECT_EQ(prompt()->toPlainText(), QStringLiteral("三角往复，行程 50 mm"));
    // The chip left another text behind, so the prompt is set again to the text from which the
    // expected values are computed below.
    prompt()->setPlainText(QStringLiteral("直线往复：行程 40 mm，周期 2 秒，正弦运动"));
    button(QStringLiteral("本地解析"))->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->proposal());
    // The fallback kind passed here is rotary, like the dialog's own, yet the words 直线往复 make the
    // result linear.
    const LinkageMotionSpec expected = LinkageMotionSpec::fromPrompt(
        QStringLiteral("直线往复：行程 40 mm，周期 2 秒，正弦运动"), LinkMotorKind::rotary);
    EXPECT_EQ(dialog->proposal()->kind, expected.kind);
    EXPECT_EQ(dialog->proposal()->kind, LinkMotorKind::linear);
    EXPECT_EQ(dialog->proposal()->curve, expected.curve);
    EXPECT_EQ(dialog->proposal()->amplitude, expected.amplitude);
}

TEST_F(MotionAiDialogTest, AProposalClosesTheDialogAndFailuresKeepItOpen)
{
    // The key is stored before the dialog is opened, so the dialog starts out configured and its
    // label can show the summary.
    config.save(QStringLiteral("sk-loop-secret"));
    server.route("/chat/completions",
        LoopbackReply::full(200, chatAnswer(QStringLiteral("{\"amplitude\":33,\"periodMs\":800}"))));
    open(LinkMotorKind::linear);
    EXPECT_TRUE(labels().contains(QStringLiteral("AI 配置：") + config.summary()));
    EXPECT_FALSE(labels().contains(QStringLiteral("sk-loop"))) << "the key is never shown";
    button(QStringLiteral("AI 生成"))->click();
    // These checks follow the click directly, before the test waits for anything, so the busy
    // state is seen however quickly the server answers.
    EXPECT_TRUE(dialog->busy());
    for (const char* action : { "取消", "本地解析", "AI 生成" })
        EXPECT_FALSE(button(QString::fromUtf8(action))->isEnabled()) << action;
    EXPECT_TRUE(labels().contains(QStringLiteral("AI 正在生成运动曲线…")));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->proposal());
    EXPECT_EQ(dialog->proposal()->amplitude, 33);
    EXPECT_EQ(server.requests().value(0).headers.value("authorization"), QByteArray("Bearer sk-loop-secret"));

    // Each row breaks at a different layer: the HTTP status, the envelope, which is no JSON
    // despite status 200, and the content, where periodMs is text instead of a number. An empty
    // message means the exact wording is left open and just some error has to appear.
    struct Row {
        LoopbackReply reply;
        QString message;
    };
    const QByteArray refusal = R"({"error":{"message":"bad key"}})";
    for (const Row& row : {
             Row { LoopbackReply::full(401, refusal),
                 LinkageAiClient::_error(401, QString::fromUtf8(refusal)) },
             Row { LoopbackReply::full(200, "<html>"), QStringLiteral("AI 返回的不是有效 JSON") },
             Row { LoopbackReply::full(200, chatAnswer(QStringLiteral("{\"periodMs\":\"x\"}"))), QString() },
         }) {
        server.route("/chat/completions", row.reply);
        open(LinkMotorKind::linear);
        const QString typed = QStringLiteral("推杆往复 30 mm");
        prompt()->setPlainText(typed);
        button(QStringLiteral("AI 生成"))->click();
        // A failure leaves the dialog open, so the end of the request is recognised by busy() and
        // not by the dialog closing as in the successful case.
        ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
        EXPECT_TRUE(dialog->isVisible());
        if (!row.message.isEmpty()) {
            EXPECT_EQ(error(), row.message);
        }
        EXPECT_FALSE(error().isEmpty()) << "a failure of any kind is shown";
        EXPECT_EQ(prompt()->toPlainText(), typed);
        EXPECT_TRUE(button(QStringLiteral("AI 生成"))->isEnabled());
        EXPECT_FALSE(dialog->proposal());
    }
}

TEST_F(MotionAiDialogTest, ClosingWhileBusyAppliesNothing)
{
    config.save(QStringLiteral("sk-loop"));
    server.route("/chat/completions", [](const test::RecordedRequest&) {
        LoopbackReply reply = LoopbackReply::full(200, chatAnswer(QStringLiteral("{\"amplitude\":12}")));
        // The delay holds the answer back long enough for the dialog to be closed while the
        // request is under way.
        reply.pieces.first().delayMs = 300;
        return reply;
    });
    open(LinkMotorKind::rotary);
    button(QStringLiteral("AI 生成"))->click();
    // Waiting until the server has the request makes sure that reject() meets a request in flight
    // and not one still to be sent.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }));
    dialog->reject();
    EXPECT_FALSE(dialog->busy());
    // The 500 ms wait outlasts the 300 ms delay, so an answer that still got through would have
    // changed the result or the proposal by now.
    QTest::qWait(500);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->proposal()) << "a late answer is dropped";
}

} // namespace
} // namespace kvq
