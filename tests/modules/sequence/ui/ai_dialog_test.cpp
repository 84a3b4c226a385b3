/*
 * Drives the AI generation dialog against a loopback HTTP server and checks both what the dialog
 * shows and what reaches the project. The fixture holds one controller, one configuration and one
 * server for all steps of a test; reopen() puts the demo project back and open() builds a new
 * dialog aimed at the server. A test routes the reply before it calls start(), since that click
 * already begins the generation. Outcomes arrive through the event loop, so they are awaited with
 * waitUntil(), while the busy state is checked straight after the click.
 */
#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/ui/ai_generate_dialog.h"
#include "state/app_controller.h"
#include "support/chat_events.h"
#include "support/loopback_server.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "text/json_io.h"
#include "theme/qt_theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it must stay in QString's own namespace,
// the global one. Inside kvq it would not be picked up, and failures would not show the string as
// quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kvq {
namespace {

using test::contentEvent;
using test::LoopbackReply;
using test::LoopbackServer;
using test::waitUntil;

// One station and one action: the smallest content the success test needs, which later reads back
// the project name and an action count of 1.
const QString goodAnswer
    = QStringLiteral("{\"schema\":\"zvk/"
                     "1.3\",\"project\":{\"name\":\"新线\",\"stations\":[{\"id\":\"ST1\",\"name\":\"上料\"}],"
                     "\"actions\":[{\"id\":\"A1\",\"name\":\"夹紧\",\"stationId\":\"ST1\",\"startAngle\":0,"
                     "\"durationAngle\":60,"
                     "\"layer\":0}]}}");

// Builds a streamed reply of three events: a piece of reasoning, the whole answer in one piece,
// and the end marker.
LoopbackReply streamOf(const QString& answer, int delayMs = 0)
{
    // The reasoning travels under its own key, so each stream also checks that the client keeps it
    // apart from the answer.
    return LoopbackReply::events(
        { contentEvent(QStringLiteral("想一想"), "reasoning_content"), contentEvent(answer), "data: [DONE]" },
        delayMs);
}

class AiDialog : public ::testing::Test {
protected:
    AiDialog()
    {
        // The ticker and the clock are handed over and no pointer to them is kept, so no test can
        // advance the controller's time.
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        reopen();
        host.resize(1200, 800);
        host.show();
    }
    // Runs before the members are destroyed, so the dialog goes while the host, the server and the
    // controller it was given still exist. After an earlier delete the QPointer is null and this
    // does nothing.
    ~AiDialog() override { delete dialog.data(); }

    // The demo project with an architecture document, as saved at start.seq.json.
    void reopen()
    {
        Project start = Project::demo();
        // One shape in the document gives the success test something that would be lost if
        // generating replaced the whole project.
        start.arch = ArchDoc::fromJson(Json { { "shapes", Json::array({ Json::object() }) } });
        c->loadProject(start, ts.path("start.seq.json"));
        // Set after loading, so that unchanged() can recognise any later message by its replacing
        // this text.
        c->setStatus(QStringLiteral("之前"));
    }

    // Delete the previous dialog before calling this again: the pointer is simply overwritten. The
    // service is set before the dialog is shown, so every request goes to the loopback server.
    void open()
    {
        dialog = new AiGenerateDialog(&host, *c, config);
        dialog->setService(defaultHttpTransport(), QUrl(server.base()));
        dialog->show();
    }

