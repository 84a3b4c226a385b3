#pragma once

#include "platform/host_platform.h"

#include <QList>

namespace kvq {

// Records what the host asked of the system; the theme value is set by the test.
class FakeHostPlatform final : public HostPlatform {
public:
    void attachConsole() override { ++consoleAttaches; }
    void initComApartment() override { ++comInits; }
    void uninitCom() override { ++comUninits; }
    std::optional<quint32> appsUseLightTheme() override { return themeValue; }
    void setDarkTitleBar(quintptr, bool dark) override { titleBarsDark.append(dark); }

    std::optional<quint32> themeValue;
    QList<bool> titleBarsDark;
    int consoleAttaches = 0;
    int comInits = 0;
    int comUninits = 0;
};

} // namespace kvq
