/*
 * Shows the figures that cycleStatsRows() derives from the project and its critical ids as
 * captioned lines in a fixed-width dialog. All the work happens in the constructor, which copies
 * the texts into labels and keeps no link to the controller. A dialog that stays open therefore
 * goes on showing the figures it was built with. openCycleStatsDialog() builds the dialog on the
 * stack and runs it, so each opening computes the figures afresh.
 */
#include "modules/sequence/ui/cycle_stats_dialog.h"

#include "modules/sequence/cycle_stats.h"
#include "modules/sequence/ui/sequence_dialog_parts.h"
#include "modules/sequence/ui/sequence_dialogs.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvq {

CycleStatsDialog::CycleStatsDialog(QWidget* context, AppController& controller)
    : AppDialog(context)
{
    const Tokens& t = tok();
    setWindowTitle(QStringLiteral("节拍统计"));
    auto* frame = new QWidget(this);
    frame->setFixedWidth(460);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(QStringLiteral("insights"), qcolor(t.accent), 20));
    header->addWidget(icon);
    header->addWidget(makeLabel(QStringLiteral("节拍统计"), 16, 700), 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeStats"));
    close->setIcon(materialIcon(QStringLiteral("close"), qcolor(t.textDim), 18));
    close->setIconSize(QSize(18, 18));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("关闭"));
    connect(close, &QToolButton::clicked, this, [this] { reject(); });
    header->addWidget(close);
    column->addLayout(header);
    column->addSpacing(8);
    column->addWidget(dialogDivider());

    const auto rows = cycleStatsRows(controller.project(), controller.criticalIds());
    // The header already ends in a divider, so the fainter ones go only between rows: none stands
    // above the first row or below the last.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            column->addWidget(dialogDivider(0.6));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 10, 0, 10);
        row->setSpacing(16);
        row->addWidget(mutedLabel(rows[i].first, 12.5));
        // The value takes all the width the caption leaves and is elided when too long, so the
        // frame keeps its 460 pixels. A value alone says nothing to a screen reader, hence the
        // caption as its accessible name.
        ElidedLabel* value = makeElidedLabel(rows[i].second, 12.5, 600);
        value->setObjectName(QStringLiteral("statValue"));
        value->setAccessibleName(rows[i].first);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value, 1);
        column->addLayout(row);
    }
    body()->addWidget(frame);
}

void openCycleStatsDialog(QWidget* context, AppController& controller)
{
    CycleStatsDialog dialog(context, controller);
    dialog.run();
}

} // namespace kvq
