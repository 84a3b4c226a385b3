#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace kvq {

// The update symbol: a ring, an outlined upward arrow and two bars, all in one colour.
void paintUpdateIcon(QPainter& painter, double size, const QColor& color);

class UpdateIcon : public QWidget {
public:
    UpdateIcon(int size, const QColor& color, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor _color;
};

} // namespace kvq
