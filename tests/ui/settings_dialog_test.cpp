/*
 * Drives a settings dialog through its widgets and checks what reaches the AI configuration, the
 * preferences and the controller's status. A Fixture saves the starting key, then opens the
 * dialog; tests click chips by their text or change the values behind the dialog, and read the
 * result from the other side. The update test adds a local HTTP server and a timer that answers
 * the message box.
 */
#include "ai/ai_config.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "state/app_controller.h"
#include "support/loopback_server.h"
#include "ui/dialogs/dialog_test_util.h"
#include "ui/settings_dialog.h"
#include "ui/ui_prefs.h"
#include "update/update_service.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Drops the callback it is given, so nothing the controller schedules through its ticker runs in
// the middle of a test.
class IdleTicker : public Ticker {
public:
    void start(int, std::function<void()>) override { }
    void stop() override { }
};

// The order of the members matters: each is built from those above it, and the dialog comes last
// so that it is destroyed before the objects it was given.
struct Fixture {
    QTemporaryDir dir;
    FixedUserFolders folders { dir.path() };
    Storage storage { folders };
    AppController controller { storage, std::make_unique<IdleTicker>(), std::make_unique<SystemClock>() };
    AiConfig ai { storage, std::make_unique<MemorySecretStore>() };
    UiPrefs prefs { storage };
    std::unique_ptr<SoftwareSettingsDialog> dialog;

    Fixture(const QString& storedKey = QString())
    {
        storage.init();
        ai.save(storedKey);
        open();
    }
    // Also serves to reopen: the new dialog is built before the old one is destroyed, and widget
    // pointers taken from the old one dangle afterwards.
    void open()
    {
        dialog = std::make_unique<SoftwareSettingsDialog>(
            nullptr, controller, ai, prefs, SettingsDocumentOps {});
        dialog->show();
    }
    // Gives null when no button has that text, which the autosave test relies on; selected()
    // dereferences the result, so it needs a button that exists.
    QPushButton* button(const QString& text) const { return buttonNamed(dialog.get(), text); }
    QString state() const { return dialog->findChild<QLabel*>("aiState")->text(); }
    bool selected(const QString& text) const { return button(text)->property("selected").toBool(); }
};

