#pragma once

#include <QThreadPool>
#include <functional>
#include <memory>

namespace kvq {

// Runs `run` for every number below `count`, each once, on at most `threads` threads of Qt's pool
// (at least one), the calling thread among them where it is one of them, else waiting; returns
// when every run has ended, `whileWaiting` run on the calling thread meanwhile. The threads are
// reserved, so they start at once however busy the pool is, and a caller on the pool never waits
// for work queued behind itself. Runs asked for on a thread of the pool are also taken by the
// threads of other calls between runs of their own, ahead of a reserved thread waiting for a core.
// Qt's raster engine hands the spans of a large fill drawn on any other thread to its pool in
// parts and waits for them, and where the parts meet a turned image or a gradient is sampled a
// little differently: what is drawn here is drawn as no other thread draws it, but alike on every
// thread of the pool, in bands or whole.
void onPoolThreads(int count, int threads, const std::function<void(int)>& run,
    const std::function<void()>& whileWaiting = {});

// Runs `run` on a thread of Qt's pool, this one where it is one of them.
void onPoolThread(const std::function<void()>& run);

// The threads a drawing is shared among by default: as many as the machine has cores, up to eight.
int poolThreadCount();

// Frees `value` on a thread of Qt's pool once one is free: what costs milliseconds to free (a
// document's derived layout, thousands of kept items) need not hold up the thread that drops it.
template <typename T> void freeOnPool(T value)
{
    QThreadPool::globalInstance()->start(
        [held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

} // namespace kvq
