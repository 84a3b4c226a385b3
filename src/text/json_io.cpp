/*
 * Turns JSON values into bytes and back, and reads typed values out of parsed objects. Writing
 * recurses over the value tree into one string, while parsing streams the library's events into a
 * builder that fills the tree in place. The keyed readers look a key up through field and check
 * the kind of what they find, mostly by passing it to a require function. A value of the wrong
 * kind ends in wrongKind, which throws JsonError.
 */
#include "text/json_io.h"

#include "text/number_format.h"

#include <cmath>
#include <unordered_map>
#include <vector>

namespace kvq {

namespace {

// Containers that may be open at once while parsing; the 257th nested one is refused. This also
// bounds the recursion of writeValue over a parsed document.
constexpr int kMaxDepth = 256;

// Works byte by byte. Multi-byte UTF-8 passes through unchanged, because its bytes are all 0x80 or
// above and match no case.
void writeString(std::string& out, const std::string& s)
{
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (const char ch : s) {
        // char may be signed: without the cast a UTF-8 byte could be negative, count as below 0x20
        // and index hex out of range.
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

// level is the depth of the value itself: children go one level deeper and the closing bracket
// returns to level. A throw leaves partial text in out, which writeJson discards with its local
// string.
void writeValue(std::string& out, const Json& v, bool indented, int level)
{
    // Does nothing in compact style; at level 2 the indented style gives a line break and four
    // spaces.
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
    // Kept apart from the signed case so that values above the signed 64-bit maximum print
    // correctly.
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: {
        const double d = v.get<double>();
        // JSON has no notation for NaN or infinity, and formatShortest would return words for
        // them.
        if (!std::isfinite(d))
            throw JsonError(QStringLiteral("文档中含有无效数值（非有限数），无法写入"));
        // A whole real such as 3 is written 3.0, so it parses back as a real and not as an
        // integer.
        out += formatShortest(d).toStdString();
        break;
    }
    case Json::value_t::string: writeString(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
        // Without this case the indented style would put the two brackets on separate lines.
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

// The base class holds the message as UTF-8, which message() decodes again.
JsonError::JsonError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// The result has no line break at its end, in either style.
QByteArray writeJson(const Json& value, JsonStyle style)
{
    std::string out;
    writeValue(out, value, style == JsonStyle::Indented, 0);
    return QByteArray::fromStdString(out);
}

namespace {

// Builds the document from parser events. The library's own builder looks every key up by a
// linear scan of the ordered object, which makes an object of n keys cost n² steps; here each
// open object keeps an index of its keys. As there, a repeated key keeps its first place and takes
// the last value.
class DomBuilder : public nlohmann::json_sax<Json> {
public:
    // root must outlive the builder. It is filled in place, so it holds partial content when
    // parsing throws.
    explicit DomBuilder(Json& root)
        : _root(root)
    {
    }

    // Returning true tells the parser to go on; failures leave the builder as exceptions.
    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    // The parser passes its own buffer by mutable reference, so the text can be moved instead of
    // copied.
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t&) override { throw JsonError(QStringLiteral("JSON 格式错误")); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& k) override
    {
        Open& top = _open.back();
        Json::object_t& object = top.value->get_ref<Json::object_t&>();
        // The size is the position a new key will take at the end. A repeated key adds nothing and
        // yields its first position: in {"a":1,"b":2,"a":3} the third key gives 0, so the result
        // is {"a":3,"b":2}. The index copies k here, before the next step moves it away.
        const auto [it, added] = top.keys.try_emplace(k, object.size());
        if (added)
            object.Container::emplace_back(std::move(k), nullptr);
        // Container:: selects the vector's access by position; the ordered map's own operator[]
        // takes a key. The address is taken after the append, which may have moved the elements,
        // and holds until the next key is appended.
        _slot = &object.Container::operator[](it->second).second;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    // Throwing here means that sax_parse does not come back with false.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override
    {
        throw JsonError(QStringLiteral("JSON 格式错误（第 %1 个字节附近）").arg(position));
    }

private:
    // A container still being filled. value points into its parent, which gains no element while
    // this one is open, so the pointer stays valid. keys maps a key to its position and stays
    // empty for arrays.
    struct Open {
        Json* value;
        std::unordered_map<std::string, std::size_t> keys;
    };

    // Where the next value goes: the root, the slot of the last key, or the end of an array.
    Json* target()
    {
        if (_open.empty())
            return &_root;
        Json* top = _open.back().value;
        if (top->is_array()) {
            // Appends a null for the caller to overwrite; the array cannot grow again until that
            // element is complete.
            top->get_ref<Json::array_t&>().emplace_back();
            return &top->get_ref<Json::array_t&>().back();
        }
        // In an object a value directly follows its key, so _slot was set by the key just read.
        return _slot;
    }

    template <class V> bool put(V&& v)
    {
        *target() = Json(std::forward<V>(v));
        return true;
    }

    bool open(Json container)
    {
        if (_open.size() >= kMaxDepth)
            throw JsonError(QStringLiteral("JSON 嵌套层数过深"));
        // Must come before the push: target() looks at the innermost open container, which still
        // has to be the parent.
        Json* at = target();
        *at = std::move(container);
        _open.push_back({ at, {} });
        return true;
    }

    bool close()
    {
        // The finished container already sits in its parent, so only the bookkeeping is dropped.
        _open.pop_back();
        return true;
    }

    Json& _root;
    Json* _slot = nullptr;
    std::vector<Open> _open;
};

} // namespace

Json parseJson(const QByteArray& utf8)
{
    Json root;
    DomBuilder builder(root);
    // The builder's JsonError is not a Json::exception and passes through with its own message;
    // the handler converts what the library itself throws.
    try {
        Json::sax_parse(utf8.constBegin(), utf8.constEnd(), &builder);
    } catch (const Json::exception&) {
        throw JsonError(QStringLiteral("JSON 格式错误"));
    }
    return root;
}

// text must hold a string: otherwise get_ref throws the library's type error, not JsonError.
// requireText checks this first.
QString jsonToQString(const Json& text)
{
    return QString::fromStdString(text.get_ref<const std::string&>());
}

namespace jsonread {

void wrongKind(std::string_view what, const char* expected)
{
    // One arg call fills both places at once, so a key that contains "%2" is shown as it is.
    throw JsonError(QStringLiteral("“%1”的类型不正确：应为%2")
                        .arg(QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())),
                             QString::fromUtf8(expected)));
}

// A value that is not an object has no keys to find and also gives nullptr. The pointer leads into
// object and is valid only while that stays unchanged.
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

// The fallback is returned as given, without being clamped to [lo, hi].
int integer(const Json& object, std::string_view key, int fallback, int lo, int hi)
{
    const Json* v = field(object, key);
    if (!v)
        return fallback;
    return requireInteger(*v, key, lo, hi);
}

qint64 integer64(const Json& object, std::string_view key, qint64 fallback)
{
    const Json* v = field(object, key);
    if (!v)
        return fallback;
    return requireInteger64(*v, key);
}

bool flag(const Json& object, std::string_view key, bool fallback)
{
    const Json* v = field(object, key);
    if (!v)
        return fallback;
    // Nothing is converted: 0 or the text "true" fails.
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

// Returns its argument, so the check can stand inside another call.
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

int requireInteger(const Json& value, std::string_view what, int lo, int hi)
{
    // Non-negative integers are stored unsigned, so that case comes first.
    if (value.is_number_unsigned()) {
        const std::uint64_t u = value.get<std::uint64_t>();
        // Compared before narrowing, so 3000000000 gives INT_MAX with the default range. A
        // negative hi is tested first because the cast would turn it into a huge number.
        if (hi < 0 || u >= static_cast<std::uint64_t>(hi))
            return hi;
        // u is below hi here and fits an int, so only the lower end remains to be applied.
        return std::max(static_cast<int>(u), lo);
    }
    if (value.is_number_integer())
        return static_cast<int>(std::clamp<std::int64_t>(value.get<std::int64_t>(), lo, hi));
    // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2. Values that are not numbers
    // fail in requireReal.
    return clampedIntPart(requireReal(value, what), lo, hi);
}

qint64 requireInteger64(const Json& value, std::string_view what)
{
    // Held at the signed maximum, since a plain cast would make larger values negative.
    if (value.is_number_unsigned())
        return static_cast<qint64>(std::min<std::uint64_t>(value.get<std::uint64_t>(), LLONG_MAX));
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return clampedInt64Part(requireReal(value, what));
}

// Integers are accepted too; beyond 2^53 the conversion may round them.
double requireReal(const Json& value, std::string_view what)
{
    if (!value.is_number())
        wrongKind(what, "数字");
    return value.get<double>();
}

} // namespace jsonread

} // namespace kvq
