/*
 * Shows the configuration hint as a styled label placed directly in the context's window, found
 * again by its object name.
 */
#include "ui/dialogs/ai_config_hint.h"

#include "ai/ai_config.h"
#include "theme/qt_theme.h"
#include "ui/ui_font.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>

namespace kvq {

void showAiConfigHint(QWidget* context)
{
    if (!context)
        return;
    QWidget* window = context->window();
    // Deleting null does nothing, so the first call needs no check.
    delete window->findChild<QLabel*>(QStringLiteral("aiConfigHint"), Qt::FindDirectChildrenOnly);
    const Tokens& t = tok();
    auto* hint = new QLabel(AiConfig::configHint(), window);
    hint->setObjectName(QStringLiteral("aiConfigHint"));
    hint->setFont(uiFont(11.5));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral(
        "#aiConfigHint{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:10px 14px;}")
                            .arg(cssColor(t.tooltipBg), cssColor(t.text), cssColor(t.borderStrong)));
    const int width = std::max(120, window->width() - 32);
    // The width must be fixed before adjustSize, because the wrapped text's height, used by move,
    // depends on it.
    hint->setFixedWidth(width);
    hint->adjustSize();
    hint->move(16, window->height() - hint->height() - 16);
    hint->show();
    hint->raise();
    // With the hint as context, the timer is dropped if a newer hint deletes this one first.
    QTimer::singleShot(4000, hint, &QObject::deleteLater);
}

} // namespace kvq
