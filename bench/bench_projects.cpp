#include "bench_projects.h"

namespace kvq::bench {

Project largeSequenceProject(int actions, int lanes, int dependencies)
{
    Project p;
    p.actions.clear();
    p.actions.reserve(actions);
    for (int i = 0; i < actions; ++i) {
        Action a;
        a.id = QStringLiteral("A%1").arg(i + 1);
        a.name = QStringLiteral("动作 %1").arg(i + 1);
        a.layer = i % lanes;
        a.startAngle = (i * 37) % 330;
        a.durationAngle = 5 + i % 30;
        a.color = 0xff4cc9f0 + static_cast<Argb>(i * 97);
        p.actions.append(a);
    }
    const DepType types[] = { DepType::fs, DepType::ss, DepType::ff, DepType::sf };
    for (int k = 0; k < dependencies && actions > 1; ++k) {
        const int to = 1 + static_cast<int>((k * 7919LL) % (actions - 1));
        const int from = static_cast<int>((k * 104729LL) % to);
        p.actions[to].deps.append(
            { p.actions[from].id, p.actions[to].id, types[k % 4], double(k % 11) - 5, 0 });
    }
    return p;
}

} // namespace kvq::bench
