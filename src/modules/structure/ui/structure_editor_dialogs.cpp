/*
 * Turns the numbers of a trajectory point or a standard curve into editable text and the edited
 * text back into values. The curve path starts in structureShapeFieldsOf, which doubles the stored
 * radii into full sizes; the dialog shows those texts, and readStructureShapeFields halves them
 * again on the way out. One height predicate serves both the form and the reader, so a field that
 * is not shown cannot block the result. Nothing here changes the document: a caller gets either a
 * complete value or nullopt.
 */
#include "modules/structure/ui/structure_editor_dialogs.h"

#include "text/number_format.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/form_parts.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace kvq {

namespace {

using Kind = StructureShapeKind;

// Decides both whether the form builds a height field and whether the reader demands one, so a new
// kind without a height has to be listed here. Any kind not listed counts as having one.
bool hasHeight(Kind kind)
{
    return kind != Kind::circle && kind != Kind::line && kind != Kind::horizontalLine
        && kind != Kind::verticalLine;
}

QString sizeLabel(Kind kind)
{
    if (kind == Kind::circle)
        return QStringLiteral("直径 (mm)");
    return hasHeight(kind) ? QStringLiteral("宽 (mm)") : QStringLiteral("长度 (mm)");
}

// The range test comes before the cast because converting a double outside int's range is
// undefined. "64" gives 64 and "64.5" gives nothing; an infinity would equal its own floor, but
// the 1e9 limit stops it.
std::optional<int> wholeNumber(const QString& text)
{
    const std::optional<double> v = parseUserNumber(text);
    if (!v || *v != std::floor(*v) || std::abs(*v) > 1e9)
        return std::nullopt;
    return static_cast<int>(*v);
}

} // namespace

std::optional<QPointF> readStructurePointFields(const QString& x, const QString& y)
{
    const std::optional<double> px = parseUserNumber(x);
    const std::optional<double> py = parseUserNumber(y);
    if (!px || !py)
        return std::nullopt;
    return QPointF(*px, *py);
}

std::optional<StructureShapeParams> readStructureShapeFields(Kind kind, const StructureShapeFields& f)
{
    const std::optional<double> cx = parseUserNumber(f.centerX);
    const std::optional<double> cy = parseUserNumber(f.centerY);
    const std::optional<double> size = parseUserNumber(f.size);
    const std::optional<double> height
        = hasHeight(kind) ? parseUserNumber(f.height) : std::optional<double>(0);
    if (!cx || !cy || !size || !height)
        return std::nullopt;
    StructureShapeParams p;
    p.centerX = *cx;
    p.centerY = *cy;
    // Unlike the centre and size, an unreadable sample count does not reject the form; it just
    // stays empty in the result.
    p.samples = wholeNumber(f.samples);
    // The size text is a full extent and the parameters hold half of it: a circle typed as 50 gets
    // 25 for both radii. Straight kinds set just the radius along which they store their length
    // and leave the other as constructed.
    switch (kind) {
    case Kind::circle:
        p.radiusX = p.radiusY = *size / 2;
        break;
    case Kind::line:
        p.radiusX = *size / 2;
        p.startAngleDeg = parseUserNumber(f.angle);
        break;
    case Kind::horizontalLine:
        p.radiusX = *size / 2;
        break;
    case Kind::verticalLine:
        p.radiusY = *size / 2;
        break;
    case Kind::arc:
        p.startAngleDeg = parseUserNumber(f.angle);
        p.sweepDeg = parseUserNumber(f.sweep);
        // An arc takes its width and height like the default kinds, after its two angles have been
        // read.
        [[fallthrough]];
    default:
        p.radiusX = *size / 2;
        p.radiusY = *height / 2;
        break;
    }
    return p;
}

StructureShapeFields structureShapeFieldsOf(const StructureTrajectoryShape& s)
{
    // A vertical line keeps its half length in radiusY, so a radiusY of 30 shows as "60.0"; the
    // other kinds show twice radiusX. This must mirror the switch in readStructureShapeFields.
    const double size = s.kind == Kind::verticalLine ? 2 * s.radiusY : 2 * s.radiusX;
    return { formatFixed(s.centerX, 1), formatFixed(s.centerY, 1), formatFixed(size, 1),
        formatFixed(2 * s.radiusY, 1), formatFixed(s.startAngleDeg, 1), formatFixed(s.sweepDeg, 1),
        QString::number(s.samples) };
}