TEST(SoftwareSettingsDialog, KeyFieldIsMaskedUntilShown)
{
    // The spaces around the key are there to be trimmed: the field must show the key without them.
    Fixture f(QStringLiteral(" sk-stored "));
    EXPECT_EQ(f.dialog->keyField()->text(), "sk-stored");
    EXPECT_EQ(f.dialog->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.dialog->eyeButton()->toolTip(), "显示");
    QTest::mouseClick(f.dialog->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(f.dialog->keyField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(f.dialog->eyeButton()->toolTip(), "隐藏");
    EXPECT_EQ(f.state(), "已配置 · DeepSeek Flash V4.1 · High");
}

TEST(SoftwareSettingsDialog, ChipsAndSaveStoreTheKeyAsTyped)
{
    Fixture f;
    EXPECT_EQ(f.state(), "未配置 API");
    EXPECT_FALSE(f.button("清除 Key")->isEnabled());
    f.dialog->keyField()->setText("sk-new");
    // Choosing a model also saves the key still waiting in the field, with no click on the save
    // button.
    QTest::mouseClick(f.button("DeepSeek Pro"), Qt::LeftButton);
    EXPECT_EQ(f.ai.apiKey(), "sk-new");
    EXPECT_EQ(f.ai.model(), "deepseek-v4-pro");
    EXPECT_EQ(f.state(), "已配置 · DeepSeek Pro · High");
    EXPECT_TRUE(f.button("清除 Key")->isEnabled());

    // Saving an empty field removes the stored key, so the state and the clear button go back to
    // how they began.
    f.dialog->keyField()->clear();
    QTest::mouseClick(f.button("保存 AI 配置"), Qt::LeftButton);
    EXPECT_EQ(f.ai.apiKey(), "");
    EXPECT_EQ(f.state(), "未配置 API");
    EXPECT_FALSE(f.button("清除 Key")->isEnabled());
    EXPECT_EQ(f.controller.status(), "AI 配置已保存 · 未配置 API");
    EXPECT_FALSE(f.controller.status().contains("sk-")) << "the key never reaches the status text";
}

TEST(SoftwareSettingsDialog, TheAiNoteSaysWhereTheKeyIsKept)
{
    for (const bool keyring : { true, false }) {
        Fixture f;
        // The first pass keeps the in-memory store as a working keyring. The second swaps in an
        // unavailable one and reopens, so the note is read from a dialog built after the swap.
        if (!keyring) {
            f.ai.useSecretStore(std::make_unique<UnavailableSecretStore>());
            f.ai.save("sk-1");
            f.open();
        }
        const QString note = f.dialog->findChild<QLabel*>("aiNote")->text();
        EXPECT_FALSE(note.contains("本机应用目录")) << note.toStdString();
        EXPECT_EQ(note.contains("系统密钥库中"), keyring) << note.toStdString();
        EXPECT_EQ(note.contains("只保存在内存中"), !keyring) << note.toStdString();
        EXPECT_TRUE(note.contains("不写入工程文件")) << note.toStdString();
    }
}

TEST(SoftwareSettingsDialog, FontAndAutosaveChipsFollowTheValues)
{
    Fixture f;
    // The preferences change behind the open dialog, and its chips must follow. 1.004 is close
    // enough to 1.0 to select the 100% chip; 1.2 is not.
    f.prefs.setFontScale(1.004);
    EXPECT_TRUE(f.selected("标准 100%"));
    f.prefs.setFontScale(1.2);
    EXPECT_FALSE(f.selected("标准 100%"));
    QTest::mouseClick(f.button("大 108%"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f.prefs.fontScale(), 1.08);

    // 15 minutes is a valid interval without a chip of its own, so none may look selected.
    f.controller.setAutoSave(true, 15);
    for (const char* m : { "1 分钟", "5 分钟", "10 分钟", "30 分钟" })
        EXPECT_FALSE(f.selected(m)) << m;
    QTest::mouseClick(f.button("5 分钟"), Qt::LeftButton);
    EXPECT_EQ(f.controller.project().autoSaveMinutes, 5);
    EXPECT_TRUE(f.selected("5 分钟"));
    // No interval is passed here or when autosave comes back on, so the 5 minutes chosen earlier
    // must survive being switched off.
    f.controller.setAutoSave(false, std::nullopt);
    EXPECT_EQ(f.button("5 分钟"), nullptr) << "no interval while autosave is off";
    f.controller.setAutoSave(true, std::nullopt);
    EXPECT_TRUE(f.selected("5 分钟"));
}

TEST(SoftwareSettingsDialog, UpdateCheckReportsInAMessage)
{
    Fixture f;
    test::LoopbackServer server;
    // A 404 from the release path counts as having no newer version, not as an error.
    server.route(UpdateService::releasePath, test::LoopbackReply::full(404, "{}"));
    f.dialog->setUpdateSource(defaultHttpTransport(), QUrl(server.base()));
    // The answer comes in a message of its own, above the settings dialog; it runs its own event
    // loop, so it is read and closed from a timer that fires inside that loop.
    const auto messageBox = [&]() -> QWidget* {
        // The settings dialog can itself be the active modal widget, so it is skipped; what
        // remains is the message.
        for (QWidget* w : { QApplication::activePopupWidget(), QApplication::activeModalWidget() })
            if (w && w != f.dialog.get())
                return w;
        return nullptr;
    };
    QString message;
    int shown = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(messageBox());
        if (!box)
            return;
        // Counts the ticks that find a message open. Accepting it closes it, so a count of 2 would
        // mean that a second message came up.
        if (++shown == 1)
            for (QLabel* l : box->findChildren<QLabel*>())
                message += l->text() + "|";
        box->accept();
    });
    answer.start(20);
    QTest::mouseClick(f.button("检查更新"), Qt::LeftButton);
    EXPECT_EQ(f.controller.status(), "正在检查更新…");
    ASSERT_TRUE(test::waitUntil([&] { return !message.isEmpty() && messageBox() == nullptr; }));
    // The condition is never true, so this just runs the event loop for 300 ms, long enough for a
    // repeated message to be counted.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(shown, 1); // the answer is reported once, though its message runs an event loop
    EXPECT_TRUE(message.contains("当前已是最新版本（v2.1.9）。"));
    EXPECT_EQ(f.controller.status(), "已是最新版本（v2.1.9）");

    // Closed before the answer: nothing is shown and the status stays.
    server.route(UpdateService::releasePath, test::LoopbackReply::full(500, "{}"));
    QTest::mouseClick(f.button("检查更新"), Qt::LeftButton);
    f.dialog->close();
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(messageBox(), nullptr);
    EXPECT_EQ(f.controller.status(), "正在检查更新…");
}

} // namespace
} // namespace kvq
