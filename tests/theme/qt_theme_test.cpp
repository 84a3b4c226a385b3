/*
 * Applies both palettes to the running application, reads the colours back through Qt, and checks
 * the alpha arithmetic for single colours. The theme is state of the whole application, so each
 * applyTheme call replaces the one before it.
 */
#include "theme/qt_theme.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(QtTheme, PaletteAndStyleSheetFollowTheChosenTokens)
{
    auto& app = *qApp;
    applyTheme(static_cast<QApplication&>(app), Tokens::dark);
    EXPECT_EQ(tok().text, 0xFFF8FBFFu);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), qcolor(Tokens::dark.bg));
    EXPECT_EQ(QApplication::palette().color(QPalette::ToolTipBase), qcolor(Tokens::dark.tooltipBg));
    EXPECT_TRUE(app.property("styleSheet").toString().contains(QStringLiteral("border-radius:6px")));

    applyTheme(static_cast<QApplication&>(app), Tokens::light);
    EXPECT_EQ(tok().text, 0xFF0B1524u);
    QLabel label(QStringLiteral("x"));
    // The label is never shown, so it has to be polished by hand before its palette reflects the
    // style sheet.
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), qcolor(Tokens::light.text));
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText),
        qcolor(Tokens::light.textMute));
}

TEST(QtTheme, OpacityScalesTheAlpha)
{
    EXPECT_EQ(withOpacity(0xFF4CC9F0, 0.16).alpha(), qRound(255 * 0.16));
    // Opacity multiplies the alpha already there: 0x80 is 128, and half of that is 64.
    EXPECT_EQ(withOpacity(0x804CC9F0, 0.5).alpha(), 64);
    EXPECT_EQ(withOpacity(0xFF4CC9F0, 0.16).rgb() & 0xFFFFFF, 0x4CC9F0u);
}

} // namespace
} // namespace kvq
