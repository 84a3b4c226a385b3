/*
 * Checks the help content and the dialog that shows it. The content comes from helpSections(),
 * whose positions are also the indexes given to select() and page(), so moving a section changes
 * the numbers used throughout these tests. Links go through a callback passed to the dialog, which
 * lets a test record them without starting a browser.
 */
#include "ui/help_pages.h"
#include "update/update_service.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(HelpDialog, SectionsInTheirOrder)
{
    // One entry per section in display order; adding or removing a help item means changing its
    // count here. The last section has no items.
    const QList<qsizetype> counts = { 13, 13, 9, 10, 6, 17, 5, 0 };
    ASSERT_EQ(helpSections().size(), counts.size());
    for (qsizetype i = 0; i < counts.size(); ++i)
        EXPECT_EQ(helpSections()[i].items.size(), counts[i]) << helpSections()[i].name.toStdString();
    EXPECT_EQ(helpSections().first().name, "首页与模块");
    EXPECT_EQ(helpSections().last().name, "关于");
}

TEST(HelpDialog, OpensAtTheFirstSectionAndKeepsEachPagesScroll)
{
    // The second run shows that a new dialog does not take over the section selected in the one
    // before.
    for (int run = 0; run < 2; ++run) {
        HelpDialog dialog(nullptr, [](const QUrl&) {});
        dialog.show();
        EXPECT_EQ(dialog.selected(), 0) << "always opens at the first section";
        dialog.select(5);
        auto* mechanism = qobject_cast<QScrollArea*>(dialog.page(5));
        ASSERT_NE(mechanism, nullptr);
        // The dialog is shown and the page selected before this, because the scroll range depends
        // on the layout.
        mechanism->verticalScrollBar()->setValue(mechanism->verticalScrollBar()->maximum());
        const int scrolled = mechanism->verticalScrollBar()->value();
        EXPECT_GT(scrolled, 0) << "the long page scrolls";
        dialog.select(7);
        dialog.select(5);
        EXPECT_EQ(mechanism->verticalScrollBar()->value(), scrolled);
        // Selecting the current section again keeps it selected and does not toggle it.
        dialog.select(5);
        EXPECT_EQ(dialog.selected(), 5);
    }
}

TEST(HelpDialog, AboutOpensOnlyTheMakersSite)
{
    QList<QUrl> opened;
    HelpDialog dialog(nullptr, [&](const QUrl& url) { opened.append(url); });
    dialog.show();
    dialog.select(7);
    QTest::mouseClick(dialog.findChild<QToolButton*>("siteButton"), Qt::LeftButton);
    QTest::mouseClick(dialog.findChild<QPushButton*>("siteLink"), Qt::LeftButton);
    // Both controls lead to the same address, and each click opens it once.
    EXPECT_EQ(opened, QList<QUrl>({ makerSiteUrl(), makerSiteUrl() }));
    EXPECT_EQ(makerSiteUrl().scheme(), "https");
}

TEST(HelpDialog, TheDataFolderAndThePlatformAreTheOnesThisRunUses)
{
#if defined(Q_OS_LINUX)
    const QString platform = QStringLiteral("Linux");
    const QString folder = QDir::toNativeSeparators(qEnvironmentVariable("XDG_DATA_HOME") + "/ZVK");
#else
    const QString platform = QStringLiteral("Windows");
    const QString folder = QDir::toNativeSeparators(qEnvironmentVariable("APPDATA") + "/ZVK");
#endif
    QString where;
    // The item is found by its title; if that title changes, the text stays empty and the checks
    // below fail.
    for (const HelpItem& item : helpSections().first().items)
        if (item.title == QStringLiteral("数据保存在哪里"))
            where = item.body;
    EXPECT_TRUE(where.contains(folder)) << where.toStdString();
    EXPECT_TRUE(where.contains(platform)) << where.toStdString();
    // The text must show the resolved folder, not the name of the variable.
    EXPECT_FALSE(where.contains("%APPDATA%")) << where.toStdString();

    HelpDialog dialog(nullptr, [](const QUrl&) {});
    QStringList about;
    // The page's labels can be read without showing the dialog or selecting the section.
    for (auto* label : dialog.page(7)->findChildren<QLabel*>())
        about << label->text();
    EXPECT_TRUE(about.contains(QStringLiteral("V") + runningVersion() + "（" + platform + " 版）"))
        << about.join('|').toStdString();
}

} // namespace
} // namespace kvq
