#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <climits>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace kvq {

// Every document and settings file: keys stay in the order written.
using Json = nlohmann::ordered_json;

// A file that cannot be read or written; the message is shown to the user as it stands.
class JsonError : public std::runtime_error {
public:
    explicit JsonError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

enum class JsonStyle {
    Indented, // documents: two spaces a level, a line per key or element
    Compact, // settings files
};

// Writes numbers as formatShortest does (reals always with a fraction or exponent) and text as
// UTF-8 without escapes for non-ASCII. A number that is not finite is refused with JsonError.
QByteArray writeJson(const Json& value, JsonStyle style);

// Parses JSON text. Text that is not JSON, or that nests deeper than documents ever do, fails
// with JsonError.
Json parseJson(const QByteArray& utf8);

QString jsonToQString(const Json& text);
inline Json qstringToJson(const QString& text)
{
    return text.toStdString();
}

// An array of the items, each written by `write`.
template <class T, class Write> Json jsonArrayOf(const QList<T>& items, Write write)
{
    Json out = Json::array();
    for (const T& item : items)
        out.push_back(std::invoke(write, item));
    return out;
}

// Readers of one key of an object, by the rule all formats share: a key that is missing or holds
// null takes the default; a present key of another JSON kind fails the read with JsonError.
namespace jsonread {

const Json* field(const Json& object, std::string_view key);
QString text(const Json& object, std::string_view key, const QString& fallback);
double real(const Json& object, std::string_view key, double fallback);
// The integer part of any JSON number, saturated into [lo, hi].
int integer(const Json& object, std::string_view key, int fallback, int lo = INT_MIN, int hi = INT_MAX);
bool flag(const Json& object, std::string_view key, bool fallback);
// The object or array under the key, or nullptr when missing or null.
const Json* object(const Json& object, std::string_view key);
const Json* array(const Json& object, std::string_view key);

// Kind checks of values that are not keys (array elements, the top level).
[[noreturn]] void wrongKind(std::string_view what, const char* expected);
const Json& requireObject(const Json& value, std::string_view what);
QString requireText(const Json& value, std::string_view what);
double requireReal(const Json& value, std::string_view what);
// The integer part of any JSON number, saturated into [lo, hi].
int requireInteger(const Json& value, std::string_view what, int lo = INT_MIN, int hi = INT_MAX);

// The array under the key read element by element; each element must be an object. Empty when the
// key is missing or null.
template <class T, class Read> QList<T> objects(const Json& object, std::string_view key, Read read)
{
    QList<T> out;
    if (const Json* items = array(object, key))
        for (const Json& item : *items)
            out.append(read(requireObject(item, key)));
    return out;
}

} // namespace jsonread

} // namespace kvq
