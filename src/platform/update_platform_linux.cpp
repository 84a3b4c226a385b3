/*
 * Unpacks an update package and hands the installation to a detached shell script. Unpacking is
 * asynchronous: unpack starts unzip through runUnpacker, falls back to python3 when unzip cannot
 * be started, and reports through the callback. startScript then gives the script both folders and
 * the ID of the process to wait for.
 */
#include "platform/update_platform_linux.h"

#include "update/install_script.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace kvq {

namespace {

// Runs one unpacking tool; `next` is tried when the tool cannot be started at all.
void runUnpacker(const QString& program, const QStringList& arguments, QObject* context,
    std::function<void(const std::optional<QString>&)> done, std::function<void()> next)
{
    auto* process = new QProcess(context);
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, next, done](QProcess::ProcessError e) {
            // After a failed start finished never comes, so this handler has to answer. A crash
            // raises both signals, and answering it here too would call done twice.
            if (e != QProcess::FailedToStart)
                return;
            process->deleteLater();
            // The unzip run brings the python3 attempt as next; the python3 run brings none, so
            // its failed start ends the chain with an error.
            if (next)
                next();
            else
                done(QStringLiteral("找不到解压工具（unzip 或 python3）"));
        });
    QObject::connect(
        process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            // The exit code means something only after a normal exit. A failing tool that printed
            // nothing yields an empty text, still distinct from nullopt.
            if (code == 0 && status == QProcess::NormalExit)
                done(std::nullopt);
            else
                done(QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
        });
    process->start(program, arguments);
}

} // namespace

QStringList LinuxUpdatePlatform::programNames() const
{
    return { QStringLiteral("Tessaly"), QStringLiteral("Brevanta") };
}

QString LinuxUpdatePlatform::scriptName() const
{
    return QStringLiteral("apply_update.sh");
}

QByteArray LinuxUpdatePlatform::installScript(const QString& newProgram) const
{
    return shellInstallScript(newProgram);
}

QString LinuxUpdatePlatform::installFolder() const
{
    return QCoreApplication::applicationDirPath();
}

QString LinuxUpdatePlatform::tempFolder() const
{
    return QDir::tempPath();
}

void LinuxUpdatePlatform::unpack(const QString& package, const QString& folder, QObject* context,
    std::function<void(const std::optional<QString>&)> done)
{
    // Both tools refuse entries that would land outside the folder.
    const QStringList python = { QStringLiteral("-c"),
        QStringLiteral("import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"), package,
        folder };
    // With -o unzip overwrites without asking, as nobody could answer. An unzip that starts and
    // then fails is final; python3 is not tried.
    runUnpacker(QStringLiteral("unzip"),
        { QStringLiteral("-o"), QStringLiteral("-q"), package, QStringLiteral("-d"), folder }, context, done,
        [=] { runUnpacker(QStringLiteral("python3"), python, context, done, {}); });
}

std::optional<QString> LinuxUpdatePlatform::startScript(
    const QString& script, const QString& source, const QString& install)
{
    // The script sees the source folder as $1, the installation folder as $2 and the process ID as
    // $3. Success means only that the shell was started.
    if (!QProcess::startDetached(
            QStringLiteral("/bin/sh"), { script, source, install, QString::number(waitFor()) }))
        return QStringLiteral("无法启动安装脚本");
    return std::nullopt;
}

qint64 LinuxUpdatePlatform::waitFor() const
{
    return QCoreApplication::applicationPid();
}

std::unique_ptr<UpdatePlatform> makeUpdatePlatform()
{
    return std::make_unique<LinuxUpdatePlatform>();
}

} // namespace kvq
