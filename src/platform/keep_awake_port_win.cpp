#include "platform/keep_awake_port.h"

#include <windows.h>

namespace kvq {

namespace {

// SetThreadExecutionState, looked up at every call; a missing library or function is ignored.
class WindowsKeepAwake final : public KeepAwakePort {
public:
    void apply(bool on) override
    {
        using SetState = DWORD(WINAPI*)(DWORD);
        HMODULE kernel = LoadLibraryW(L"kernel32.dll");
        if (!kernel)
            return;
        if (auto set = reinterpret_cast<SetState>(GetProcAddress(kernel, "SetThreadExecutionState")))
            set(on ? 0x80000003u : 0x80000000u);
        FreeLibrary(kernel);
    }
};

} // namespace

std::unique_ptr<KeepAwakePort> makeKeepAwakePort()
{
    return std::make_unique<WindowsKeepAwake>();
}

} // namespace kvq
