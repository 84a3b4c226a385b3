/*
 * Keeps the recent-documents list as a JSON array on disk, with no copy in memory. A change loads
 * the list, edits it and rewrites the whole file, so two processes changing it at once can lose
 * one of the edits. Failures stay inside load and _save: reading falls back to an empty list,
 * writing is dropped.
 */
#include "persistence/recent_store.h"

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "text/number_format.h"

#include <QFileInfo>
#include <algorithm>

namespace kvq {

Json RecentDoc::toJson() const
{
    Json j = Json::object();
    j["path"] = qstringToJson(path);
    j["moduleId"] = qstringToJson(moduleId);
    j["name"] = qstringToJson(name);
    j["at"] = atMs;
    return j;
}

std::optional<RecentDoc> RecentDoc::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    RecentDoc d;
    d.path = jsonread::text(value, "path", QString());
    d.moduleId = jsonread::text(value, "moduleId", QString());
    if (d.path.isEmpty() || d.moduleId.isEmpty())
        return std::nullopt;
    // Without a stored name, the last path segment serves: "/a/b.json" gives "b.json".
    d.name = jsonread::text(value, "name", baseName(d.path));
    // A missing "at" leaves 0, which sorts behind every positive time.
    if (const Json* at = jsonread::field(value, "at")) {
        if (at->is_number_integer())
            d.atMs = at->get<qint64>();
        else
            d.atMs = clampedInt64Part(jsonread::requireReal(*at, "at"));
    }
    return d;
}

QString RecentStore::file() const
{
    return joinPath(_storage.appDir(), QStringLiteral("recent.json"));
}

QList<RecentDoc> RecentStore::load() const
{
    // file() belongs inside the try, since appDir() throws until the storage is initialized. An
    // exception from a single element also empties the whole result.
    try {
        const QString path = file();
        if (!QFileInfo::exists(path))
            return {};
        const Json root = parseJson(readFileBytes(path));
        if (!root.is_array())
            return {};
        QList<RecentDoc> docs;
        for (const Json& element : root)
            if (std::optional<RecentDoc> d = RecentDoc::fromJson(element))
                docs.append(std::move(*d));
        // Stable, so entries with equal times keep their file order.
        std::stable_sort(
            docs.begin(), docs.end(), [](const RecentDoc& a, const RecentDoc& b) { return a.atMs > b.atMs; });
        return docs;
    } catch (const std::exception&) {
        return {};
    }
}

void RecentStore::remember(const QString& moduleId, const QString& path, qint64 nowMs)
{
    if (path.isEmpty() || moduleId.isEmpty())
        return;
    QList<RecentDoc> docs = load();
    // Paths match by exact text; two spellings of one file stay two entries.
    docs.removeIf([&](const RecentDoc& d) { return d.path == path; });
    docs.prepend({ path, moduleId, baseName(path), nowMs });
    // load() does not cap the list, so several may go: 20 stored plus a new path makes 21, and six
    // are dropped.
    while (docs.size() > limit)
        docs.removeLast();
    _save(docs);
}

void RecentStore::remove(const QString& path)
{
    QList<RecentDoc> docs = load();
    docs.removeIf([&](const RecentDoc& d) { return d.path == path; });
    _save(docs);
}

void RecentStore::clear()
{
    // Leaves a file holding an empty array rather than deleting it.
    _save({});
}

void RecentStore::_save(const QList<RecentDoc>& docs)
{
    try {
        Json list = Json::array();
        for (const RecentDoc& d : docs)
            list.push_back(d.toJson());
        writeFileAtomically(file(), writeJson(list, JsonStyle::Compact));
    } catch (const std::exception&) {
        // The list is a convenience; a failed write leaves the old file.
    }
}

} // namespace kvq
