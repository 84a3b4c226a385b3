/*
 * Builds the frames, gaps and status bar that modules place around their content, and refreshes
 * the status texts in place. buildModuleStatusBar() makes the bar once and returns pointers into
 * it; setStatusItems() is then called on that result whenever the texts change. The two share one
 * rule: the item layout holds labels followed by a single trailing stretch, and the index
 * arithmetic counts on it.
 */
#include "ui/module_bars.h"

#include "theme/qt_theme.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace kvq {

QWidget* toolbarGap(int width)
{
    auto* spacer = new QWidget;
    spacer->setFixedWidth(width);
    return spacer;
}

QFrame* toolbarGroup(const Tokens& t, const QString& name)
{
    auto* box = new QFrame;
    box->setObjectName(name);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The selector names the box itself, so the border and background do not spread to the
    // controls inside it.
    box->setStyleSheet(QStringLiteral("#%1{border:1px solid %2;border-radius:8px;background:%3;}")
                           .arg(name, cssColor(t.border), cssColor(t.surface)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    return box;
}

double toolbarFontSize(const ModuleUiContext& ctx, double size)
{
    return ctx.toolFont ? ctx.toolFont(size) : size;
}

void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

ModuleStatusBar buildModuleStatusBar(const ModuleUiContext& ctx, const QString& name, const QString& hint)
{
    const Tokens& t = tok();
    ModuleStatusBar out;
    out.bar = new QFrame;
    out.bar->setObjectName(name);
    out.bar->setFixedHeight(32);
    out.bar->setStyleSheet(QStringLiteral("#%1{background:%2;border:none;border-top:1px solid %3;}")
                               .arg(name, cssColor(t.surface), cssColor(t.border)));
    auto* row = new QHBoxLayout(out.bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area and its content stay transparent so that the bar's own surface colour shows
    // through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"
                                         "QScrollBar:horizontal{height:4px;}"));
    auto* texts = new QWidget;
    out.items = new QHBoxLayout(texts);
    out.items->setContentsMargins(0, 0, 0, 0);
    out.items->setSpacing(14);
    out.items->addStretch(1);
    scroll->setWidget(texts);
    row->addWidget(scroll, 1);

    out.unsaved = makeLabel(QStringLiteral("● 未保存"), toolbarFontSize(ctx, 11), 600);
    out.unsaved->setObjectName(QStringLiteral("unsavedMark"));
    out.unsaved->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(t.warn)));
    row->addWidget(out.unsaved);
    QLabel* keys = makeLabel(hint, toolbarFontSize(ctx, 10));
    keys->setObjectName(QStringLiteral("shortcutHint"));
    keys->setStyleSheet(QStringLiteral("color:%1;").arg(cssColor(t.textMute)));
    row->addWidget(keys);
    return out;
}

void setStatusItems(const ModuleStatusBar& bar, const QStringList& texts, double size, const QString& style,
    const QString& lastStyle)
{
    QHBoxLayout* row = bar.items;
    // The stretch is not a label, hence the minus one. With one label and three texts count() is
    // 2, so two labels are inserted, each just before the stretch.
    while (row->count() - 1 < texts.size()) {
        QLabel* label = makeLabel(QString(), size);
        label->setObjectName(QStringLiteral("statusItem"));
        label->setTextFormat(Qt::PlainText);
        row->insertWidget(row->count() - 1, label);
    }
    while (row->count() - 1 > texts.size()) {
        // Index count() - 2 is the last label. Deleting a layout item does not delete its widget,
        // so both are deleted here.
        QLayoutItem* item = row->takeAt(row->count() - 2);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* label = static_cast<QLabel*>(row->itemAt(static_cast<int>(i))->widget());
        setTextIfChanged(label, texts[i]);
        // The style is checked for every label because the last place moves: when a text is
        // appended, the label that was last goes back to `style`. A single text gets `lastStyle`.
        const QString& wanted = i == texts.size() - 1 ? lastStyle : style;
        if (label->styleSheet() != wanted)
            label->setStyleSheet(wanted);
    }
}

} // namespace kvq
