#pragma once

#include <QString>

namespace kvq {

// Where the per-user files live.
class UserFolders {
public:
    virtual ~UserFolders() = default;
    // The root of the per-user data folders.
    virtual QString dataRoot() const = 0;
    // The system's temporary folder: the last resort when the data root cannot take the
    // application's folder, and where versions before this one kept it on Linux.
    virtual QString tempRoot() const;
};

// APPDATA, else LOCALAPPDATA, else the temporary folder; an empty variable counts as not set.
QString chooseDataRoot(const QString& appData, const QString& localAppData, const QString& tempFolder);

// On Windows the rules of chooseDataRoot over the process's environment; elsewhere the user's
// data folder ($XDG_DATA_HOME, by default ~/.local/share).
class SystemUserFolders : public UserFolders {
public:
    QString dataRoot() const override;
};

// Fixed folders, for tests.
class FixedUserFolders : public UserFolders {
public:
    explicit FixedUserFolders(QString root, QString temp = QString())
        : _root(std::move(root))
        , _temp(std::move(temp))
    {
    }
    QString dataRoot() const override { return _root; }
    QString tempRoot() const override { return _temp.isEmpty() ? UserFolders::tempRoot() : _temp; }

private:
    QString _root;
    QString _temp;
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
