#pragma once

// The application's own file browser. It only chooses a path: it never opens, reads, creates or
// overwrites the chosen file, and callers report their own failures.

#include "ui/dialogs/app_dialog.h"

#include <QFileInfoList>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QHBoxLayout;

namespace kvq {

class FilePlaces;

struct PickFileOptions {
    QString initialPath; // as a rule the open document's path: start folder and initial name
    QString defaultName; // wins over the name taken from initialPath
};

// The name as confirmed: trimmed, and ending in the wanted suffix (a known document or image
// suffix it ends with is replaced). Empty for a blank name.
QString ensureSuffix(const QString& name, const QString& suffix);

// Whether a file (not a folder) is listed in a dialog for the suffix: any ".json" file in a dialog
// for a JSON suffix, else files ending in the suffix, in any letter case.
bool fileBrowserAccepts(const QString& path, const QString& suffix);

// A proposed file name made safe to offer: without path separators, "..", control characters and
// the characters file systems refuse (: * ? " < > |). Proposals are built from names read from
// files and AI answers; they must not lead out of the chosen folder or fail to save.
QString safeFileName(const QString& name);

// The name in the name field when the dialog opens; a proposed name is made safe (safeFileName).
QString initialFileName(const QString& suffix, const PickFileOptions& options);

// "last_dir.txt" in the application folder.
QString lastDirFile(const QString& appDir);

class FileBrowserDialog : public AppDialog {
public:
    FileBrowserDialog(QWidget* parent, bool save, const QString& suffix, const PickFileOptions& options,
        const QString& appDir, const FilePlaces& places);

    QString currentDir() const { return _dir; }
    QString errorText() const { return _error; }
    QStringList listedNames() const;
    // The chosen full path once the dialog was confirmed.
    std::optional<QString> result() const { return _result; }

    void navigate(const QString& dir);
    void goUp();
    void goDesktop();
    void setName(const QString& name);
    QString name() const;
    void confirm();

private:
    QString startFolder(const PickFileOptions& options) const;
    QString readLastDir() const;
    void writeLastDir() const;
    void refresh();
    void fillPlaces();

    bool _save;
    QString _suffix;
    QString _appDir;
    const FilePlaces& _places;
    QString _dir;
    QString _error;
    QFileInfoList _entries;
    std::optional<QString> _result;

    QLabel* _pathBox;
    QHBoxLayout* _placesRow;
    QListWidget* _listing;
    QLabel* _errorLabel;
    QLineEdit* _nameField;
};

// Shows the file browser over the view; the chosen full path, or nothing when cancelled.
std::optional<QString> pickFile(
    QWidget* context, bool save, const QString& suffix, const PickFileOptions& options = {});

} // namespace kvq
