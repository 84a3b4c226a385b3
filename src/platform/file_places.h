#pragma once

// The places the file browser offers beside the current folder: the user's home folder, the
// desktop and the roots of the file systems (the drive letters on Windows, "/" elsewhere).

#include <QStringList>
#include <optional>

namespace kvq {

class FilePlaces {
public:
    virtual ~FilePlaces() = default;
    virtual QString home() const = 0;
    // Looked up anew on every call; nothing when no desktop folder exists.
    virtual std::optional<QString> desktop() const = 0;
    // Probed anew on every call.
    virtual QStringList roots() const = 0;
};

const FilePlaces& systemFilePlaces();

} // namespace kvq