std::optional<QPointF> showStructurePointDialog(QWidget* context, int index, QPointF current)
{
    AppDialog dialog(context);
    // The index counts from zero and the title from one, so index 0 is shown as #1.
    const QString title = QStringLiteral("编辑轨迹点 #") + QString::number(index + 1);
    dialog.setTitle(title);
    dialog.setWindowTitle(title);
    // The fields live as long as the dialog and go with it.
    QLineEdit* x = formField(QStringLiteral("X (mm)"), formatFixed(current.x(), 1));
    QLineEdit* y = formField(QStringLiteral("Y (mm)"), formatFixed(current.y(), 1));
    dialog.body()->addWidget(formPair(
        labelledFormField(QStringLiteral("X (mm)"), x), labelledFormField(QStringLiteral("Y (mm)"), y)));
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&] { dialog.reject(); });
    dialog.addButton(QStringLiteral("应用"), ButtonKind::filled, [&] { dialog.accept(); });
    if (dialog.run() != QDialog::Accepted)
        return std::nullopt;
    // The texts are read while the dialog is still in scope, since the line edits go with it.
    // Accepting does not check them first, so an unreadable coordinate ends like a cancel, with
    // nullopt.
    return readStructurePointFields(x->text(), y->text());
}

std::optional<StructureShapeParams> showStructureShapeDialog(
    QWidget* context, const StructureTrajectoryShape& shape)
{
    const Kind kind = shape.kind;
    AppDialog dialog(context);
    const QString title = QStringLiteral("编辑") + linkEnumShown(kind) + QStringLiteral("参数");
    dialog.setTitle(title);
    dialog.setWindowTitle(title);
    const StructureShapeFields now = structureShapeFieldsOf(shape);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLineEdit* cx = formField(QStringLiteral("中心 X (mm)"), now.centerX);
    QLineEdit* cy = formField(QStringLiteral("中心 Y (mm)"), now.centerY);
    column->addWidget(formPair(labelledFormField(QStringLiteral("中心 X (mm)"), cx),
        labelledFormField(QStringLiteral("中心 Y (mm)"), cy)));
    QLineEdit* size = formField(sizeLabel(kind), now.size);
    // Height, angle and sweep stay null for kinds that do not show them; the lambda that gathers
    // the texts relies on that.
    QLineEdit* height = nullptr;
    if (hasHeight(kind)) {
        height = formField(QStringLiteral("高 (mm)"), now.height);
        column->addWidget(formPair(
            labelledFormField(sizeLabel(kind), size), labelledFormField(QStringLiteral("高 (mm)"), height)));
    } else {
        column->addWidget(labelledFormField(sizeLabel(kind), size));
    }
    QLineEdit* angle = nullptr;
    QLineEdit* sweep = nullptr;
    if (kind == Kind::arc) {
        angle = formField(QStringLiteral("起始角 (°)"), now.angle);
        sweep = formField(QStringLiteral("扫角 (°)"), now.sweep);
        column->addWidget(formPair(labelledFormField(QStringLiteral("起始角 (°)"), angle),
            labelledFormField(QStringLiteral("扫角 (°)"), sweep)));
    } else if (kind == Kind::line) {
        // A line's single angle shares the field, and later startAngleDeg, with an arc's start
        // angle.
        angle = formField(QStringLiteral("角度 (°)"), now.angle);
        column->addWidget(labelledFormField(QStringLiteral("角度 (°)"), angle));
    }
    QLineEdit* samples = formField(QStringLiteral("采样点数（12–512）"), now.samples);
    column->addWidget(labelledFormField(QStringLiteral("采样点数（12–512）"), samples, {},
        QStringLiteral("采样越多，轨迹点越密；参数化关系不变")));
    QLabel* note = makeLabel(
        QStringLiteral("修改中心会解除与机构铰点的附着；只改尺寸时附着点保持不动。"), 10.5, 400, "muted");
    note->setWordWrap(true);
    column->addWidget(note);
    dialog.body()->addWidget(scrolledForm(content, 460, 560));

    const auto fields = [&] {
        // A field that was never built yields an empty string, which is harmless because the
        // reader parses height, angle and sweep only for the kinds that show them.
        const auto text = [](QLineEdit* field) { return field ? field->text() : QString(); };
        return StructureShapeFields { cx->text(), cy->text(), size->text(), text(height), text(angle),
            text(sweep), samples->text() };
    };
    // Declared outside the button's handler so that the values parsed at the accepting click are
    // still there after run() returns, without parsing the texts again.
    std::optional<StructureShapeParams> read;
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&] { dialog.reject(); });
    dialog.addButton(QStringLiteral("应用"), ButtonKind::filled, [&] {
        // Closes only on numbers in the centre and size fields; otherwise nothing happens.
        read = readStructureShapeFields(kind, fields());
        if (read)
            dialog.accept();
    });
    if (dialog.run() != QDialog::Accepted)
        return std::nullopt;
    return read;
}

} // namespace kvq
