/*
 * Drives the update dialog with simulated clicks and keys against a local HTTP server and checks
 * its texts, its buttons and whether the machine is kept awake. The fixture builds an offer that
 * points at the server; a test registers the reply there before the click that starts the
 * download, then waits on the installer's state. The runs end during the download or at the
 * missing digest, so unpacking and the install script are not reached.
 */
#include "platform/update_platform.h"
#include "support/loopback_server.h"
#include "update/keep_awake.h"
#include "update/update_dialog.h"
#include "update/update_installer.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::LoopbackReply;
using test::LoopbackServer;
using test::waitUntil;

class NoPlatform : public UpdatePlatform {
public:
    QStringList programNames() const override { return { "Tessaly" }; }
    QString scriptName() const override { return "apply_update.sh"; }
    QByteArray installScript(const QString&) const override { return {}; }
    QString installFolder() const override { return {}; }
    QString tempFolder() const override { return QDir::tempPath(); }
    // Unpacking and starting the script both answer at once with a text no test expects, so a run
    // that got this far could not pass for the digest refusal.
    void unpack(const QString&, const QString&, QObject*,
        std::function<void(const std::optional<QString>&)> done) override
    {
        done(QStringLiteral("unexpected"));
    }
    std::optional<QString> startScript(const QString&, const QString&, const QString&) override
    {
        return "unexpected";
    }
    void endProcess(int) override { }
};

class Port : public KeepAwakePort {
public:
    bool on = false;
    void apply(bool value) override { on = value; }
};

struct Fixture {
    LoopbackServer server;
    NoPlatform platform;
    Port port;
    // Built from port, which must stay declared above it because members are initialised in that
    // order.
    KeepAwake keepAwake { port };

    std::unique_ptr<UpdateDialog> dialog(const QString& notes, const QByteArray& path = "/p.zip")
    {
        UpdateInfo info;
        info.version = "2.2.0";
        info.body = notes;
        info.name = "Tessaly-2.2.0.zip";
        info.size = 3 * 1048576 + 104858;
        info.browserDownloadUrl = server.url(path).toString();
        auto d = std::make_unique<UpdateDialog>(
            nullptr, info, [] {}, defaultHttpTransport(), platform, keepAwake);
        d->show();
        return d;
    }
};

LoopbackReply slowPackage(bool announceLength)
{
    LoopbackReply r;
    // The first 1000 bytes come early and the long delays hold the rest back, so the checks run
    // while the download is still going.
    r.pieces = { { LoopbackReply::head(200, announceLength ? 4000 : -1, "application/zip"), 0 },
        { QByteArray(1000, 'a'), 20 }, { QByteArray(1000, 'b'), 3000 }, { QByteArray(2000, 'c'), 3000 } };
    return r;
}

TEST(UpdateDialog, OffersTheReleaseWithItsNotes)
{
    Fixture f;
    const auto withNotes = f.dialog("  修复若干问题  ");
    EXPECT_EQ(withNotes->notesText(), "  修复若干问题  ");
    EXPECT_EQ(withNotes->updateButton()->text(), "立即更新");
    EXPECT_EQ(withNotes->closeButton()->text(), "关闭");
    EXPECT_EQ(withNotes->stageText(), "");
    for (const QString& blank : { QString(), QStringLiteral(" \n ") })
        EXPECT_EQ(f.dialog(blank)->notesText(), "（本次更新未提供说明）");
}

TEST(UpdateDialog, ShowsProgressAndCancelsOnClose)
{
    Fixture f;
    f.server.route("/p.zip", slowPackage(true));
    auto d = f.dialog("notes");
    QTest::mouseClick(d->updateButton(), Qt::LeftButton);
    EXPECT_TRUE(f.port.on) << "kept awake while it works";
    EXPECT_FALSE(d->updateButton()->isEnabled());
    EXPECT_EQ(d->closeButton()->text(), "取消下载");
    EXPECT_EQ(d->stageText(), "正在下载更新包…");
    ASSERT_TRUE(waitUntil([&] { return d->installer().received() > 0; }));
    // 1000 of the 4000 announced bytes make 25%, and 1000 / 1048576 rounds to 0.0 MB. The share
    // comes from the reply's length: against the offer's size of 3250586 it would round to 0%.
    EXPECT_EQ(d->progressText(), "25% · 0.0 MB · 限速 320KB/s");

    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible()) << "Escape does not close a running update";

    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(f.port.on);
    EXPECT_TRUE(d->installer().cancelled());
}

TEST(UpdateDialog, UnknownLengthShowsARunningBarWithoutPercentage)
{
    Fixture f;
    f.server.route("/p.zip", slowPackage(false));
    auto d = f.dialog("notes");
    QTest::mouseClick(d->updateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return d->installer().received() > 0; }));
    EXPECT_EQ(d->stageText(), "正在下载更新包…");
    // A chunk has arrived by now, so the text is empty because the reply announced no length, even
    // though the offer states a size.
    EXPECT_EQ(d->progressText(), "");
}

TEST(UpdateDialog, AFailureIsShownAndTheUpdateCanBeStartedAgain)
{
    Fixture f;
    f.server.route("/p.zip", LoopbackReply::full(200, "zip", true, "application/zip"));
    auto d = f.dialog("notes"); // the offer carries no digest
    QTest::mouseClick(d->updateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !d->installer().busy(); }));
    EXPECT_EQ(d->errorText(), "更新包未附带校验值，为安全起见已拒绝安装");
    // The failure ends the run completely: the same button can start the next one, and the other
    // button closes again instead of cancelling.
    EXPECT_TRUE(d->updateButton()->isEnabled());
    EXPECT_EQ(d->closeButton()->text(), "关闭");
    EXPECT_FALSE(f.port.on);
}

} // namespace
} // namespace kvq
