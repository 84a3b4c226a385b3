#pragma once

#include "text/json_io.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace kvq {

class Storage;

// One recently opened or saved document.
struct RecentDoc {
    QString path; // the identity of an entry
    QString moduleId;
    QString name; // the file name
    qint64 atMs = 0; // milliseconds since the epoch

    QDateTime at() const { return QDateTime::fromMSecsSinceEpoch(atMs); }

    Json toJson() const;
    // None for an element that is not an object or lacks "path" or "moduleId"; throws JsonError
    // for a key of the wrong kind.
    static std::optional<RecentDoc> fromJson(const Json& value);
};

// "recent.json" in the application folder: newest first, one entry per path, at most 15 after
// every remember. Read anew by every call; no call reports a failure.
class RecentStore {
public:
    static constexpr int limit = 15;

    explicit RecentStore(Storage& storage)
        : _storage(storage)
    {
    }

    QList<RecentDoc> load() const;
    void remember(
        const QString& moduleId, const QString& path, qint64 nowMs = QDateTime::currentMSecsSinceEpoch());
    void remove(const QString& path);
    void clear();
    QString file() const;

private:
    void _save(const QList<RecentDoc>& docs);

    Storage& _storage;
};

} // namespace kvq
