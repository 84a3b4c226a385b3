#pragma once

#include "text/json_io.h"

#include <memory>

namespace kvq {

// A module document whose records this build does not model yet: kept as the JSON object it was
// read from and written back unchanged, so that no file loses data.
template <class Tag>
class KeptJsonDoc {
public:
    explicit KeptJsonDoc(Json object = Json::object())
        : _json(std::move(object))
    {
    }

    static std::shared_ptr<const KeptJsonDoc> empty() { return std::make_shared<const KeptJsonDoc>(Tag::emptyJson()); }

    static std::shared_ptr<const KeptJsonDoc> fromJson(const Json& object)
    {
        jsonread::requireObject(object, Tag::key);
        return std::make_shared<const KeptJsonDoc>(object.empty() ? Tag::emptyJson() : object);
    }

    const Json& toJson() const { return _json; }
    QByteArray encode() const { return writeJson(_json, JsonStyle::Indented); }

    bool operator==(const KeptJsonDoc& other) const { return _json == other._json; }

private:
    Json _json;
};

} // namespace kvq
