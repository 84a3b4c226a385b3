#pragma once

#include "update/update_service.h"

#include <QObject>
#include <functional>
#include <optional>

namespace kvq {

class HttpTransport;
class KeepAwake;
class UpdatePlatform;

// One offered release and the runs that install it: download, verify the digest, unpack, write and
// start the install script, end the program. It holds the state the update dialog shows.
class UpdateInstaller : public QObject {
    Q_OBJECT
public:
    // `beforeExit` runs just before the program ends (the controller writes its crash snapshot).
    UpdateInstaller(UpdateInfo info, HttpTransport& transport, UpdatePlatform& platform, KeepAwake& keepAwake,
        std::function<void()> beforeExit, QObject* parent = nullptr);

    static constexpr int exitDelayMs = 900;

    const UpdateInfo& info() const { return _info; }
    bool busy() const { return _busy; }
    bool done() const { return _done; }
    bool cancelled() const { return _cancelled; }
    double progress() const { return _progress; }
    qint64 received() const { return _received; }
    const QString& stage() const { return _stage; }
    const std::optional<QString>& error() const { return _error; }
    const QString& runFolder() const { return _runFolder; }

    // Starts a run in a new folder; ignored while one is running.
    void start();
    // The download stops at its next chunk; the run ends with "已取消".
    void cancel() { _cancelled = true; }
    // The last step, once the install script runs: keep-awake off, `beforeExit`, then the
    // program ends through the platform, without the application's exit handler.
    void endProgram();

Q_SIGNALS:
    void changed();

private:
    void fail(const QString& message);
    void afterDownload();
    void afterUnpack();
    void setStage(const QString& stage);

    UpdateInfo _info;
    HttpTransport& _transport;
    UpdatePlatform& _platform;
    KeepAwake& _keepAwake;
    std::function<void()> _beforeExit;
    bool _busy = false;
    bool _cancelled = false;
    bool _done = false;
    double _progress = -1;
    qint64 _received = 0;
    QString _stage;
    std::optional<QString> _error;
    QString _runFolder;
};

} // namespace kvq
