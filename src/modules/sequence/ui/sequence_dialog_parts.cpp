/*
 * Makes the small widgets from which dialogs are put together, coloured from the current theme
 * tokens. The factory functions bake those colours into a style sheet once, whereas ColorSquare
 * looks its outline up at each paint. What the factories return has no parent yet, so the caller
 * must place it in a layout or widget that takes ownership.
 */
#include "modules/sequence/ui/sequence_dialog_parts.h"

#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kvq {

namespace {

// A drop-down whose arrow is the icon font's, drawn over the styled box.
class DialogComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class paints first, so the icon lands on top of the styled box.
        QComboBox::paintEvent(event);
        QPainter p(this);
        // The icon area starts 26 pixels from the right edge and is 22 wide, which leaves a 4
        // pixel margin.
        paintMaterialIcon(p, QRectF(width() - 26, 0, 22, height()), QStringLiteral("expand_more"),
            qcolor(tok().textDim), 20);
    }
};

} // namespace

QString paletteColorText(Argb color)
{
    // The mask drops the alpha byte and the zero padding keeps six digits: 0xFF00000A becomes
    // "#00000A".
    return QStringLiteral("#%1").arg(color & 0xffffffu, 6, 16, QLatin1Char('0')).toUpper();
}

ColorSquare::ColorSquare(Argb color, int size, QWidget* parent)
    : QAbstractButton(parent)
    , _color(color)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(paletteColorText(color));
}

void ColorSquare::setColor(Argb color)
{
    if (color == _color)
        return;
    _color = color;
    // The accessible name is the colour text, so it has to change along with the colour.
    setAccessibleName(paletteColorText(color));
    update();
}

void ColorSquare::setChosen(bool chosen)
{
    if (chosen == _chosen)
        return;
    _chosen = chosen;
    update();
}

void ColorSquare::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the 2 pixel outline reaches 1 pixel outwards; without this
    // inset the widget's edge would cut it off.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, qcolor(_color));
    const Tokens& t = tok();
    p.setPen(_chosen ? QPen(qcolor(t.ink), 2) : QPen(withOpacity(t.border, 0.8), 1));
    p.drawPath(path);
}

QLineEdit* dialogField(const QString& objectName, const QString& text, const QString& hint)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    // Without a hint the object name stands in, so assistive tools still have something to
    // announce.
    field->setAccessibleName(hint.isEmpty() ? objectName : hint);
    return field;
}

QComboBox* dialogComboBox(const QString& objectName)
{
    const Tokens& t = tok();
    auto* box = new DialogComboBox;
    box->setObjectName(objectName);
    // %2 is the text colour and serves the box, its list and the selected entry; keep the argument
    // order in step with the numbers.
    box->setStyleSheet(
        QStringLiteral("QComboBox{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
                       "padding:4px 8px;}QComboBox:focus{border:1px solid %4;}"
                       "QComboBox::drop-down{border:none;width:24px;}"
                       "QComboBox QAbstractItemView{background:%5;color:%2;"
                       "selection-background-color:%6;selection-color:%2;}")
            .arg(cssColor(t.surfaceAlt), cssColor(t.text), cssColor(t.border), cssColor(t.accent),
                cssColor(t.dialogBg), cssColor(t.selectedBg)));
    return box;
}

QLayout* labelledField(const QString& label, QWidget* field)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(makeLabel(label, 12, 500, "dim"));
    column->addWidget(field);
    return column;
}

QLabel* mutedLabel(const QString& text, double pixelSize)
{
    return makeLabel(text, pixelSize, 400, "muted");
}

QWidget* dialogDivider(double opacity)
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    // HexArgb writes the alpha into the colour name; the default format would lose the opacity.
    line->setStyleSheet(
        QStringLiteral("background:%1").arg(withOpacity(tok().border, opacity).name(QColor::HexArgb)));
    return line;
}

} // namespace kvq
