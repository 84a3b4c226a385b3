#include "modules/elec/ui/elec_ui_parts.h"

#include "text/number_format.h"
#include "theme/qt_theme.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/ui_font.h"
#include "ui/widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <optional>

namespace kvq {

namespace {

template <class Label> Label* styled(Label* label, double pixelSize, int weight, Argb color)
{
    label->setFont(uiFont(pixelSize, weight));
    label->setTextFormat(Qt::PlainText);
    setElecLabelColor(label, color);
    return label;
}

} // namespace

QLabel* elecLabel(const QString& text, double pixelSize, int weight, Argb color)
{
    return styled(new QLabel(text), pixelSize, weight, color);
}

ElidedLabel* elecElidedLabel(const QString& text, double pixelSize, int weight, Argb color)
{
    auto* label = styled(new ElidedLabel(QString()), pixelSize, weight, color);
    label->setFullText(text);
    return label;
}

void setElecLabelColor(QLabel* label, Argb color)
{
    // A style sheet of its own wins over the dialogs' label colour.
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(cssColor(color)));
}

QPushButton* elecOutlinedButton(
    const QString& text, const QString& icon, const Tokens& t, std::function<void()> onClick)
{
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(uiFont(11.5, 600));
    if (!icon.isEmpty())
        button->setIcon(materialIcon(icon, qcolor(t.accent), 16));
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:8px;"
                       "padding:5px 10px;}QPushButton:hover{background:%3;}")
            .arg(cssColor(t.accent), cssColor(t.borderStrong), cssColor(t.accent, 0.08)));
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

QPushButton* elecSmallButton(const QString& text, const Tokens& t, std::function<void()> onClick)
{
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(uiFont(10));
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:6px;"
                       "padding:3px 8px;}QPushButton:hover{background:%3;}")
            .arg(cssColor(t.accent), cssColor(t.border), cssColor(t.accent, 0.08)));
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

QPushButton* elecIconButton(
    const QString& icon, const QString& text, Argb color, std::function<void()> onClick)
{
    auto* button = new QPushButton;
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(materialIcon(icon, qcolor(color), 16));
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setFixedSize(28, 28);
    button->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;border-radius:6px;"
                                         "padding:0;}QPushButton:hover{background:%1;}")
                              .arg(cssColor(color, 0.12)));
    QObject::connect(button, &QPushButton::clicked, button, [onClick = std::move(onClick)] { onClick(); });
    return button;
}

QLineEdit* elecField(const QString& objectName, const QString& hint)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    return edit;
}

QWidget* elecLabelled(const QString& label, QWidget* input, const Tokens& t)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(elecLabel(label, 11, 700, t.textDim));
    column->addWidget(input);
    return box;
}

QPushButton* elecChip(const QString& text, bool checkable)
{
    const Tokens& t = tok();
    auto* chip = new QPushButton(text);
    chip->setCheckable(checkable);
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(uiFont(11));
    chip->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:12px;"
                       "padding:3px 10px;}QPushButton:checked{background:%4;color:%5;"
                       "border-color:%5;font-weight:600;}")
            .arg(cssColor(t.surfaceAlt), cssColor(t.textSub), cssColor(t.border), cssColor(t.accent, 0.14),
                cssColor(t.accent)));
    return chip;
}

QFrame* elecBox(const QString& objectName, Argb background, Argb border, int radius)
{
    auto* box = new QFrame;
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground);
    setElecBoxBorder(box, background, border, radius);
    return box;
}

void setElecBoxBorder(QFrame* box, Argb background, Argb border, int radius)
{
    const QString sheet = QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:%4px;}")
                              .arg(box->objectName(), cssColor(background), cssColor(border))
                              .arg(radius);
    if (box->styleSheet() != sheet)
        box->setStyleSheet(sheet);
}

// A strip on the panel colour whose items wrap onto further lines.
QWidget* elecHeaderStrip(const Tokens& t, const QList<QWidget*>& items, const QMargins& margins)
{
    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("elecPageHeader"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(
        QStringLiteral("#elecPageHeader{background:%1;border:none;border-bottom:1px solid %2;}")
            .arg(cssColor(t.surface), cssColor(t.border)));
    // The wrapping row places its items over its whole rectangle: the free space goes around it.
    auto* frame = new QVBoxLayout(strip);
    frame->setContentsMargins(margins);
    auto* row = new QWidget;
    auto* flow = new WrapLayout(row, 10);
    for (QWidget* item : items)
        flow->addWidget(item);
    frame->addWidget(row);
    return strip;
}

// A vertically scrolling column with free space around it; the layout takes the content.
QVBoxLayout* elecScrollingColumn(QWidget* page, int margin)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(10);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(elecScroll(content));
    return column;
}

// Items that wrap, in a widget of their own.
QWidget* elecWrapRow(const QList<QWidget*>& items, int gap)
{
    auto* box = new QWidget;
    auto* flow = new WrapLayout(box, gap);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* item : items)
        flow->addWidget(item);
    return box;
}

QString elecIoSlash(qint64 di, qint64 dout, qint64 ai, qint64 aout)
{
    return QStringLiteral("%1/%2/%3/%4").arg(di).arg(dout).arg(ai).arg(aout);
}

qsizetype elecCabinetCount(const ElecDoc& doc)
{
    return doc.cabinetSpecs.isEmpty() ? elecCabinets(doc).size() : doc.cabinetSpecs.size();
}

qint64 elecIoTotal(const ElecCabinetSpec& c)
{
    return saturatingAdd(saturatingAdd(c.ioDi, c.ioDo), saturatingAdd(c.ioAi, c.ioAo));
}

const QList<ElecIoRow>& elecKeptIoRows(const ElecDoc& doc)
{
    // The lists are held, so their data cannot be reused by other lists while kept: equal data
    // pointers mean the same content.
    struct Kept {
        QList<ElecDeviceSpec> devices;
        QList<ElecComponent> components;
        QList<ElecCabinetSpec> cabinets;
        ElecDesignBasis basis;
        QList<ElecIoRow> rows;
    };
    thread_local std::optional<Kept> kept;
    const auto same = [](const auto& held, const auto& now) {
        return held.constData() == now.constData() && held.size() == now.size();
    };
    if (!kept || !same(kept->devices, doc.devices) || !same(kept->components, doc.components)
        || !same(kept->cabinets, doc.cabinetSpecs) || !(kept->basis == doc.basis))
        kept = Kept { doc.devices, doc.components, doc.cabinetSpecs, doc.basis, elecIoRows(doc) };
    return kept->rows;
}

QWidget* elecPageBackground(const Tokens& t, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("elecPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#elecPage{background:%1;}").arg(cssColor(t.bg)));
    return page;
}

QScrollArea* elecScroll(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

} // namespace kvq
