// The electrical AI dialog against a loopback chat server: the settings box, a failure and a
// retry, a proposal applied, and answers that arrive after the dialog has gone.

#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/elec/domain/elec_ai_context.h"
#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_ai_dialog.h"
#include "modules/elec/ui/elec_ui_fixture.h"
#include "support/chat_answer.h"
#include "support/loopback_server.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace kvq::testing {
namespace {

using test::LoopbackReply;
using test::waitUntil;

// Builds the body of a successful chat reply: one cabinet, written as compact JSON and wrapped by
// chatAnswer as the model's text. Its code, 1Q101DQQD1, is the value the retry test looks for in
// the document once the proposal has been applied.
QByteArray proposalAnswer()
{
    const Json cabinet { { "code", "1Q101DQQD1" }, { "name", "前处理控制柜" }, { "zone", "1Q101" },
        { "devices", { "a" } }, { "form", "落地柜" }, { "material", "碳钢" }, { "size", "800×600×2000" },
        { "powerKw", 10.0 }, { "mainBreaker", "MCCB 40 A/3P" }, { "feedFrom", "1Q601" }, { "plc", "S7-1500" },
        { "components", { "x" } } };
    const Json content { { "cabinets", { cabinet } }, { "confidence", 0.8 }, { "reason", "按分区" } };
    return test::chatAnswer(QString::fromUtf8(writeJson(content, JsonStyle::Compact)));
}

class ElecAiDialogTest : public ElecUiTest {
protected:
    // The destructor body runs before the members are destroyed, so the dialog is gone before the
    // config, clock and transport it was given. Deleting a null pointer does nothing, so tests
    // that never opened a dialog, or already deleted it, need no check.
    ~ElecAiDialogTest() override { delete dialog.data(); }

    void open(const QString& pageContext)
    {
        delete dialog.data();
        dialog = new ElecAiDialog(&host, pageContext, config, clock);
        // The service is pointed at the loopback server before any button can be clicked, so
        // requests go to the routes a test registers under /chat/completions.
        dialog->setService(transport, QUrl(server.base() + u'/'));
        dialog->show();
    }
    // Gives an empty string both for a hidden label and for one that does not exist, so an isEmpty
    // check would also pass on a misspelled name. Visibility is taken relative to the dialog,
    // which keeps the answer independent of whether the dialog itself is on screen.
    QString text(const char* name) const
    {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(dialog) ? label->text() : QString();
    }
    // Looks a button up by its current caption. The start button reads 推理中… while a request runs,
    // so a test has to ask for the caption that fits the moment.
    QAbstractButton* button(const QString& label) const { return findButton(dialog, label); }
    QPlainTextEdit* requirements() const
    {
        return dialog->findChild<QPlainTextEdit*>(QStringLiteral("elecAiRequirements"));
    }

