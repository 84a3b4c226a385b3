#pragma once

// The cam lift curve editor: the follower radius over one turn, shaped by motion laws, typed
// values and drags of the phase handles, the lift handle and the 72 samples.

#include "modules/linkage/ui/linkage_curve_rules.h"
#include "ui/dialogs/app_dialog.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;

namespace kvq {

struct Tokens;

// Draws the chart of profile on a canvas of that size: grid, base circle, phase bands, curve,
// samples and handles; the active handle (and the dragged sample) stand out.
void paintCamCurve(QPainter& painter, QSizeF size, const CamProfile& profile, const Tokens& palette,
    std::optional<CamHandle> active, int sampleIndex);

// The chart widget; it forwards the pointer to the dialog and repaints only when what it shows
// changed.
class CamCurveChart : public QWidget {
public:
    explicit CamCurveChart(QWidget* parent = nullptr);
    void setView(const CamProfile& profile, std::optional<CamHandle> active, int sampleIndex);

    std::function<void(QPointF)> onStart;
    std::function<void(QPointF)> onMove;
    std::function<void()> onEnd;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CamProfile _profile;
    std::optional<CamHandle> _active;
    int _sampleIndex = 0;
    bool _pressed = false;
};

class CamCurveDialog : public AppDialog {
public:
    CamCurveDialog(QWidget* context, const CamProfile& profile, const QString& title);

    const CamProfile& profile() const { return _p; }
    const QString& hint() const { return _hint; }
    // The profile "应用曲线" gives.
    const std::optional<CamProfile>& applied() const { return _applied; }

    // The gestures on the chart, in chart coordinates.
    void _start(QPointF pointer);
    void _move(QPointF pointer);
    void _end();

private:
    QWidget* _controls();
    void _set(const CamProfile& p);
    void _refresh();

    CamProfile _p;
    std::optional<CamHandle> _activeHandle;
    int _sampleIndex = 0;
    QString _hint = QStringLiteral("拖动曲线点 / 区间手柄；角度吸附 5°，升程吸附 0.5");
    std::optional<CamProfile> _applied;

    CamCurveChart* _chart;
    QLabel* _summary;
    QLabel* _hintLabel;
    QLabel* _riseImpact;
    QLabel* _returnImpact;
    QList<QPushButton*> _riseChips;
    QList<QPushButton*> _returnChips;
    QList<QLineEdit*> _fields; // in the order of CamField
};

} // namespace kvq
