#include "ui/module_bars.h"

#include "theme/qt_theme.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kvq {

namespace {

constexpr int shadowWidth = 10;

class PanelFrame : public QWidget {
public:
    PanelFrame(const ModuleUiContext& ctx, const ModulePanelFrame& spec, QWidget* body)
        : _tokens(ctx.tok ? *ctx.tok : tok())
        , _left(spec.left)
        , _floating(spec.floating)
    {
        setObjectName(spec.name);
        const double width = _left ? ctx.leftPanelWidth : ctx.rightPanelWidth;
        setFixedWidth(qRound(width) + (_floating ? shadowWidth : 0));
        auto* outer = new QVBoxLayout(this);
        outer->setSpacing(0);
        const int shadowLeft = _floating && !_left ? shadowWidth : 0;
        const int shadowRight = _floating && _left ? shadowWidth : 0;
        if (_floating)
            outer->setContentsMargins(1 + shadowLeft, 1, 1 + shadowRight, 1);
        else
            outer->setContentsMargins(_left ? 0 : 1, 0, _left ? 1 : 0, 0);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(12, 8, 8, 6);
        header->setSpacing(4);
        QLabel* title = makeLabel(spec.title, 13, 600);
        title->setObjectName(QStringLiteral("modulePanelTitle"));
        header->addWidget(title, 1);
        if (ctx.panelControls)
            if (QWidget* controls = ctx.panelControls(_left))
                header->addWidget(controls);
        outer->addLayout(header);

        if (!spec.scrollBody) {
            outer->addWidget(body, 1);
            return;
        }
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Otherwise a body that starts to need the bar narrows, its rows wrap anew and the controls
        // jump under the pointer.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->viewport()->setAutoFillBackground(false);
        body->setAutoFillBackground(false);
        scroll->setWidget(body);
        outer->addWidget(scroll, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const Tokens& t = _tokens;
        if (!_floating) {
            p.fillRect(rect(), qcolor(t.surface));
            p.fillRect(QRect(_left ? width() - 1 : 0, 0, 1, height()), qcolor(t.border));
            return;
        }
        const QRect card = _left ? rect().adjusted(0, 0, -shadowWidth, 0) : rect().adjusted(shadowWidth, 0, 0, 0);
        const QRect shadow
            = _left ? QRect(card.right() + 1, 0, shadowWidth, height()) : QRect(0, 0, shadowWidth, height());
        QLinearGradient shade(_left ? card.right() : card.left(), 0, _left ? width() : 0, 0);
        shade.setColorAt(0, withOpacity(t.shadow, t.shadowOpacity));
        shade.setColorAt(1, withOpacity(t.shadow, 0));
        p.fillRect(shadow, shade);
        p.fillRect(card, qcolor(t.surface));
        p.setPen(qcolor(t.border));
        p.drawRect(card.adjusted(0, 0, -1, -1));
    }

private:
    Tokens _tokens;
    bool _left;
    bool _floating;
};

} // namespace

QWidget* buildModulePanelFrame(const ModuleUiContext& ctx, const ModulePanelFrame& frame, QWidget* body)
{
    return new PanelFrame(ctx, frame, body);
}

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
    while (row->count() - 1 < texts.size()) {
        QLabel* label = makeLabel(QString(), size);
        label->setObjectName(QStringLiteral("statusItem"));
        label->setTextFormat(Qt::PlainText);
        row->insertWidget(row->count() - 1, label);
    }
    while (row->count() - 1 > texts.size()) {
        QLayoutItem* item = row->takeAt(row->count() - 2);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto* label = static_cast<QLabel*>(row->itemAt(static_cast<int>(i))->widget());
        setTextIfChanged(label, texts[i]);
        const QString& wanted = i == texts.size() - 1 ? lastStyle : style;
        if (label->styleSheet() != wanted)
            label->setStyleSheet(wanted);
    }
}

} // namespace kvq