    test::LoopbackServer server;
    QtHttpTransport transport;
    test::ManualClock clock;
    AiConfig config { ts.storage, std::make_unique<MemorySecretStore>() };
    // A QPointer turns null when the dialog is deleted, which lets open, the destructor and the
    // last test each delete it without a double free.
    QPointer<ElecAiDialog> dialog;
};

TEST_F(ElecAiDialogTest, WithoutAKeyTheDialogWarnsAndOnlyCancels)
{
    open(QStringLiteral("设备清单：风机"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("AI 电气架构推理"));
    EXPECT_EQ(text("elecAiConfig"),
        QStringLiteral("未配置 DeepSeek API Key，AI 推理不可用；可先用模板或「从机构仿真导入」。"));
    EXPECT_EQ(text("elecAiContext"), QStringLiteral("已采集页面上下文：设备清单：风机"));
    EXPECT_FALSE(button(QStringLiteral("开始推理"))->isEnabled());
    // Clicking a disabled button does nothing in Qt, so the run is called directly to reach the
    // check behind the button. It must set the error text and send no request.
    dialog->_run();
    EXPECT_EQ(text("elecAiError"), QStringLiteral("未配置 DeepSeek API Key：请到 软件设置 → AI 模型 填写。"));
    EXPECT_TRUE(server.requests().isEmpty());
    button(QStringLiteral("取消"))->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->proposal());
}

TEST_F(ElecAiDialogTest, AFailureIsShownAndARetryBringsTheProposalThatIsApplied)
{
    config.save(QStringLiteral("sk-test"));
    setDoc(sample());
    int calls = 0;
    // The first call gets a 500 with an error body and later calls get the proposal, so a single
    // route serves both the failure and the retry.
    server.route("/chat/completions", [&calls](const test::RecordedRequest&) {
        return ++calls == 1 ? LoopbackReply::full(500, "{\"error\":{\"message\":\"服务繁忙\"}}")
                            : LoopbackReply::full(200, proposalAnswer());
    });
    const QString pageContext = elecAiFullContext(doc());
    open(pageContext);
    EXPECT_TRUE(text("elecAiConfig").startsWith(QStringLiteral("使用全局配置：")));
    EXPECT_TRUE(text("elecAiContext").startsWith(QStringLiteral("已采集页面上下文：")));
    // This text is followed through the whole test: it must still be in the box after the failure
    // and must appear in the body of the second request.
    requirements()->setPlainText(QStringLiteral("柜号 1Q101DQQD1"));

    button(QStringLiteral("开始推理"))->click();
    // The busy state is already set when click returns, so these checks need no wait. Both buttons
    // are disabled here, and Escape is tried as the remaining way out.
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(button(QStringLiteral("推理中…"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("取消"))->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape); // a running request cannot be dismissed
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_FALSE(text("elecAiError").isEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(requirements()->toPlainText(), QStringLiteral("柜号 1Q101DQQD1"));
    EXPECT_TRUE(button(QStringLiteral("开始推理"))->isEnabled());

    button(QStringLiteral("开始推理"))->click();
    EXPECT_TRUE(text("elecAiError").isEmpty()); // cleared when the retry starts
    // Success is awaited through visibility rather than busy, because an accepted proposal closes
    // the dialog while a failure leaves it open.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(dialog->proposal());
    // Exactly two requests means the failed one was not repeated on its own; index 1 is therefore
    // the retry the user started.
    ASSERT_EQ(server.requests().size(), 2);
    const QString sent = QString::fromUtf8(server.requests()[1].body);
    EXPECT_TRUE(sent.contains(QStringLiteral("柜号 1Q101DQQD1")));

    // The dialog hands over a proposal and the caller applies it to the document. The ASSERT that
    // follows stops the test before first() is called on an empty list.
    c->elec().applyElecProposal(*dialog->proposal());
    ASSERT_FALSE(doc().cabinetSpecs.isEmpty());
    EXPECT_EQ(doc().cabinetSpecs.first().code, QStringLiteral("1Q101DQQD1"));
}

TEST_F(ElecAiDialogTest, AnEmptyContextIsSentAndTheRefusalShown)
{
    config.save(QStringLiteral("sk-test"));
    // Spaces and a line break count as an empty context, so the label shows the hint instead of
    // the collected text. The start button stays usable all the same.
    open(QStringLiteral(" \n "));
    EXPECT_EQ(text("elecAiContext"), QStringLiteral("当前上下文为空：请先在设备信息 / 机构功能页录入内容。"));
    button(QStringLiteral("开始推理"))->click();
    // No route is registered in this test, so the wording of the error is left open. What matters
    // is that some error shows and that both buttons come back enabled.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_FALSE(text("elecAiError").isEmpty());
    EXPECT_TRUE(button(QStringLiteral("取消"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("开始推理"))->isEnabled());
}

TEST_F(ElecAiDialogTest, AnAnswerAfterTheDialogHasGoneIsDropped)
{
    config.save(QStringLiteral("sk-test"));
    bool asked = false;
    server.route("/chat/completions", [&asked](const test::RecordedRequest&) {
        asked = true;
        LoopbackReply reply = LoopbackReply::full(200, proposalAnswer());
        // Holding back the first piece for 200 ms leaves time to delete the dialog between the
        // arrival of the request and its answer.
        reply.pieces.first().delayMs = 200;
        return reply;
    });
    open(QStringLiteral("设备清单：风机"));
    button(QStringLiteral("开始推理"))->click();
    // Waiting for the handler to run makes sure the request has reached the server; deleting
    // earlier could test a request that was never sent.
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    delete dialog.data(); // the window closed while the request ran
    // The condition is never true, so this is a plain 400 ms of event processing, twice the
    // reply's delay. A callback still bound to the deleted dialog would fire in this span. The
    // false result is expected and ignored.
    waitUntil([] { return false; }, 400); // the answer's time passes with no one left to tell
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    EXPECT_TRUE(doc().cabinetSpecs.isEmpty());
}

} // namespace
} // namespace kvq::testing
