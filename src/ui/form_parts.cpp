/*
 * Builds small form widgets with common spacing, fonts and roles for use in dialogs. The widgets
 * are returned without a parent, so the caller has to place each in a layout or parent widget that
 * then owns it. Functions that take widgets put them into the box or scroll area they return,
 * which becomes their parent.
 */
#include "ui/form_parts.h"

#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

QLineEdit* formField(const QString& objectName, const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setObjectName(objectName);
    field->setAccessibleName(objectName);
    return field;
}

QWidget* labelledFormField(const QString& label, QLineEdit* field, const QString& unit, const QString& help)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!label.isEmpty())
        column->addWidget(makeLabel(label, 12, 500, "dim"));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(field, 1);
    if (!unit.isEmpty())
        row->addWidget(makeLabel(unit, 12, 400, "dim"));
    column->addLayout(row);
    if (!help.isEmpty()) {
        QLabel* line = makeLabel(help, 11, 400, "muted");
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return box;
}

QWidget* formPair(QWidget* left, QWidget* right)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return box;
}

QCheckBox* formCheck(const QString& text, bool checked)
{
    auto* box = new QCheckBox(text);
    box->setChecked(checked);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

QPushButton* formChip(const QString& text, std::function<void()> onClick, double pixelSize)
{
    auto* chip = new QPushButton(text);
    // In a QDialog push buttons are auto-default, so without this Enter in a text field could
    // press the chip.
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(uiFont(pixelSize));
    chip->setProperty("role", QStringLiteral("chip"));
    QObject::connect(chip, &QPushButton::clicked, chip, [onClick = std::move(onClick)] { onClick(); });
    return chip;
}

QLabel* formNote(const QString& text, double pixelSize)
{
    QLabel* note = makeLabel(text, pixelSize, 400, "sub");
    // Shows markup-like characters in text as they are; automatic detection could treat them as
    // rich text.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    return note;
}

QScrollArea* transparentScrollArea(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    // The form lies on the dialog's own colour; setWidget gives the content a filled background.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

QWidget* scrolledForm(QWidget* content, int width, int maxHeight)
{
    content->setFixedWidth(width);
    QScrollArea* area = transparentScrollArea(content);
    // Leaves room for the vertical bar beside the content. The horizontal bar is off, so content
    // wider than the viewport would be cut.
    area->setFixedWidth(width + area->verticalScrollBar()->sizeHint().width() + 4);
    // Style sheet fonts apply once a widget is polished, so this has to come before the size hint
    // is read.
    content->ensurePolished();
    // With maxHeight 480, content of 300 gives a minimum of 308, while content of 900 is held at
    // 480 and scrolls.
    area->setMinimumHeight(std::min(content->sizeHint().height() + 8, maxHeight));
    area->setMaximumHeight(maxHeight);
    return area;
}

} // namespace kvq
