#pragma once

#include <QString>

namespace kvq {

class CommandHost;

// The sequence module's editing commands, reached as controller.sequence().
class SequenceCommands {
public:
    explicit SequenceCommands(CommandHost& host)
        : _host(host)
    {
    }

    // Places the action's start within the cycle (0 to 360 minus its duration), rounded to the
    // cycle's snap step when `snap`; does nothing for an unknown id. The status text stays.
    void setActionStart(const QString& id, double degrees, bool snap = true);

private:
    CommandHost& _host;
};

// The start clamped to 0 .. 360 - duration; with a duration above 360 the bounds cross and the
// lower bound wins.
double clampActionStart(double start, double duration);

} // namespace kvq
