#include "ui/ui_font.h"

#include <algorithm>

namespace kvq {

namespace {
double textScale = 1.0;
} // namespace

void setUiTextScale(double scale) { textScale = scale; }

double uiTextScale() { return textScale; }

QStringList uiFontFamilies()
{
    return { QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif") };
}

QFont uiFont(double pixelSize, int weight)
{
    QFont font;
    font.setFamilies(uiFontFamilies());
    font.setPixelSize(std::max(1, qRound(pixelSize * textScale)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

QFont uiMonoFont(double pixelSize)
{
    QFont font(QStringLiteral("Consolas"));
    font.setFamilies({ QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("Liberation Mono"), QStringLiteral("monospace") });
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(1, qRound(pixelSize * textScale)));
    return font;
}

} // namespace kvq
