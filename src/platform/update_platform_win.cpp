/*
 * Unpacks the package with tar and starts the batch file that installs it. unpack returns without
 * waiting for tar, and the result arrives later through the callback from one of two signal
 * handlers. startScript launches cmd detached, so the batch file can go on after this program has
 * ended.
 */
#include "platform/update_platform.h"
#include "update/install_script.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace kvq {

namespace {

// Unpacks with the system's tar and installs through a batch file run by cmd.
class WindowsUpdatePlatform final : public UpdatePlatform {
public:
    QStringList programNames() const override
    {
        return { QStringLiteral("Tessaly.exe"), QStringLiteral("Brevanta.exe") };
    }
    QString scriptName() const override { return QStringLiteral("apply_update.bat"); }
    QByteArray installScript(const QString& newProgram) const override
    {
        return windowsInstallScript(newProgram);
    }
    QString installFolder() const override { return QCoreApplication::applicationDirPath(); }
    QString tempFolder() const override { return QDir::tempPath(); }

    void unpack(const QString& package, const QString& folder, QObject* context,
        std::function<void(const std::optional<QString>&)> done) override
    {
        auto* process = new QProcess(context);
        QObject::connect(
            process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
                // Later errors such as a crash are followed by finished, which answers for them;
                // answering here too would call done twice.
                if (e != QProcess::FailedToStart)
                    return;
                process->deleteLater();
                // tar never ran and has no error output, so the text comes from QProcess.
                done(process->errorString());
            });
        QObject::connect(
            process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus) {
                // Deletion waits for the event loop, because the process is still emitting this
                // signal and its error output is read below.
                process->deleteLater();
                if (code == 0)
                    done(std::nullopt);
                else
                    done(QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
            });
        // tar changes into the -C folder before extracting, so the folder must already exist.
        process->start(QStringLiteral("tar"),
            { QStringLiteral("-xf"), QDir::toNativeSeparators(package), QStringLiteral("-C"),
                QDir::toNativeSeparators(folder) });
    }

    std::optional<QString> startScript(
        const QString& script, const QString& source, const QString& install) override
    {
        // With /c cmd ends after the script; success here means only that cmd was started.
        if (!QProcess::startDetached(QStringLiteral("cmd"),
                { QStringLiteral("/c"), QDir::toNativeSeparators(script), source, install }))
            return QStringLiteral("无法启动安装脚本");
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<UpdatePlatform> makeUpdatePlatform()
{
    return std::make_unique<WindowsUpdatePlatform>();
}

} // namespace kvq
