#pragma once

// The geometry and edits of the cam lift curve editor and the motor curve editor, as pure
// functions of the profile or curve, the chart size and the pointer: the dialogs only forward
// their events here and show the result.

#include "modules/linkage/domain/cam_profile.h"
#include "modules/linkage/domain/link_motor_curve.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace kvq {

// What a drag on the cam chart moves.
enum class CamHandle { riseStart, riseEnd, returnStart, returnEnd, lift, sample };

// The chart of a cam profile of that size: radius over the cam angle.
struct CamChartGeometry {
    QRectF plot;
    double top = 1; // radius at the top edge of the plot

    CamChartGeometry(QSizeF size, const CamProfile& profile);
    double xOf(double degrees) const;
    double yOf(double radius) const;
    // The pointer angle snapped to 5° (not clamped) and radius snapped to 0.5.
    double degOf(double x) const;
    double radiusOf(double y) const;
    // Where the handle is drawn and picked; lift and the phase handles only.
    QPointF handleAt(const CamProfile& profile, CamHandle handle) const;
};

// The profile the editor starts from: a custom profile with other than 72 samples, or any other
// profile without 72 samples, is opened as its law-built form.
CamProfile camEditorStart(const CamProfile& given);

struct CamPick {
    CamHandle handle;
    int sampleIndex = 0;
    bool operator==(const CamPick&) const = default;
};
// The handle within 15 pixels, else the sample within 18 pixels above or below, else nothing.
std::optional<CamPick> camPick(const CamProfile& profile, QSizeF size, QPointF pointer);

struct CamEdit {
    CamProfile profile;
    QString hint;
};
// A drag update of the picked handle; nothing where the edit is refused (the profile's stored
// order or a negative lift leaves no room for it).
std::optional<CamEdit> camDrag(const CamProfile& profile, CamPick pick, QSizeF size, QPointF pointer);

// The number rows of the panel, in its order.
enum class CamField { baseRadius, maxLift, riseStart, riseEnd, returnStart, returnEnd };
// A submitted number row; nothing for text that does not parse or a refused order.
std::optional<CamProfile> camFieldEdit(const CamProfile& profile, CamField field, const QString& text);
// A field's text: whole numbers without decimals, else one decimal.
QString camFieldText(double value);
CamProfile camLawEdit(const CamProfile& profile, bool rise, CamMotionLaw law);
// What "应用曲线" returns: hand-edited samples as they are, else the law-built profile.
CamProfile camApplied(const CamProfile& profile);
// "刚性冲击", "柔性冲击", "无冲击" or "自定义".
QString camImpactClass(CamMotionLaw law);

// The motor curve editor's chart height in pixels.
constexpr double motorCurveChartHeight = 190;

// A ready curve as given, else the sine preset of 2000 ms.
LinkMotorCurve motorCurveEditorStart(const LinkMotorCurve& given);
// The typed period, or the curve's own when the text does not parse.
double motorCurvePeriod(const QString& text, const LinkMotorCurve& curve);
// What "应用曲线" returns: the curve with the typed period held to 100 ms .. 10 minutes.
LinkMotorCurve motorCurveApplied(const LinkMotorCurve& curve, const QString& periodText);
// The brush: pulls the sample under the pointer to the pointer's height and its neighbours up to
// two places away partly towards it. Unchanged with fewer than 2 samples.
QList<double> motorCurveBrush(
    const QList<double>& samples, QPointF pointer, double width, double height = motorCurveChartHeight);

} // namespace kvq
