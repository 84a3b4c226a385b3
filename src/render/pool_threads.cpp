#include "render/pool_threads.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>

namespace kvq {

void onPoolThreads(
    int count, int threads, const std::function<void(int)>& run, const std::function<void()>& whileWaiting)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const bool inPool = pool->contains(QThread::currentThread());
    if (count < 1 || (inPool && (threads < 2 || count < 2))) {
        for (int k = 0; k < count; ++k)
            run(k);
        if (whileWaiting)
            whileWaiting();
        return;
    }
    // Shared with the pool's tasks: one may start only after the runs have ended, and finds none left.
    struct Runs {
        std::function<void(int)> run;
        int count = 0;
        std::atomic<int> next { 0 };
        std::atomic<int> ended { 0 };
    };
    const auto runs = std::make_shared<Runs>();
    runs->run = run;
    runs->count = count;
    const auto work = [runs] {
        for (int k = runs->next.fetch_add(1); k < runs->count; k = runs->next.fetch_add(1)) {
            runs->run(k);
            if (runs->ended.fetch_add(1) + 1 == runs->count)
                runs->ended.notify_all();
        }
    };
    // Reserved threads start at once, however busy the pool is: a run never waits for a thread
    // that waits for it.
    const int helpers = std::min(std::max(threads, 1), count) - (inPool ? 1 : 0);
    for (int t = 0; t < helpers; ++t) {
        pool->reserveThread();
        pool->startOnReservedThread(work);
    }
    if (whileWaiting)
        whileWaiting();
    if (inPool)
        work();
    for (int ended = runs->ended.load(); ended < count; ended = runs->ended.load())
        runs->ended.wait(ended);
}

void onPoolThread(const std::function<void()>& run)
{
    onPoolThreads(1, 1, [&](int) { run(); });
}

int poolThreadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

} // namespace kvq
