#include "ui/band_cover.h"

#include <QEvent>
#include <QImage>
#include <QList>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace kvq {

namespace {

class BandCover final : public QWidget {
public:
    BandCover(QWidget* widget, int rows)
        : QWidget(widget)
        , _widget(widget)
        , _rows(rows)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(widget->rect());
        widget->installEventFilter(this);
        // Nor does Qt fill the widget's background (a style sheet's) beneath the cover: the cover
        // draws it with the rest.
        widget->setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != _widget)
            return false;
        if (event->type() == QEvent::Resize)
            setGeometry(_widget->rect());
        // The widget's own painting reaches the screen through the cover's bands.
        return event->type() == QEvent::Paint && !_drawing;
    }

    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        // The window's picture, where Qt has already drawn what lies beneath the widget.
        QPaintDevice* device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
        const QImage* window
            = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
        const QTransform toDevice = p.deviceTransform();
        const qreal ratio = devicePixelRatioF();
        if (!window || toDevice.type() > QTransform::TxScale) {
            draw([&] { _widget->render(&p, event->region().boundingRect().topLeft(), event->region(), {}); });
            return;
        }
        const int rows = std::max(1, int(_rows / ratio));
        // The widget's rows between bands. The top and the bottom band are `rows` tall, so that a
        // rounded corner no taller lies whole within one: where a band cuts through a corner's
        // edge, Qt's raster engine gives a pixel or two of it another level.
        QList<int> cuts { 0 };
        for (int y = rows; y < height() - rows; y += rows)
            cuts.append(y);
        if (height() - rows > 0)
            cuts.append(height() - rows);
        cuts.append(height());
        for (const QRect& r : event->region())
            for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
                const QRect band = r & QRect(r.left(), cuts[i], r.width(), cuts[i + 1] - cuts[i]);
                if (band.isEmpty())
                    continue;
                const QRect pixels = toDevice.mapRect(QRectF(band)).toAlignedRect();
                QImage picture = window->rect().contains(pixels) ? window->copy(pixels) : QImage();
                if (picture.isNull()) {
                    draw([&] { _widget->render(&p, band.topLeft(), QRegion(band), {}); });
                } else {
                    picture.setDevicePixelRatio(ratio);
                    draw([&] { _widget->render(&picture, QPoint(), QRegion(band), {}); });
                    p.drawImage(band.topLeft(), picture);
                }
            }
    }

private:
    // Runs `render` with the widget painting as it would on its own, background included.
    template <typename Render> void draw(const Render& render)
    {
        _drawing = true;
        _widget->setAttribute(Qt::WA_NoSystemBackground, false);
        render();
        _widget->setAttribute(Qt::WA_NoSystemBackground);
        _drawing = false;
    }

    QWidget* _widget;
    int _rows;
    bool _drawing = false;
};

} // namespace

void coverWithBands(QWidget* widget, int rows)
{
    new BandCover(widget, rows);
}

} // namespace kvq
