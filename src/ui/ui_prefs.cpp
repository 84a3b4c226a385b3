#include "ui/ui_prefs.h"

#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "text/json_io.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace kvq {

namespace {

double clampScale(double value)
{
    if (std::isnan(value))
        return 1.0;
    return std::clamp(value, UiPrefs::minScale, UiPrefs::maxScale);
}

} // namespace

UiPrefs& UiPrefs::instance()
{
    static UiPrefs prefs(Storage::instance());
    return prefs;
}

QString UiPrefs::file() const
{
    return joinPath(_storage.appDir(), QStringLiteral("ui_prefs.json"));
}

void UiPrefs::load()
{
    if (_loaded)
        return;
    _loaded = true;
    try {
        if (!QFileInfo::exists(file()))
            return;
        const Json root = parseJson(readFileBytes(file()));
        jsonread::requireObject(root, "ui_prefs.json");
        _fontScale = clampScale(jsonread::real(root, "fontScale", 1.0));
    } catch (const std::exception&) {
        _fontScale = 1.0;
    }
}

void UiPrefs::setFontScale(double value)
{
    const double next = clampScale(value);
    if (std::abs(next - _fontScale) < 0.001)
        return;
    _fontScale = next;
    const auto listeners = _listeners;
    for (const auto& listener : listeners)
        listener();
    try {
        Json j = Json::object();
        j["fontScale"] = next;
        writeFileAtomically(file(), writeJson(j, JsonStyle::Compact));
    } catch (const std::exception&) {
        // The scale applies for this run; the file keeps its old value.
    }
}

} // namespace kvq
