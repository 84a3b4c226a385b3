#include "ui/band_cover.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace kvq {

namespace {

// Device rows of one band's picture: its fills make fewer row runs than Qt hands to its pool.
constexpr int pictureRows = 64;

class BandCover final : public QWidget {
public:
    explicit BandCover(QWidget* widget)
        : QWidget(widget)
        , _widget(widget)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(widget->rect());
        widget->installEventFilter(this);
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
        const qreal ratio = devicePixelRatioF();
        const int rows = std::max(1, int(pictureRows / ratio));
        QPainter p(this);
        for (const QRect& r : event->region())
            for (int y = r.top(); y <= r.bottom(); y += rows) {
                const QRect band(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
                QImage picture((QSizeF(band.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                if (picture.isNull())
                    continue;
                picture.setDevicePixelRatio(ratio);
                picture.fill(Qt::transparent);
                _drawing = true;
                _widget->render(&picture, QPoint(), QRegion(band), {});
                _drawing = false;
                p.drawImage(band.topLeft(), picture);
            }
    }

private:
    QWidget* _widget;
    bool _drawing = false;
};

} // namespace

void coverWithBands(QWidget* widget)
{
    new BandCover(widget);
}

} // namespace kvq
