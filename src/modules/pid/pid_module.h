#pragma once

#include "modules/module.h"

namespace kvq {

// The P&ID module: listed, not available.
class PidModule : public PlannedModule {
public:
    PidModule()
        : PlannedModule(QStringLiteral("pid"), QStringLiteral("PID 图"), QStringLiteral("plumbing"),
            0xffff8a5c, QStringLiteral(".pid.json"), QStringLiteral("管道 · 仪表 · 回路"))
    {
    }
};

} // namespace kvq
