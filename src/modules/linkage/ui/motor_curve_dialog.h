#pragma once

// The motor curve editor: the reciprocating motion of a drive over one period, from a preset or
// drawn with the pointer.

#include "modules/linkage/ui/linkage_curve_rules.h"
#include "ui/dialogs/app_dialog.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QPainter;

namespace kvq {

struct Tokens;

// The grid, and for a curve of at least 2 samples the curve, its dots and the two labels.
void paintMotorCurve(
    QPainter& painter, QSizeF size, const LinkMotorCurve& curve, const Tokens& palette, double amplitude);

class MotorCurveChart : public QWidget {
public:
    MotorCurveChart(double amplitude, QWidget* parent = nullptr);
    void setCurve(const LinkMotorCurve& curve);

    // A press and every drag update, in chart coordinates.
    std::function<void(QPointF)> onDraw;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LinkMotorCurve _curve;
    double _amplitude;
    bool _pressed = false;
};

class MotorCurveDialog : public AppDialog {
public:
    MotorCurveDialog(QWidget* context, const LinkMotorCurve& curve, LinkMotorKind kind, double amplitude);

    const LinkMotorCurve& curve() const { return _curve; }
    const std::optional<LinkMotorCurve>& applied() const { return _applied; }

    void _drag(QPointF pointer);
    void _setPreset(LinkMotorCurvePreset preset);

private:
    void _set(const LinkMotorCurve& curve);

    LinkMotorCurve _curve;
    std::optional<LinkMotorCurve> _applied;
    QLineEdit* _period;
    MotorCurveChart* _chart;
};

} // namespace kvq
