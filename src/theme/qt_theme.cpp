/*
 * Turns a set of colour tokens into the look of the whole application. applyTheme stores the
 * tokens, then gives Qt a palette, a font and a style sheet, while tok() returns the stored set to
 * views that colour themselves. The two builders work from their argument and not from the stored
 * set, so they can run for a theme that is not in effect. Colours enter the style sheet through
 * cssColor, which keeps their alpha.
 */
#include "theme/qt_theme.h"

#include "ui/ui_font.h"

#include <QApplication>

namespace kvq {

namespace {

// Holds a copy, so the object passed to applyTheme may go away afterwards. tok() hands out a
// reference to this one variable, so a kept reference shows the new colours after a theme change.
Tokens current = Tokens::light;

} // namespace

QColor withOpacity(Argb argb, double opacity)
{
    QColor c = qcolor(argb);
    // Scales the colour's own alpha instead of replacing it: opacity 0.5 on an alpha of 0.5 gives
    // 0.25.
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

QString cssColor(const QColor& color)
{
    // The plain name() would drop the alpha. The accent 0xFF075E91 at opacity 0.08 comes out as
    // #14075e91, 0x14 being 20 of 255.
    return color.name(QColor::HexArgb);
}

QString cssColor(Argb argb, double opacity)
{
    return cssColor(withOpacity(argb, opacity));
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
    // setColor without a group sets the role for every group, disabled included, so these muted
    // colours must come after the calls above or they would be overwritten.
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        p.setColor(QPalette::Disabled, role, qcolor(t.textMute));
    return p;
}

QString buildStyleSheet(const Tokens& t)
{
    QString s;
    // Between rules of equal weight the later one wins, so the general rules come before those for
    // roles. This one is the fallback text colour.
    s += QStringLiteral("QWidget{color:%1;}").arg(cssColor(t.text));
    s += QStringLiteral("QToolTip{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
                        "padding:4px 6px;font-size:11.5px;}")
             .arg(cssColor(t.tooltipBg), cssColor(t.text), cssColor(t.borderStrong));
    // Dialogs.
    s += QStringLiteral("QDialog#appDialog{background:%1;border:1px solid %2;}")
             .arg(cssColor(t.dialogBg), cssColor(t.border));
    s += QStringLiteral("QLabel#dialogTitle{color:%1;}").arg(cssColor(t.text));
    s += QStringLiteral("QDialog#appDialog QLabel{color:%1;}").arg(cssColor(t.textSub));
    s += QStringLiteral(
        "QLabel#pathBox{border:1px solid %1;border-radius:6px;padding:6px 8px;background:%2;}")
             .arg(cssColor(t.border), cssColor(t.surfaceAlt));
    // Fields and lists.
    s += QStringLiteral(
        "QLineEdit,QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:6px;"
        "padding:4px 6px;selection-background-color:%4;selection-color:%5;}")
             .arg(cssColor(t.surfaceAlt), cssColor(t.text), cssColor(t.border), cssColor(t.accent),
                 cssColor(t.onAccent));
    s += QStringLiteral("QLineEdit:focus,QPlainTextEdit:focus{border:1px solid %1;}").arg(cssColor(t.accent));
    s += QStringLiteral(
        "QListWidget{background:%1;border:none;border-top:1px solid %2;border-bottom:1px solid %2;}"
        "QListWidget::item{padding:4px;}QListWidget::item:selected{background:%3;color:%4;}")
             .arg(cssColor(t.surface), cssColor(t.border), cssColor(t.selectedBg), cssColor(t.text));
    // Buttons by role.
    s += QStringLiteral(
        "QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:6px 14px;}"
        "QPushButton:hover{background:%4;}QPushButton:disabled{color:%5;}")
             .arg(cssColor(t.surface), cssColor(t.text), cssColor(t.border), cssColor(t.accent, 0.08),
                 cssColor(t.textMute));
    // The role selector weighs as much as QPushButton:hover and comes later, so its background
    // also wins under the pointer. That is why this role needs a hover rule of its own, here the
    // accent at 0.85 opacity.
    s += QStringLiteral(
        "QPushButton[role=\"filled\"]{background:%1;color:%2;border:1px solid %1;font-weight:600;}"
        "QPushButton[role=\"filled\"]:hover{background:%3;}")
             .arg(cssColor(t.accent), cssColor(t.onAccent), cssColor(t.accent, 0.85));
    s += QStringLiteral(
        "QPushButton[role=\"outlined\"]{background:transparent;color:%1;border:1px solid %2;}")
             .arg(cssColor(t.accent), cssColor(t.borderStrong));
    s += QStringLiteral("QPushButton[role=\"text\"]{background:transparent;color:%1;border:none;}"
                        "QPushButton[role=\"text\"]:hover{background:%2;}")
             .arg(cssColor(t.accent), cssColor(t.accent, 0.08));
    s += QStringLiteral(
        "QPushButton[role=\"chip\"]{background:%1;color:%2;border:1px solid %3;border-radius:14px;"
        "padding:4px 10px;}")
             .arg(cssColor(t.surfaceAlt), cssColor(t.textSub), cssColor(t.border));
    // Text roles, also inside dialogs, whose own label colour would otherwise be the more specific.
    for (const QString& scope : { QString(), QStringLiteral("QDialog#appDialog ") })
        s += QStringLiteral("%5QLabel[role=\"sub\"]{color:%1;}%5QLabel[role=\"dim\"]{color:%2;}"
                            "%5QLabel[role=\"muted\"]{color:%3;}%5QLabel[role=\"danger\"]{color:%4;}")
                 .arg(cssColor(t.textSub), cssColor(t.textDim), cssColor(t.textMute), cssColor(t.danger),
                     scope);
    s += QStringLiteral("QScrollArea{background:transparent;border:none;}");
    return s;
}

void applyTheme(QApplication& app, const Tokens& palette)
{
    // Set first, because installing the palette and the style sheet sends change events, and a
    // widget that reads tok() while handling them must get the new colours.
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