    // Reports a missing object by name but does not stop the test; callers that use the result
    // directly rely on the object being there.
    template <class W> W* find(const char* name)
    {
        W* w = dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Compares the whole label, which keeps 取消 apart from 取消生成. The main button changes its label
    // with the state, so it is looked up by object name instead.
    QPushButton* button(const QString& text)
    {
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }
    // Call this only while the dialog is idle: during a generation the same main button cancels.
    void start(const QString& key, const QString& prompt)
    {
        find<QLineEdit>("aiKeyField")->setText(key);
        find<QPlainTextEdit>("aiPrompt")->setPlainText(prompt);
        find<QPushButton>("aiMainButton")->click();
    }
    QString progress() { return find<QLabel>("aiProgress")->text(); }
    QLabel* errorBox() { return find<QLabel>("aiError"); }
    // True only if nothing has touched the controller since reopen(): a loaded answer would change
    // the name, drop the path and set the dirty flag, and any message would replace the status.
    bool unchanged()
    {
        return c->project().name == Project::demo().name && c->canUndo() == false
            && c->sequencePath() == ts.path("start.seq.json") && !c->dirty()
            && c->status() == QStringLiteral("之前");
    }

    // Declared first and so destroyed last, because the controller and the configuration are both
    // built on its storage.
    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    AiConfig config { ts.storage, std::make_unique<MemorySecretStore>() };
    QWidget host;
    LoopbackServer server;
    // Becomes null when the dialog is deleted, so the tests and the destructor can delete it
    // without tracking who did so first.
    QPointer<AiGenerateDialog> dialog;
};

TEST_F(AiDialog, GeneratesANewOrAModifiedProject)
{
    // The configuration lives through both rounds, so the second starts with Pro and the highest
    // effort already saved, and the same key press must still end on Pro.
    for (const bool modify : { false, true }) {
        SCOPED_TRACE(modify ? "modify" : "new");
        const auto archBefore = c->project().arch;
        c->sequence().addAction(10); // an undo entry that the generated project drops
        server.route("/chat/completions", streamOf(goodAnswer, 30));
        open();
        if (modify)
            button(QStringLiteral("修改当前工程"))->click();
        EXPECT_EQ(find<QLabel>("aiModeNote")->text(),
            modify ? QStringLiteral("在现有工程上增删改，未涉及部分保持不变")
                   : QStringLiteral("重新生成整张时序图（替换当前工程）"));
        auto* model = find<QComboBox>("aiModel");
        QTest::keyClick(model, Qt::Key_Down); // Pro
        button(QStringLiteral("最高"))->click();
        start(QStringLiteral(" sk-secret "), QStringLiteral("三个工位的装配线"));

        // Nothing is awaited before these checks: the busy state has to be complete when click()
        // returns.
        EXPECT_TRUE(dialog->busy());
        EXPECT_EQ(find<QPushButton>("aiMainButton")->text(), QStringLiteral("取消生成"));
        EXPECT_FALSE(button(QStringLiteral("新建工程"))->isEnabled());
        EXPECT_FALSE(find<QPushButton>("aiExample")->isEnabled());
        EXPECT_TRUE(find<QLineEdit>("aiKeyField")->isEnabled());
        EXPECT_EQ(progress(), QStringLiteral("生成中… 已用时 0 秒"));
        EXPECT_EQ(find<QLabel>("aiCounter")->text(), QStringLiteral("等待模型响应…"));
        // The key was typed with a blank on either side and is stored without them; the
        // Authorization header below must carry the same trimmed value.
        EXPECT_EQ(config.apiKey(), QStringLiteral("sk-secret")) << "saved before the request";
        EXPECT_EQ(config.model(), QStringLiteral("deepseek-v4-pro"));
        EXPECT_EQ(config.effort(), QStringLiteral("max"));

        ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); })) << "closes on success";
        EXPECT_EQ(c->project().name, QStringLiteral("新线"));
        EXPECT_EQ(c->status(), QStringLiteral("AI 已生成时序图（1 个动作）"));
        EXPECT_TRUE(c->dirty());
        // The generated project is no longer tied to start.seq.json and counts as unsaved.
        EXPECT_FALSE(c->sequencePath());
        EXPECT_FALSE(c->canUndo());
        EXPECT_EQ(c->project().arch, archBefore) << "the other modules' documents stay in either mode";

        // The server keeps the requests of earlier rounds, so the last one belongs to this round.
        const auto& request = server.requests().last();
        EXPECT_EQ(request.headers.value("authorization"), "Bearer sk-secret");
        const Json body = parseJson(request.body);
        EXPECT_EQ(body["model"], "deepseek-v4-pro");
        EXPECT_EQ(body["reasoning_effort"], "max");
        // Comparing with the flag checks both directions: the message opens with the existing
        // project when modifying, and must not do so for a new one.
        EXPECT_EQ(jsonToQString(body["messages"][1]["content"]).startsWith(QStringLiteral("现有工程 JSON")),
            modify);
        // Success only hides the dialog, so it is deleted here before the next round overwrites
        // the pointer.
        delete dialog.data();
        reopen();
    }
}

// A key of blanks counts as no key. The mode and the effort are changed first, so that a save made
// too early would show up as an effort other than "high".
TEST_F(AiDialog, BlankKeyOnlyShowsTheHint)
{
    open();
    button(QStringLiteral("修改当前工程"))->click();
    button(QStringLiteral("低"))->click();
    start(QStringLiteral("  "), QStringLiteral("三个工位"));
    auto* hint = dialog->findChild<QLabel*>(QStringLiteral("aiConfigHint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(),
        QStringLiteral("未配置 DeepSeek API，AI 功能暂不可用。请到 软件设置 → AI 模型 填写 API Key。"));
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(config.effort(), QStringLiteral("high")) << "nothing saved";
    EXPECT_TRUE(server.requests().isEmpty());

    // The key shows as dots until the eye is pressed; the example replaces the description.
    auto* key = find<QLineEdit>("aiKeyField");
    auto* eye = find<QToolButton>("aiKeyEye");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    // The tooltip names what the next press will do, not the present state.
    EXPECT_EQ(eye->toolTip(), QStringLiteral("显示"));
    eye->click();
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("隐藏"));
    find<QPushButton>("aiExample")->click();
    EXPECT_TRUE(find<QPlainTextEdit>("aiPrompt")
                    ->toPlainText()
                    .startsWith(QStringLiteral("一条装配线，循环 2.4 秒。")));
}

