/*
 * Carries one update from download to restart as a chain of callbacks: start() downloads,
 * afterDownload() checks and unpacks, afterUnpack() finds the program and launches the script, and
 * a timer calls endProgram(). Every failing step goes to fail() and returns, which makes a new
 * start() possible. State is written before changed() is emitted, so a listener reads the new
 * values. The files of a run lie in a temporary folder of its own.
 */
#include "update/update_installer.h"

#include "platform/update_platform.h"
#include "update/keep_awake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

namespace kvq {

namespace {

QString packagePath(const QString& runFolder)
{
    return QDir(runFolder).filePath(QStringLiteral("update.zip"));
}
// The package and the script lie beside this folder, not in it, so copying its contents over the
// installation does not take them along.
QString appFolder(const QString& runFolder)
{
    return QDir(runFolder).filePath(QStringLiteral("app"));
}

} // namespace

UpdateInstaller::UpdateInstaller(UpdateInfo info, HttpTransport& transport, UpdatePlatform& platform,
    KeepAwake& keepAwake, std::function<void()> beforeExit, QObject* parent)
    : QObject(parent)
    , _info(std::move(info))
    , _transport(transport)
    , _platform(platform)
    , _keepAwake(keepAwake)
    , _beforeExit(std::move(beforeExit))
{
}

void UpdateInstaller::setStage(const QString& stage)
{
    _stage = stage;
    Q_EMIT changed();
}

// Gives back the keep-awake request made by start(), so it must be called at most once per run and
// not before that request.
void UpdateInstaller::fail(const QString& message)
{
    _error = message;
    _busy = false;
    _keepAwake.disable();
    Q_EMIT changed();
}

void UpdateInstaller::start()
{
    // _busy is not cleared after success, and _done blocks a further run as well.
    if (_busy || _done)
        return;
    _busy = true;
    _error.reset();
    _cancelled = false;
    _progress = -1;
    _received = 0;
    _stage = QStringLiteral("正在下载更新包…");
    Q_EMIT changed();
    // Taken before the first step that can fail, because fail() releases it.
    _keepAwake.enable();

    QTemporaryDir run(QDir(_platform.tempFolder()).filePath(QStringLiteral("seq_update_XXXXXX")));
    if (!run.isValid()) {
        fail(QStringLiteral("无法创建临时文件夹：") + run.errorString());
        return;
    }
    // Otherwise the folder would be deleted when this function returns, while the download is
    // still writing to it. The script must also outlive the program.
    run.setAutoRemove(false);
    _runFolder = run.path();

    // The download may still ask for these after the installer is gone; a missing installer then
    // counts as cancelled. The last callback can use `this` because download() skips it once its
    // context is destroyed.
    QPointer<UpdateInstaller> self(this);
    UpdateService::download(
        _transport, QUrl(_info.browserDownloadUrl), packagePath(_runFolder), this,
        [self] { return !self || self->_cancelled; },
        [self](double fraction, qint64 received) {
            if (!self)
                return;
            self->_progress = fraction;
            self->_received = received;
            Q_EMIT self->changed();
        },
        [this](const std::optional<QString>& error) {
            if (error)
                fail(*error);
            else
                afterDownload();
        });
}

void UpdateInstaller::afterDownload()
{
    // Catches a cancel that came after the last chunk, where the download no longer asks.
    if (_cancelled) {
        fail(QStringLiteral("已取消"));
        return;
    }
    // The package runs as this program next: nothing unpacks without a matching published digest.
    if (_info.digest.isEmpty()) {
        fail(QStringLiteral("更新包未附带校验值，为安全起见已拒绝安装"));
        return;
    }
    // An unreadable file gives an empty digest, which cannot match because an empty published one
    // was refused above. Both sides are lower-case hex.
    if (UpdateService::fileDigest(packagePath(_runFolder)) != _info.digest) {
        fail(QStringLiteral("更新包校验失败（SHA-256 不一致），已拒绝安装"));
        return;
    }
    setStage(QStringLiteral("正在解压更新包…"));
    if (!QDir().mkpath(appFolder(_runFolder))) {
        fail(QStringLiteral("无法创建解压文件夹"));
        return;
    }
    _platform.unpack(
        packagePath(_runFolder), appFolder(_runFolder), this, [this](const std::optional<QString>& error) {
            if (error)
                fail(QStringLiteral("解压失败：") + *error);
            else
                afterUnpack();
        });
}

void UpdateInstaller::afterUnpack()
{
    const QStringList names = _platform.programNames();
    QString source;
    QString program;
    // The first match wins, by folder before name: if the first name exists just in dist and the
    // second in app, the second is taken. The folder of the match becomes the source of the copy.
    for (const QString& folder :
        { appFolder(_runFolder), QDir(appFolder(_runFolder)).filePath(QStringLiteral("dist")) }) {
        for (const QString& name : names) {
            if (program.isEmpty() && QFileInfo(QDir(folder).filePath(name)).isFile()) {
                source = folder;
                program = name;
            }
        }
    }
    if (program.isEmpty()) {
        fail(QStringLiteral("更新包内容不完整（未找到 %1）").arg(names.value(0)));
        return;
    }
    setStage(QStringLiteral("正在准备覆盖更新…"));
    const QString install = _platform.installFolder();
    const QString script = QDir(_runFolder).filePath(_platform.scriptName());
    // The script gets its final name at commit(), so a failed write leaves no partial script to
    // start.
    QSaveFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(_platform.installScript(program)) < 0
        || !file.commit()) {
        fail(QStringLiteral("无法写入安装脚本：") + file.errorString());
        return;
    }
    if (const auto error = _platform.startScript(
            script, QDir::toNativeSeparators(source), QDir::toNativeSeparators(install))) {
        fail(*error);
        return;
    }
    // Set before setStage() so that the signal it emits already shows the run as done.
    _done = true;
    setStage(QStringLiteral("更新就绪，软件即将重启完成覆盖…"));
    QTimer::singleShot(exitDelayMs, this, [this] { endProgram(); });
}

void UpdateInstaller::endProgram()
{
    // These steps come first because nothing after the end of the process would run.
    _keepAwake.forceOff();
    if (_beforeExit)
        _beforeExit();
    _platform.endProcess(0);
}

} // namespace kvq
