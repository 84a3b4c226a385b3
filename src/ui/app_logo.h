#pragma once

#include <QWidget>

class QPainter;

namespace kvq {

// The application's square logo, drawn in fixed colours in both themes.
void paintLogo(QPainter& painter, double size);

// Geometry of the logo at a size, for the painter and its tests.
struct LogoGeometry {
    double cornerRadius;
    double ringRadius;
};
LogoGeometry logoGeometry(double size);

class AppLogo : public QWidget {
public:
    explicit AppLogo(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kvq
