#pragma once

#include <QList>
#include <QPaintDevice>
#include <QRect>
#include <QRegion>
#include <array>
#include <memory>
#include <span>

namespace kvq {

// The drawing calls of one paint in their order, each as boxes of the device pixels it may touch
// (a box for each short piece of a line, so that a long slanted line reaches little beyond it)
// and a hash of everything that decides those pixels: the call's geometry, text or image with
// the painter's pen, brush, transform, font, clip, hints, opacity and composition.
struct PaintTrace {
    QList<size_t> looks; // of each call
    QList<QRect> boxes; // of all calls, in their order
    QList<qsizetype> ends; // of each call's boxes in that list

    qsizetype count() const { return looks.size(); }
    // The boxes of a call.
    std::span<const QRect> boxesOf(qsizetype call) const
    {
        const qsizetype start = call == 0 ? 0 : ends[call - 1];
        return { boxes.constData() + start, size_t(ends[call] - start) };
    }
};

// The device pixels within `bounds` where the pictures of two traced paints, each drawn over the
// same pixels, can differ: the boxes of the calls that differ at their place in the order, as
// cells `cell` pixels a side. Every pixel outside is touched by the same calls in both paints.
QRegion paintTraceChanges(const PaintTrace& before, const PaintTrace& after, const QRect& bounds, int cell);

// A paint device that draws nothing and traces every call painted on it. It has the metrics of
// the device it stands for (size, pixel ratio, resolution), so that a painter does on it what it
// would do there.
class TracingDevice final : public QPaintDevice {
public:
    explicit TracingDevice(const QPaintDevice& like);
    ~TracingDevice() override;

    QPaintEngine* paintEngine() const override;
    // The calls painted since the last take.
    PaintTrace take();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::array<int, 13> _metrics {};
    double _ratio = 1;
    std::unique_ptr<QPaintEngine> _engine;
};

} // namespace kvq
