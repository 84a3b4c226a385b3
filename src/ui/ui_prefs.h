#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace kvq {

class Storage;

// The UI font scale, 0.85 to 1.3, kept in "ui_prefs.json" of the application folder.
class UiPrefs {
public:
    static constexpr double minScale = 0.85;
    static constexpr double maxScale = 1.3;

    explicit UiPrefs(Storage& storage)
        : _storage(storage)
    {
    }
    static UiPrefs& instance();

    // Once per process; any failure leaves 1.0.
    void load();
    double fontScale() const { return _fontScale; }
    // Clamps; a change below 0.001 does nothing at all. Listeners run on a change.
    void setFontScale(double value);
    void addListener(std::function<void()> listener) { _listeners.append(std::move(listener)); }
    QString file() const;

private:
    Storage& _storage;
    bool _loaded = false;
    double _fontScale = 1.0;
    QList<std::function<void()>> _listeners;
};

} // namespace kvq
