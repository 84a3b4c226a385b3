/*
 * Checks an update run from end to end: a package zipped on the spot is served over loopback,
 * downloaded, verified, unpacked and laid over an installation in a temporary folder by the real
 * shell script. A test makes the package, turns it into an offer, which also registers the reply,
 * and hands that to run(), which waits until the installer stops or asks for the program to end.
 * The script carries on after that moment, so its effects are polled for on disk. The keep-awake
 * counter and the text of the Windows script are tested separately, without an installer.
 */
#include "platform/update_platform_linux.h"
#include "support/loopback_server.h"
#include "update/install_script.h"
#include "update/keep_awake.h"
#include "update/update_installer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::LoopbackReply;
using test::LoopbackServer;
using test::waitUntil;

class CountingKeepAwakePort : public KeepAwakePort {
public:
    QList<bool> applied;
    void apply(bool on) override { applied.append(on); }
    bool on() const { return !applied.isEmpty() && applied.last(); }
};

TEST(KeepAwake, CountsRequestsAndReleasesAtZero)
{
    CountingKeepAwakePort port;
    KeepAwake keepAwake(port);
    keepAwake.enable();
    keepAwake.enable();
    keepAwake.disable();
    EXPECT_TRUE(port.on()) << "one request is still outstanding";
    // Only the step from 0 to 1 has reached the port: the second enable() raised the count to 2
    // and the first disable() lowered it to 1, both silently.
    EXPECT_EQ(port.applied, QList<bool>({ true }));
    keepAwake.disable();
    EXPECT_FALSE(port.on());
    keepAwake.disable();
    EXPECT_EQ(port.applied, QList<bool>({ true, false, false })) << "a release at zero applies off again";
    keepAwake.enable();
    keepAwake.enable();
    keepAwake.forceOff();
    EXPECT_FALSE(port.on());
    EXPECT_EQ(keepAwake.count(), 0);
}

TEST(InstallScript, WindowsScriptQuotesBothFoldersAndNamesTheProgram)
{
    const QString tessaly = QString::fromUtf8(windowsInstallScript(QStringLiteral("Tessaly.exe")));
    EXPECT_TRUE(tessaly.startsWith("@echo off\r\n"));
    EXPECT_FALSE(tessaly.contains(QRegularExpression("[^\r]\n"))) << "every line ends in CR LF";
    EXPECT_TRUE(tessaly.contains("tasklist /FI \"IMAGENAME eq Tessaly.exe\" | find /I \"Tessaly.exe\""));
    EXPECT_TRUE(tessaly.contains("tasklist /FI \"IMAGENAME eq Brevanta.exe\" | find /I \"Brevanta.exe\""));
    EXPECT_TRUE(tessaly.contains("ping 127.0.0.1 -n 1 -w 600"));
    EXPECT_TRUE(tessaly.contains("xcopy \"%SRC%\" \"%DST%\" /e /i /y /q"));
    EXPECT_TRUE(tessaly.contains("del /f /q \"%DST%\\Brevanta.exe\""));
    EXPECT_TRUE(tessaly.contains("del /f /q \"%DST%\\Brevanta.exe.manifest\""));
    // The empty quotes are the window title; without them start would take the quoted program path
    // for the title and not run the program.
    EXPECT_TRUE(tessaly.contains("start \"\" \"%DST%\\Tessaly.exe\""));
    EXPECT_TRUE(tessaly.endsWith("del \"%~f0\"\r\n"));
    // Every use of the two folders stands inside quotes.
    for (const QString& line : tessaly.split("\r\n")) {
        for (const QString& folder : { QStringLiteral("%SRC%"), QStringLiteral("%DST%") }) {
            qsizetype at = line.indexOf(folder);
            while (at >= 0) {
                // An odd number of quotes to the left means the folder stands inside a pair: in
                // xcopy "%SRC%" "%DST%" one quote precedes the first folder and three precede the
                // second. Outside quotes, a path with a space would fall into two arguments.
                EXPECT_EQ(line.left(at).count('"') % 2, 1) << line.toStdString();
                at = line.indexOf(folder, at + 1);
            }
        }
    }

    const QString brevanta = QString::fromUtf8(windowsInstallScript(QStringLiteral("Brevanta.exe")));
    // Here the old name is that of the program just installed, so deleting it would remove what
    // the script is about to start.
    EXPECT_FALSE(brevanta.contains("del /f /q"));
    EXPECT_TRUE(brevanta.contains("start \"\" \"%DST%\\Brevanta.exe\""));
}

// An installation in a temporary folder: the script runs for real, waits for a process that has
// already ended, and the "ended" program is recorded instead of ending the test.
class TestPlatform : public LinuxUpdatePlatform {
public:
    QString install;
    QString temp;
    qint64 deadPid = 0;
    int endedWith = -1;
    bool snapshotBeforeEnd = false;
    bool* snapshotWritten = nullptr;

