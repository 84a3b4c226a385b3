#include "render/pool_threads.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kvq {

namespace {

// The runs of one call, shared with the pool's tasks: one may start only after the runs have
// ended, and finds none left.
struct Runs {
    std::function<void(int)> run;
    int count = 0;
    std::atomic<int> next { 0 };
    std::atomic<int> ended { 0 };

    // Takes the next run and runs it; false where none is left.
    bool runNext()
    {
        const int k = next.fetch_add(1);
        if (k >= count)
            return false;
        run(k);
        if (ended.fetch_add(1) + 1 == count)
            ended.notify_all();
        return true;
    }
};

// Runs asked for by a run on the pool (the strips of a background drawn while the items are
// kept): the threads of every call take them between runs of their own. The pool's threads are
// all busy then, and a reserved thread waits for a core the scheduler hands out in slices of
// milliseconds.
std::mutex nestedLock;
std::vector<std::shared_ptr<Runs>> nested;
std::atomic<int> nestedCount { 0 };

void publish(const std::shared_ptr<Runs>& runs)
{
    const std::lock_guard lock(nestedLock);
    nested.push_back(runs);
    nestedCount.store(int(nested.size()), std::memory_order_release);
}

void withdraw(const std::shared_ptr<Runs>& runs)
{
    const std::lock_guard lock(nestedLock);
    std::erase(nested, runs);
    nestedCount.store(int(nested.size()), std::memory_order_release);
}

// Runs what is left of the nested runs, if any.
void helpNested()
{
    while (nestedCount.load(std::memory_order_acquire) > 0) {
        std::shared_ptr<Runs> runs;
        {
            const std::lock_guard lock(nestedLock);
            if (!nested.empty())
                runs = nested.back();
        }
        if (!runs)
            return;
        if (!runs->runNext())
            withdraw(runs);
    }
}

} // namespace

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
    const auto runs = std::make_shared<Runs>();
    runs->run = run;
    runs->count = count;
    const auto work = [runs] {
        do
            helpNested();
        while (runs->runNext());
    };
    // Reserved threads start at once, however busy the pool is: a run never waits for a thread
    // that waits for it.
    const int helpers = std::min(std::max(threads, 1), count) - (inPool ? 1 : 0);
    if (inPool)
        publish(runs);
    for (int t = 0; t < helpers; ++t) {
        pool->reserveThread();
        pool->startOnReservedThread(work);
    }
    if (whileWaiting)
        whileWaiting();
    if (inPool) {
        while (runs->runNext()) { }
        withdraw(runs);
    }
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
