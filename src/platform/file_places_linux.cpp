#include "platform/file_places.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kvq {

namespace {

class LinuxFilePlaces final : public FilePlaces {
public:
    QString home() const override { return QDir::homePath(); }

    std::optional<QString> desktop() const override
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        // Without a desktop folder the location falls back to the home folder itself.
        if (path.isEmpty() || QDir(path) == QDir::home() || !QFileInfo(path).isDir())
            return std::nullopt;
        return path;
    }

    QStringList roots() const override { return { QDir::rootPath() }; }
};

} // namespace

const FilePlaces& systemFilePlaces()
{
    static const LinuxFilePlaces places;
    return places;
}

} // namespace kvq
