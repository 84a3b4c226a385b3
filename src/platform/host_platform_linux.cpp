#include "platform/host_platform.h"

namespace kvq {

namespace {

// A Linux process already has its standard streams, needs no COM and leaves the title bar to the
// window manager.
class LinuxHostPlatform final : public HostPlatform {
public:
    void attachConsole() override { }
    void initComApartment() override { }
    void uninitCom() override { }
    std::optional<quint32> appsUseLightTheme() override { return std::nullopt; }
    void setDarkTitleBar(quintptr, bool) override { }
};

} // namespace

std::unique_ptr<HostPlatform> makeHostPlatform()
{
    return std::make_unique<LinuxHostPlatform>();
}

} // namespace kvq
