#pragma once

#include <QString>

namespace kvq {

// Where the per-user files live.
class UserFolders {
public:
    virtual ~UserFolders() = default;
    // The root of the per-user data folders.
    virtual QString dataRoot() const = 0;
};

// APPDATA, else LOCALAPPDATA, else the temporary folder; an empty variable counts as not set.
QString chooseDataRoot(const QString& appData, const QString& localAppData, const QString& tempFolder);

// Reads the environment of the running process.
class SystemUserFolders : public UserFolders {
public:
    QString dataRoot() const override;
};

// A fixed folder, for tests.
class FixedUserFolders : public UserFolders {
public:
    explicit FixedUserFolders(QString root)
        : _root(std::move(root))
    {
    }
    QString dataRoot() const override { return _root; }

private:
    QString _root;
};

// The folder of the running program, where an optional module manifest sits.
class ExecutableFolder {
public:
    virtual ~ExecutableFolder() = default;
    virtual QString path() const = 0;
};

class SystemExecutableFolder : public ExecutableFolder {
public:
    QString path() const override;
};

class FixedExecutableFolder : public ExecutableFolder {
public:
    explicit FixedExecutableFolder(QString path)
        : _path(std::move(path))
    {
    }
    QString path() const override { return _path; }

private:
    QString _path;
};

// `folder` and `name` joined with the platform's separator.
QString joinPath(const QString& folder, const QString& name);

} // namespace kvq