    QString installFolder() const override { return install; }
    QString tempFolder() const override { return temp; }
    void endProcess(int code) override
    {
        endedWith = code;
        // The flag is sampled at this moment because reading it after the run could not show which
        // of the two came first.
        snapshotBeforeEnd = snapshotWritten && *snapshotWritten;
    }

protected:
    qint64 waitFor() const override { return deadPid; }
};

void writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Zips the files (relative path → content) with the zip tool.
QByteArray makePackage(const QString& work, const QList<QPair<QString, QByteArray>>& files)
{
    const QString content = QDir(work).filePath("content");
    // Each file gets the execute bit, which the zip tool stores, because the packaged program has
    // to be startable once it is installed.
    for (const auto& [path, bytes] : files)
        writeFile(QDir(content).filePath(path), bytes, true);
    QProcess zip;
    // Zipping from inside the folder keeps the entries relative: Tessaly sits at the top of the
    // archive, not under content/.
    zip.setWorkingDirectory(content);
    zip.start("zip", { "-q", "-r", QDir(work).filePath("p.zip"), "." });
    zip.waitForFinished();
    return readFile(QDir(work).filePath("p.zip"));
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct Fixture {
    QTemporaryDir root;
    LoopbackServer server;
    CountingKeepAwakePort port;
    KeepAwake keepAwake { port };
    TestPlatform platform;
    bool snapshotWritten = false;

    Fixture()
    {
        // The spaces, the dollar sign and the single quotes show whether the script passes the
        // path on unchanged; an unquoted use would be split and have $HOME expanded.
        platform.install = root.filePath("install dir $HOME 'x'");
        platform.temp = root.filePath("tmp");
        QDir().mkpath(platform.temp);
        // platform points into this very object, so a fixture must stay where it was built.
        platform.snapshotWritten = &snapshotWritten;
        QProcess done;
        done.start("true");
        done.waitForFinished();
        platform.deadPid = done.processId() ? done.processId() : 999999;
        writeFile(QDir(platform.install).filePath("Tessaly"), "old");
        writeFile(QDir(platform.install).filePath("Brevanta"), "older");
        writeFile(QDir(platform.install).filePath("keep.txt"), "mine");
    }

    UpdateInfo offer(const QByteArray& package, const QString& digest)
    {
        server.route("/pkg.zip", LoopbackReply::full(200, package, true, "application/zip"));
        UpdateInfo info;
        info.version = "2.2.0";
        info.name = "pkg.zip";
        info.browserDownloadUrl = server.url("/pkg.zip").toString();
        info.size = package.size();
        info.digest = digest;
        return info;
    }

    std::unique_ptr<UpdateInstaller> run(const UpdateInfo& info)
    {
        auto installer = std::make_unique<UpdateInstaller>(
            info, defaultHttpTransport(), platform, keepAwake, [this] { snapshotWritten = true; });
        installer->start();
        // On success endProcess() merely records its code and the test goes on, so the wait has to
        // end on that code too. If the time runs out, the installer is returned all the same and
        // the caller's checks decide.
        waitUntil([&] { return !installer->busy() || platform.endedWith >= 0; }, 20000);
        return installer;
    }

    QStringList installFiles() const { return QDir(platform.install).entryList(QDir::Files); }
};

// A program that records its own start beside itself.
const QByteArray newProgram = "#!/bin/sh\necho started > \"$(dirname \"$0\")/restarted\"\n";

TEST(UpdateInstaller, InstallsInPlaceAndRestarts)
{
    Fixture f;
    const QByteArray package = makePackage(f.root.filePath("pkg"),
        { { "Tessaly", newProgram }, { "Brevanta", "x" }, { "data/lib.txt", "new lib" } });
    auto installer = f.run(f.offer(package, sha256(package)));

    ASSERT_FALSE(installer->error()) << installer->error()->toStdString();
    EXPECT_TRUE(installer->done());
    EXPECT_EQ(installer->stage(), "更新就绪，软件即将重启完成覆盖…");
    EXPECT_EQ(f.platform.endedWith, 0);
    EXPECT_TRUE(f.platform.snapshotBeforeEnd) << "the crash snapshot is written before the program ends";
    EXPECT_FALSE(f.port.on());
    EXPECT_EQ(f.port.applied.first(), true) << "kept awake while it worked";
    EXPECT_TRUE(QDir(installer->runFolder()).dirName().startsWith("seq_update_"));
    EXPECT_EQ(installer->progress(), 1.0);

    const QString install = f.platform.install;
    // The marker is written by the new program itself, so once it exists the script has copied
    // that program and started it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(QDir(install).filePath("restarted")); }, 10000));
    EXPECT_EQ(readFile(QDir(install).filePath("Tessaly")), newProgram);
    EXPECT_EQ(readFile(QDir(install).filePath("data/lib.txt")), "new lib");
    EXPECT_EQ(readFile(QDir(install).filePath("keep.txt")), "mine");
    // Gone although the package ships a Brevanta of its own, and gone before the restart, since
    // this check does not wait.
    EXPECT_FALSE(QFile::exists(QDir(install).filePath("Brevanta"))) << "the old program name is removed";
    EXPECT_TRUE(waitUntil([&] {
        return !QFile::exists(QDir(installer->runFolder()).filePath("apply_update.sh"));
    })) << "the script deletes itself";
}

TEST(UpdateInstaller, FindsTheProgramUnderDistAndKeepsTheOldNameWhenItIsTheNewOne)
{
    Fixture f;
    // The program lies one folder down; what is inside dist has to land directly in the
    // installation folder.
    const QByteArray package = makePackage(f.root.filePath("pkg"), { { "dist/Brevanta", newProgram } });
    auto installer = f.run(f.offer(package, sha256(package)));
    ASSERT_FALSE(installer->error()) << installer->error()->toStdString();
    const QString install = f.platform.install;
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(QDir(install).filePath("restarted")); }, 10000));
    EXPECT_EQ(readFile(QDir(install).filePath("Brevanta")), newProgram);
    // The removal works one way: installing Brevanta leaves Tessaly in place.
    EXPECT_EQ(readFile(QDir(install).filePath("Tessaly")), "old");
}

