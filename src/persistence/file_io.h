#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace kvq {

// A file that cannot be read or written; the message is shown to the user as it stands.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The whole file; throws FileError.
QByteArray readFileBytes(const QString& path);

// Writes the whole file through a temporary file renamed into place, so a failed write leaves the
// old file; creates the folder when `createFolder`. Removes the temporaries that interrupted
// writes of the same file left beside it (named by the file's name, ".kvq-save-" and eight hex
// digits, no other file). Throws FileError.
void writeFileAtomically(const QString& path, const QByteArray& bytes, bool createFolder = true);

// Removes the temporaries that interrupted writes left in the folder, of any file; a write still
// under way keeps its own.
void removeAbandonedTemporaries(const QString& folder);

// Copies an existing file to path + ".bak", replacing an earlier copy. Failures are ignored: the
// save that follows matters more than its backup.
void backupExisting(const QString& path);

// The last segment of a path split on "\" or "/"; a path ending in a separator gives "".
QString baseName(const QString& path);

} // namespace kvq
