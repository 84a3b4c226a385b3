/*
 * Keeps the AI settings in memory and splits their storage: the key goes to the secret store,
 * model and effort to a JSON file. load() fills the members from both places, and save() updates
 * them and writes both back. Two flags carry the state of the secret store between these steps:
 * _keyInMemoryOnly decides what the file records and which notice appears, _secretStoreFailed what
 * keyLocation() says. Storage failures are absorbed here, so callers learn of them through the
 * notices.
 */
#include "ai/ai_config.h"

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "text/json_io.h"

#include <QFileInfo>

namespace kvq {

namespace {

// The result points into the list passed in, so it is valid as long as that list; the callers here
// pass the static ones. An unknown id gives null, which is how stale or mistyped ids are ignored.
const AiChoice* findChoice(const QList<AiChoice>& list, const QString& id)
{
    for (const AiChoice& c : list)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace

AiConfig::AiConfig(Storage& storage, std::unique_ptr<SecretStore> secrets)
    : _storage(storage)
    , _secrets(std::move(secrets))
{
}

AiConfig& AiConfig::instance()
{
    static AiConfig config(Storage::instance(), std::make_unique<MemorySecretStore>());
    return config;
}

const QList<AiChoice>& AiConfig::models()
{
    static const QList<AiChoice> list = {
        { QStringLiteral("deepseek-flash"), QStringLiteral("DeepSeek Flash V4.1"),
            QStringLiteral("快速 · 默认") },
        { QStringLiteral("deepseek-v4-pro"), QStringLiteral("DeepSeek Pro"),
            QStringLiteral("复杂推理 · 更慢") },
    };
    return list;
}

const QList<AiChoice>& AiConfig::efforts()
{
    static const QList<AiChoice> list = {
        { QStringLiteral("low"), QStringLiteral("Low"), QStringLiteral("响应最快") },
        { QStringLiteral("high"), QStringLiteral("High"), QStringLiteral("平衡") },
        { QStringLiteral("max"), QStringLiteral("Max"), QStringLiteral("思考最充分") },
    };
    return list;
}

QString AiConfig::file() const
{
    return joinPath(_storage.appDir(), QStringLiteral("ai_config.json"));
}

void AiConfig::load()
{
    if (_loaded)
        return;
    // Set before anything is read, so a load that fails halfway is not repeated over later
    // changes.
    _loaded = true;
    std::optional<QString> stored;
    try {
        stored = _secrets->read();
    } catch (const SecretStoreUnavailable&) {
        // Set even when there is no key to lose; storageNotice() and _writeFile() therefore also
        // check configured().
        _keyInMemoryOnly = true;
        _secretStoreFailed = true;
    }
    if (stored)
        _apiKey = *stored;
    // Declared outside the try block so that what was learned about the key still counts if
    // reading model or effort throws afterwards.
    bool keyInClear = false;
    bool keyLost = false;
    try {
        if (!QFileInfo::exists(file()))
            return;
        const Json root = parseJson(readFileBytes(file()));
        jsonread::requireObject(root, "ai_config.json");
        const QString fileKey = jsonread::text(root, "apiKey", QString());
        keyInClear = root.contains("apiKey");
        keyLost = root.contains("keyNotKept");
        // A key from the secret store wins over one in the file.
        if (!stored)
            _apiKey = fileKey;
        const QString model = jsonread::text(root, "model", QString());
        if (findChoice(models(), model))
            _model = model;
        const QString effort = jsonread::text(root, "effort", QString());
        if (findChoice(efforts(), effort))
            _effort = effort;
    } catch (const std::exception&) {
        // What was read stays; the rest keeps its defaults.
    }
    if (keyLost && apiKey().isEmpty())
        _startNotice = QStringLiteral("上次运行填写的 DeepSeek API Key 因系统密钥库不可用只保存在内存中，"
                                      "程序退出后已丢失。请到 软件设置 → AI 模型 重新填写。");
    // If the secret store refuses the moved key, the rewrite still drops it from the file and
    // records "keyNotKept" instead. With no key at all, configured() is false and the old
    // "keyNotKept" disappears, which ends the notice after one start.
    if (keyInClear || keyLost) {
        // Move a key an earlier version left in the clear out of the file at once; a lost key
        // is told once.
        if (!stored && !_apiKey.trimmed().isEmpty())
            _storeKey(_apiKey.trimmed());
        _writeFile();
    }
}

void AiConfig::save(const QString& apiKey, std::optional<QString> model, std::optional<QString> effort)
{
    _apiKey = apiKey.trimmed();
    if (model && findChoice(models(), *model))
        _model = *model;
    if (effort && findChoice(efforts(), *effort))
        _effort = *effort;
    // The key must be stored before the file is written, because _storeKey() sets the flag that
    // decides whether "keyNotKept" goes into it.
    _storeKey(_apiKey);
    _writeFile();
}

void AiConfig::_storeKey(const QString& key)
{
    try {
        _secrets->write(key);
        _keyInMemoryOnly = false;
        _secretStoreFailed = false;
    } catch (const SecretStoreUnavailable&) {
        // An empty key leaves nothing to lose, so it does not count as held in memory, though the
        // store is still marked as failed.
        _keyInMemoryOnly = !key.isEmpty();
        _secretStoreFailed = true;
    }
}

void AiConfig::_writeFile()
{
    try {
        Json j = Json::object();
        j["model"] = qstringToJson(_model);
        j["effort"] = qstringToJson(_effort);
        if (_keyInMemoryOnly && configured())
            j["keyNotKept"] = true;
        writeFileAtomically(file(), writeJson(j, JsonStyle::Compact));
    } catch (const std::exception&) {
        // The settings stay in memory; the file keeps its old content.
    }
}

QString AiConfig::modelLabel() const
{
    // The lookup is not checked for null: _model starts as a listed id and changes only to ids
    // findChoice() has found. Removing or renaming the default entry in models() must change the
    // member's initial value too; the same holds for efforts().
    return findChoice(models(), _model)->label;
}
QString AiConfig::effortLabel() const
{
    return findChoice(efforts(), _effort)->label;
}

QString AiConfig::summary() const
{
    if (!configured())
        return QStringLiteral("未配置 API");
    return modelLabel() + QStringLiteral(" · ") + effortLabel();
}

std::optional<QString> AiConfig::storageNotice() const
{
    if (!_keyInMemoryOnly || !configured())
        return std::nullopt;
    return QStringLiteral("系统密钥库不可用：API Key 仅保存在内存中，程序退出后需要重新填写。");
}

QString AiConfig::keyLocation() const
{
    // Depends on the store alone, not on a key being present, so the settings page can warn before
    // the user types one.
    if (_secretStoreFailed)
        return QStringLiteral(
            "系统密钥库不可用：填写的 Key 只保存在内存中，退出程序后需要重新填写；不写入工程文件。");
    return QStringLiteral("Key 保存在系统密钥库中，不写入工程文件。");
}

QString AiConfig::configHint()
{
    return QStringLiteral("未配置 DeepSeek API，AI 功能暂不可用。请到 软件设置 → AI 模型 填写 API Key。");
}

} // namespace kvq
