/*
 * Blocks sleep through a child process, systemd-inhibit around an endless sleep: turning it on
 * starts the child, and turning it off or destroying the object kills it.
 */
#include "platform/keep_awake_port.h"

#include <QProcess>
#include <QStandardPaths>

namespace kvq {

namespace {

// Holds a sleep and idle inhibitor of the session's service manager for as long as it is on.
class LinuxKeepAwake final : public KeepAwakePort {
public:
    ~LinuxKeepAwake() override { apply(false); }

    void apply(bool on) override
    {
        if (!on) {
            if (_inhibitor) {
                _inhibitor->kill();
                // Gives the killed child up to a second to end before its QProcess is destroyed.
                _inhibitor->waitForFinished(1000);
                _inhibitor.reset();
            }
            return;
        }
        // A repeated on keeps the child already held, so a single off is enough.
        if (_inhibitor)
            return;
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-inhibit"));
        // Nothing is held in this case, so the next on searches again.
        if (tool.isEmpty())
            return;
        _inhibitor = std::make_unique<QProcess>();
        _inhibitor->start(tool,
            { QStringLiteral("--what=idle:sleep"), QStringLiteral("--who=Tessaly"),
                QStringLiteral("--why=update"), QStringLiteral("sleep"), QStringLiteral("infinity") });
    }

private:
    std::unique_ptr<QProcess> _inhibitor;
};

} // namespace

std::unique_ptr<KeepAwakePort> makeKeepAwakePort()
{
    return std::make_unique<LinuxKeepAwake>();
}

} // namespace kvq
