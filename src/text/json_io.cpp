#include "text/json_io.h"

#include "text/number_format.h"

#include <cmath>

namespace kvq {

namespace {

constexpr int kMaxDepth = 256;

void writeString(std::string& out, const std::string& s)
{
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void writeValue(std::string& out, const Json& v, bool indented, int level)
{
    const auto newline = [&](int lvl) {
        if (indented) {
            out += '\n';
            out.append(static_cast<size_t>(lvl) * 2, ' ');
        }
    };
    switch (v.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            throw JsonError(QStringLiteral("文档中含有无效数值（非有限数），无法写入"));
        out += formatShortest(d).toStdString();
        break;
    }
    case Json::value_t::string: writeString(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
        if (v.empty()) {
            out += "[]";
            break;
        }
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first)
                out += ',';
            first = false;
            newline(level + 1);
            writeValue(out, e, indented, level + 1);
        }
        newline(level);
        out += ']';
        break;
    }
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            break;
        }
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            newline(level + 1);
            writeString(out, it.key());
            out += indented ? ": " : ":";
            writeValue(out, it.value(), indented, level + 1);
        }
        newline(level);
        out += '}';
        break;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: throw JsonError(QStringLiteral("文档中含有无法写入的值"));
    }
}

} // namespace

JsonError::JsonError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QByteArray writeJson(const Json& value, JsonStyle style)
{
    std::string out;
    writeValue(out, value, style == JsonStyle::Indented, 0);
    return QByteArray::fromStdString(out);
}

Json parseJson(const QByteArray& utf8)
{
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth)
            throw JsonError(QStringLiteral("JSON 嵌套层数过深"));
        return true;
    };
    try {
        return Json::parse(utf8.constBegin(), utf8.constEnd(), limitDepth);
    } catch (const Json::parse_error& e) {
        throw JsonError(QStringLiteral("JSON 格式错误（第 %1 个字节附近）").arg(e.byte));
    } catch (const Json::exception&) {
        throw JsonError(QStringLiteral("JSON 格式错误"));
    }
}

QString jsonToQString(const Json& text)
{
    return QString::fromStdString(text.get_ref<const std::string&>());
}

namespace jsonread {

void wrongKind(std::string_view what, const char* expected)
{
    throw JsonError(QStringLiteral("“%1”的类型不正确：应为%2")
                        .arg(QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())),
                             QString::fromUtf8(expected)));
}

const Json* field(const Json& object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString text(const Json& object, std::string_view key, const QString& fallback)
{
    const Json* v = field(object, key);
    if (!v)
        return fallback;
    return requireText(*v, key);
}

double real(const Json& object, std::string_view key, double fallback)
{
    const Json* v = field(object, key);
    if (!v)
        return fallback;
    return requireReal(*v, key);
}

int integer(const Json& object, std::string_view key, int fallback, int lo, int hi)
{
    const Json* v = field(object, key);
    if (!v)
        return fallback;
    if (v->is_number_integer())
        return static_cast<int>(std::clamp<std::int64_t>(v->get<std::int64_t>(), lo, hi));
    if (v->is_number_unsigned())
        return hi;
    return clampedIntPart(requireReal(*v, key), lo, hi);
}

bool flag(const Json& object, std::string_view key, bool fallback)
{
    const Json* v = field(object, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        wrongKind(key, "布尔值");
    return v->get<bool>();
}

const Json* object(const Json& object, std::string_view key)
{
    const Json* v = field(object, key);
    if (v && !v->is_object())
        wrongKind(key, "对象");
    return v;
}

const Json* array(const Json& object, std::string_view key)
{
    const Json* v = field(object, key);
    if (v && !v->is_array())
        wrongKind(key, "数组");
    return v;
}

const Json& requireObject(const Json& value, std::string_view what)
{
    if (!value.is_object())
        wrongKind(what, "对象");
    return value;
}

QString requireText(const Json& value, std::string_view what)
{
    if (!value.is_string())
        wrongKind(what, "文本");
    return jsonToQString(value);
}

double requireReal(const Json& value, std::string_view what)
{
    if (!value.is_number())
        wrongKind(what, "数字");
    return value.get<double>();
}

} // namespace jsonread

} // namespace kvq
