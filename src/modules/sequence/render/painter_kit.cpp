#include "modules/sequence/render/painter_kit.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace kvq {

bool sameSequenceDocument(const Project& a, const Project& b)
{
    return a.actions == b.actions && a.stations == b.stations && a.phaseZones == b.phaseZones
        && a.laneSlots == b.laneSlots && a.cycle == b.cycle && a.units == b.units
        && a.keepEmptyLanes == b.keepEmptyLanes && a.minLaneCount == b.minLaneCount && a.name == b.name;
}

void onPoolThreads(int count, const std::function<void(int)>& run)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = std::min({ count, QThread::idealThreadCount(), 4 });
    if (threads < 2) {
        for (int k = 0; k < count; ++k)
            run(k);
        return;
    }
    QSemaphore done;
    for (int t = 0; t < threads; ++t) {
        pool->reserveThread();
        pool->startOnReservedThread([&, t] {
            for (int k = t; k < count; k += threads)
                run(k);
            done.release();
        });
    }
    done.acquire(threads);
}

} // namespace kvq
