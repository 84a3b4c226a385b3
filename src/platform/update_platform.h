#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kvq {

// What installing an update needs of the system: unpacking the package, the install script that
// replaces the program's files once it has ended, starting that script detached, ending the process.
class UpdatePlatform {
public:
    virtual ~UpdatePlatform() = default;

    // Program file names a package may hold, the preferred one first.
    virtual QStringList programNames() const = 0;
    virtual QString scriptName() const = 0;
    virtual QByteArray installScript(const QString& newProgram) const = 0;
    // The folder of the running program, which the update replaces.
    virtual QString installFolder() const = 0;
    virtual QString tempFolder() const = 0;

    // Unpacks the package into the folder; `done` gets nullopt or the tool's error output. Nothing
    // is delivered once `context` is gone.
    virtual void unpack(const QString& package, const QString& folder, QObject* context,
        std::function<void(const std::optional<QString>& error)> done)
        = 0;
    // Starts the script detached with the source and installation folders; the error text or nullopt.
    virtual std::optional<QString> startScript(
        const QString& script, const QString& source, const QString& install)
        = 0;
    // Ends the program at once with the given code, without the application's exit handler:
    // that would record the run as ended cleanly, and the caller has already written the
    // snapshot, unsaved changes and all, that the next start offers.
    virtual void endProcess(int code);
};

// The implementation for the system the program was built for.
std::unique_ptr<UpdatePlatform> makeUpdatePlatform();

} // namespace kvq