TEST_F(AiDialog, FailuresStayInTheDialog)
{
    const QByteArray unauthorised = R"({"error":{"message":"bad key"}})";
    // The rows fail at three stages: before sending, at the HTTP status and at parsing. The first
    // one routes a good answer, so only the blank prompt can be the cause. The last answer is
    // valid JSON with a project name but no actions.
    const struct {
        QString prompt;
        LoopbackReply reply;
        QString error;
    } rows[] = {
        { QStringLiteral(" \n "), streamOf(goodAnswer), QStringLiteral("请输入自然语言描述") },
        { QStringLiteral("装配线"), LoopbackReply::full(401, unauthorised),
            QStringLiteral("API Key 无效或已过期（401）：bad key") },
        { QStringLiteral("装配线"), streamOf(QStringLiteral("{\"project\":{\"name\":\"空\"}}"), 40),
            QStringLiteral("模型输出无法解析为时序图：没有任何动作") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error.toStdString());
        server.route("/chat/completions", row.reply);
        open();
        start(QStringLiteral("sk-x"), row.prompt);
        // Collects every progress text seen while polling, because the retry texts are gone once
        // the dialog is idle again. The delay of 40 ms in the last row gives each attempt time to
        // be seen.
        QSet<QString> shown;
        ASSERT_TRUE(waitUntil([&] {
            shown.insert(progress());
            return !dialog->busy();
        }));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(errorBox()->isVisible());
        EXPECT_EQ(errorBox()->text(), row.error);
        EXPECT_TRUE(errorBox()->styleSheet().contains(qcolor(tok().danger).name(QColor::HexArgb)));
        EXPECT_EQ(find<QPushButton>("aiMainButton")->text(), QStringLiteral("生成"));
        // This holds for the blank prompt too, so the settings are saved before the prompt is
        // checked.
        EXPECT_EQ(config.apiKey(), QStringLiteral("sk-x")) << "the settings stay saved";
        EXPECT_TRUE(unchanged());
        if (row.error.startsWith(QStringLiteral("模型输出"))) {
            // The retries are named from the second attempt on.
            EXPECT_TRUE(shown.contains(QStringLiteral("格式有误，正在自动修复（第 2 次尝试）· 已用时 0 秒")));
            EXPECT_TRUE(shown.contains(QStringLiteral("格式有误，正在自动修复（第 3 次尝试）· 已用时 0 秒")));
        }
        delete dialog.data();
    }
}

TEST_F(AiDialog, CancelShowsANeutralNoteAndStaysOpen)
{
    // The server never answers, so only the cancel click can end the busy state.
    server.route("/chat/completions", LoopbackReply::silent());
    open();
    start(QStringLiteral("sk-x"), QStringLiteral("装配线"));
    // The elapsed time counts whole seconds while the answer is awaited.
    ASSERT_TRUE(waitUntil([&] { return progress() == QStringLiteral("生成中… 已用时 1 秒"); }));
    find<QPushButton>("aiMainButton")->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(errorBox()->text(), QStringLiteral("已取消"));
    // Cancelling shares the label with real failures; the absent danger colour is what tells the
    // two apart.
    EXPECT_FALSE(errorBox()->styleSheet().contains(qcolor(tok().danger).name(QColor::HexArgb)));
    EXPECT_TRUE(button(QStringLiteral("新建工程"))->isEnabled());
    EXPECT_FALSE(find<QWidget>("aiBusy")->isVisible());
    EXPECT_TRUE(unchanged());

    // A new try starts from zero.
    start(QStringLiteral("sk-x"), QStringLiteral("装配线"));
    // The route is still silent, so this second request stays open and the fixture's destructor
    // deletes a busy dialog.
    EXPECT_EQ(progress(), QStringLiteral("生成中… 已用时 0 秒"));
    EXPECT_FALSE(errorBox()->isVisible());
}

TEST_F(AiDialog, ClosingWhileGeneratingStopsTheRequestAndLoadsNothing)
{
    enum class Close { cancelButton, escape, outsideClick, destroyed };
    for (const Close how : { Close::cancelButton, Close::escape, Close::outsideClick, Close::destroyed }) {
        SCOPED_TRACE(static_cast<int>(how));
        server.route("/chat/completions", streamOf(goodAnswer, 300));
        open();
        // Requests add up over the rounds, so the wait below compares with the count before this
        // one.
        const qsizetype asked = server.requests().size();
        start(QStringLiteral("sk-x"), QStringLiteral("装配线"));
        // The request has arrived whole: a connection alone may still be an idle one the client keeps.
        ASSERT_TRUE(waitUntil([&] { return server.requests().size() > asked; }));
        switch (how) {
        case Close::cancelButton:
            button(QStringLiteral("取消"))->click();
            break;
        case Close::escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Close::outsideClick:
            dialog->close(); // what a click outside a popup does
            break;
        case Close::destroyed:
            delete dialog.data();
            break;
        }
        // Covers both outcomes: the pointer is null after the destroyed case, and the dialog is
        // merely hidden after the others.
        EXPECT_TRUE(!dialog || !dialog->isVisible());
        EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; })) << "the request is dropped";
        // The condition never holds, so this just runs the event loop for 900 ms, giving a late
        // answer the chance to load and be caught by the next check.
        waitUntil([] { return false; }, 900); // longer than the answer would have taken
        EXPECT_TRUE(unchanged());
        delete dialog.data();
    }
}

} // namespace
} // namespace kvq
