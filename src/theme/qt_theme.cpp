#include "theme/qt_theme.h"

#include "ui/ui_font.h"

#include <QApplication>

namespace kvq {

namespace {

Tokens current = Tokens::light;

QString css(Argb argb)
{
    const QColor c = qcolor(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString css(Argb argb, double opacity)
{
    const QColor c = withOpacity(argb, opacity);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

QColor withOpacity(Argb argb, double opacity)
{
    QColor c = qcolor(argb);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

QPalette buildPalette(const Tokens& t)
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, Argb argb) { p.setColor(role, qcolor(argb)); };
    set(QPalette::Window, t.bg);
    set(QPalette::WindowText, t.text);
    set(QPalette::Base, t.surfaceAlt);
    set(QPalette::AlternateBase, t.surface);
    set(QPalette::Text, t.text);
    set(QPalette::PlaceholderText, t.textMute);
    set(QPalette::Button, t.surface);
    set(QPalette::ButtonText, t.text);
    set(QPalette::BrightText, t.onAccent);
    set(QPalette::Highlight, t.accent);
    set(QPalette::HighlightedText, t.onAccent);
    set(QPalette::ToolTipBase, t.tooltipBg);
    set(QPalette::ToolTipText, t.text);
    set(QPalette::Link, t.accent);
    set(QPalette::LinkVisited, t.accent2);
    set(QPalette::Light, t.surface);
    set(QPalette::Midlight, t.surfaceAlt);
    set(QPalette::Mid, t.border);
    set(QPalette::Dark, t.borderStrong);
    set(QPalette::Shadow, t.shadow);
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, qcolor(t.textMute));
    return p;
}

QString buildStyleSheet(const Tokens& t)
{
    QString s;
    s += QStringLiteral("QWidget{color:%1;}").arg(css(t.text));
    s += QStringLiteral("QToolTip{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
                        "padding:4px 6px;font-size:11.5px;}")
             .arg(css(t.tooltipBg), css(t.text), css(t.borderStrong));
    // Dialogs.
    s += QStringLiteral("QDialog#appDialog{background:%1;border:1px solid %2;}")
             .arg(css(t.dialogBg), css(t.border));
    s += QStringLiteral("QLabel#dialogTitle{color:%1;}").arg(css(t.text));
    s += QStringLiteral("QDialog#appDialog QLabel{color:%1;}").arg(css(t.textSub));
    s += QStringLiteral(
        "QLabel#pathBox{border:1px solid %1;border-radius:6px;padding:6px 8px;background:%2;}")
             .arg(css(t.border), css(t.surfaceAlt));
    // Fields and lists.
    s += QStringLiteral(
        "QLineEdit,QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
        "padding:4px 6px;selection-background-color:%4;selection-color:%5;}")
             .arg(css(t.surfaceAlt), css(t.text), css(t.border), css(t.accent), css(t.onAccent));
    s += QStringLiteral("QLineEdit:focus,QPlainTextEdit:focus{border:1px solid %1;}").arg(css(t.accent));
    s += QStringLiteral(
        "QListWidget{background:%1;border:none;border-top:1px solid %2;border-bottom:1px solid %2;}"
        "QListWidget::item{padding:4px;}QListWidget::item:selected{background:%3;color:%4;}")
             .arg(css(t.surface), css(t.border), css(t.selectedBg), css(t.text));
    // Buttons by role.
    s += QStringLiteral(
        "QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:6px 14px;}"
        "QPushButton:hover{background:%4;}QPushButton:disabled{color:%5;}")
             .arg(css(t.surface), css(t.text), css(t.border), css(t.accent, 0.08), css(t.textMute));
    s += QStringLiteral(
        "QPushButton[role=\"filled\"]{background:%1;color:%2;border:1px solid %1;font-weight:600;}"
        "QPushButton[role=\"filled\"]:hover{background:%3;}")
             .arg(css(t.accent), css(t.onAccent), css(t.accent, 0.85));
    s += QStringLiteral(
        "QPushButton[role=\"outlined\"]{background:transparent;color:%1;border:1px solid %2;}")
             .arg(css(t.accent), css(t.borderStrong));
    s += QStringLiteral("QPushButton[role=\"text\"]{background:transparent;color:%1;border:none;}"
                        "QPushButton[role=\"text\"]:hover{background:%2;}")
             .arg(css(t.accent), css(t.accent, 0.08));
    s += QStringLiteral(
        "QPushButton[role=\"chip\"]{background:%1;color:%2;border:1px solid %3;border-radius:14px;"
        "padding:4px 10px;}")
             .arg(css(t.surfaceAlt), css(t.textSub), css(t.border));
    // Text roles, also inside dialogs, whose own label colour would otherwise be the more specific.
    for (const QString scope : { QString(), QStringLiteral("QDialog#appDialog ") })
        s += QStringLiteral("%5QLabel[role=\"sub\"]{color:%1;}%5QLabel[role=\"dim\"]{color:%2;}"
                            "%5QLabel[role=\"muted\"]{color:%3;}%5QLabel[role=\"danger\"]{color:%4;}")
                 .arg(css(t.textSub), css(t.textDim), css(t.textMute), css(t.danger), scope);
    s += QStringLiteral("QScrollArea{background:transparent;border:none;}");
    return s;
}

void applyTheme(QApplication& app, const Tokens& palette)
{
    current = palette;
    app.setPalette(buildPalette(palette));
    app.setFont(uiFont(12));
    app.setStyleSheet(buildStyleSheet(palette));
}

const Tokens& tok()
{
    return current;
}

} // namespace kvq
