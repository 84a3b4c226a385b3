#include "ui/side_panel_frame.h"

#include "theme/qt_theme.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kvq {

SidePanelFrame::SidePanelFrame(
    const ModuleUiContext& ctx, bool left, bool floating, SidePanelLook look, QWidget* body)
    : _tokens(ctx.tok ? *ctx.tok : tok())
    , _left(left)
    , _floating(floating)
    , _look(std::move(look))
{
    setObjectName(_look.name);
    const int shadowWidth = _look.shadowWidth;
    const double width = left ? ctx.leftPanelWidth : ctx.rightPanelWidth;
    setFixedWidth(qRound(width) + (floating ? shadowWidth : 0));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    const int shadowLeft = floating && !left ? shadowWidth : 0;
    const int shadowRight = floating && left ? shadowWidth : 0;
    if (floating)
        outer->setContentsMargins(1 + shadowLeft, 1, 1 + shadowRight, 1);
    else
        outer->setContentsMargins(left ? 0 : 1, 0, left ? 1 : 0, 0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 8, 6);
    header->setSpacing(4);
    QLabel* title = makeLabel(_look.title, 13, 600);
    title->setObjectName(_look.titleName);
    header->addWidget(title, 1);
    if (ctx.panelControls)
        if (QWidget* controls = ctx.panelControls(left))
            header->addWidget(controls);
    outer->addLayout(header);

    if (!_look.scrolls) {
        outer->addWidget(body, 1);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new TallScrollBar);
    // The bar's room is kept even when nothing scrolls: otherwise content that grows enough to
    // need it narrows the body, the chip rows wrap anew and the controls jump under the pointer.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

void SidePanelFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Tokens& t = _tokens;
    if (!_floating) {
        p.fillRect(rect(), qcolor(t.surface));
        p.fillRect(QRect(_left ? width() - 1 : 0, 0, 1, height()), qcolor(t.border));
        return;
    }
    const int shadowWidth = _look.shadowWidth;
    const QRect card = _left ? rect().adjusted(0, 0, -shadowWidth, 0) : rect().adjusted(shadowWidth, 0, 0, 0);
    const QRect shadow
        = _left ? QRect(card.right() + 1, 0, shadowWidth, height()) : QRect(0, 0, shadowWidth, height());
    QLinearGradient shade(_left ? card.right() : card.left(), 0, _left ? width() : 0, 0);
    QColor clear = _look.shadow;
    clear.setAlpha(0);
    shade.setColorAt(0, _look.shadow);
    shade.setColorAt(1, clear);
    p.fillRect(shadow, shade);
    p.fillRect(card, qcolor(t.surface));
    p.setPen(qcolor(_look.floatingBorder));
    p.drawRect(card.adjusted(0, 0, -1, -1));
}

} // namespace kvq
