#pragma once

#include "platform/update_platform.h"

namespace kvq {

// Unpacks with unzip (else python3's zipfile) and installs through a POSIX shell script.
class LinuxUpdatePlatform : public UpdatePlatform {
public:
    QStringList programNames() const override;
    QString scriptName() const override;
    QByteArray installScript(const QString& newProgram) const override;
    QString installFolder() const override;
    QString tempFolder() const override;
    void unpack(const QString& package, const QString& folder, QObject* context,
        std::function<void(const std::optional<QString>& error)> done) override;
    std::optional<QString> startScript(
        const QString& script, const QString& source, const QString& install) override;

protected:
    // The process the script waits for before it replaces any file: this one.
    virtual qint64 waitFor() const;
};

} // namespace kvq