TEST(UpdateInstaller, RefusesAndLeavesTheInstallationAlone)
{
    // The first two rows stop at the digest. The third gets past it with a right one and fails on
    // what the package contains.
    const struct {
        const char* name;
        bool digestKnown;
        bool digestRight;
        QList<QPair<QString, QByteArray>> files;
        const char* message;
    } rows[] = {
        { "no digest", false, false, { { "Tessaly", newProgram } },
            "更新包未附带校验值，为安全起见已拒绝安装" },
        { "wrong digest", true, false, { { "Tessaly", newProgram } },
            "更新包校验失败（SHA-256 不一致），已拒绝安装" },
        { "no program", true, true, { { "readme.txt", "x" } }, "更新包内容不完整（未找到 Tessaly）" },
    };
    for (const auto& row : rows) {
        // A new fixture for each row keeps one row's files, server and keep-awake count from
        // reaching the next.
        Fixture f;
        const QStringList before = f.installFiles();
        const QByteArray package = makePackage(f.root.filePath("pkg"), row.files);
        // The wrong digest is that of another text, so it is well formed and can fail only by
        // comparison with the package.
        const QString digest = !row.digestKnown ? QString()
            : row.digestRight                   ? sha256(package)
                                                : sha256("other");
        auto installer = f.run(f.offer(package, digest));
        EXPECT_EQ(installer->error().value_or(""), QString::fromUtf8(row.message)) << row.name;
        EXPECT_FALSE(installer->busy());
        EXPECT_FALSE(installer->done());
        EXPECT_EQ(f.platform.endedWith, -1) << row.name;
        EXPECT_FALSE(f.port.on()) << row.name;
        // This compares names only, which is why the content of Tessaly is read as well.
        EXPECT_EQ(f.installFiles(), before) << row.name;
        EXPECT_EQ(readFile(QDir(f.platform.install).filePath("Tessaly")), "old") << row.name;
    }
}

TEST(UpdateInstaller, DownloadFailureAndCancellation)
{
    Fixture f;
    UpdateInfo missing = f.offer("x", sha256("x"));
    missing.browserDownloadUrl = f.server.url("/gone.zip").toString();
    auto failed = f.run(missing);
    EXPECT_EQ(failed->error().value_or(""), "下载失败：服务器返回 404");
    EXPECT_FALSE(f.port.on());

    // A retry after a failure starts a new run in a new folder.
    const QString firstRun = failed->runFolder();
    LoopbackReply slow;
    slow.pieces = { { LoopbackReply::head(200, 3000, "application/zip"), 0 }, { QByteArray(1000, 'a'), 50 },
        { QByteArray(1000, 'b'), 300 }, { QByteArray(1000, 'c'), 300 } };
    f.server.route("/gone.zip", slow);
    // The same installer and the same address, which now has a reply: the failed run must leave
    // nothing behind that blocks the next.
    failed->start();
    ASSERT_TRUE(waitUntil([&] { return failed->received() > 0; }));
    EXPECT_NE(failed->runFolder(), firstRun);
    EXPECT_TRUE(f.port.on());
    failed->cancel();
    // The cancellation may take effect later than the call, so the end of the run is awaited
    // before the error is read.
    ASSERT_TRUE(waitUntil([&] { return !failed->busy(); }));
    EXPECT_EQ(failed->error().value_or(""), "已取消");
    EXPECT_FALSE(f.port.on());
    EXPECT_EQ(readFile(QDir(f.platform.install).filePath("Tessaly")), "old");
}

} // namespace
} // namespace kvq
