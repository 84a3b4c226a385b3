/*
 * Checks the start page with its module cards and recent documents, and the texts and placement of
 * the brand menu. The fixture backs the page with real storage in a temporary folder and records
 * what its callbacks report, so a click is judged by the ids and paths that arrive. Tests reach
 * the recent list through a second store on the same storage, which shows that changes made on the
 * page are saved.
 */
#include "persistence/storage.h"
#include "platform/user_folders.h"
#include "ui/brand_menu.h"
#include "ui/home_view.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Collects the labels not hidden below root, even if root itself is not on screen, so a hidden
// hint does not count as shown.
QStringList labelTexts(QWidget* root)
{
    QStringList all;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root))
            all.append(label->text());
    return all;
}

// The members depend on their order: the folders need the temporary path and the storage needs the
// folders. The temporary folder is destroyed last.
class Home : public ::testing::Test {
protected:
    Home()
        : folders(dir.path())
        , storage(folders)
    {
        storage.init();
    }
    // Builds a page from the current storage, so recent entries have to be stored before the call.
    // The callbacks write to the fixture, and the events are processed so that the layout is ready
    // for clicks.
    std::unique_ptr<HomeView> page()
    {
        HomeActions actions;
        actions.onStartModule = [this](const ModulePtr& m) { started.append(m->id()); };
        actions.onOpenRecent = [this](const ModulePtr& m, const RecentDoc& d) { opened.append(d.path); };
        auto view = std::make_unique<HomeView>(
            RecentStore(storage), builtInModules(), [](const QString& id) { return moduleById(id); },
            actions);
        view->resize(1200, 1400);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    QTemporaryDir dir;
    FixedUserFolders folders;
    Storage storage;
    QStringList started;
    QStringList opened;
};

TEST_F(Home, ListsEveryModuleAndOnlyAvailableCardsStartOne)
{
    auto view = page();
    const auto cards = view->findChildren<ClickableFrame*>(QStringLiteral("moduleCard"));
    ASSERT_EQ(cards.size(), 6);
    QStringList order;
    for (auto* card : cards)
        order.append(card->accessibleName());
    EXPECT_EQ(order, QStringList({ "architecture", "linkage", "sequence", "structure", "elec", "pid" }));
    EXPECT_TRUE(labelTexts(cards.last()).contains(QStringLiteral("未开放")));
    EXPECT_NE(cards.last()->graphicsEffect(), nullptr);
    // The unavailable card ignores its click, so only the third card's module ends up in the list.
    QTest::mouseClick(cards.last(), Qt::LeftButton);
    QTest::mouseClick(cards[2], Qt::LeftButton);
    EXPECT_EQ(started, QStringList({ "sequence" }));
}

TEST_F(Home, RecentRowsOpenRemoveAndClear)
{
    {
        auto view = page();
        EXPECT_TRUE(
            labelTexts(view.get()).contains(QStringLiteral("还没有打开过文档。从上面选一个类型开始吧。")));
    }
    RecentStore recent(storage);
    recent.remember(QStringLiteral("gone"), QStringLiteral("/w/x.gone.json"), 1000);
    // The later time puts this entry first, although it was stored second.
    recent.remember(QStringLiteral("sequence"), QStringLiteral("/w/a.seq.json"), 2000);
    auto view = page();
    ASSERT_EQ(view->shownRecent().size(), 2);
    QStringList texts = labelTexts(view.get());
    // An id without a module is shown as it is, in place of a module name.
    EXPECT_TRUE(texts.contains(QStringLiteral("gone · /w/x.gone.json"))) << texts.join('|').toStdString();

    auto rows = view->findChildren<ClickableFrame*>(QStringLiteral("recentRow"));
    ASSERT_EQ(rows.size(), 2);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QTest::mouseClick(rows[1], Qt::LeftButton); // no module has its id: the row does nothing
    EXPECT_EQ(opened, QStringList({ "/w/a.seq.json" }));

    view->removeRecent(view->shownRecent().first());
    EXPECT_EQ(view->shownRecent().size(), 1);
    // The page removed the entry through its own store; reading it here proves that the change
    // reached the storage.
    EXPECT_EQ(recent.load().size(), 1);
    view->clearRecent();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recent.load().isEmpty());
    EXPECT_TRUE(
        labelTexts(view.get()).contains(QStringLiteral("还没有打开过文档。从上面选一个类型开始吧。")));
}

TEST(HomeTexts, RecentTimeAndBrandMenuPlacement)
{
    EXPECT_EQ(recentTimeText(QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime)),
        QStringLiteral("2026-03-07 09:05"));
    // The results fit a left edge of at most the width less 212, but never below 8. For 900 in
    // 1000 that gives 788; for 100 in 219 the limit would be 7, so 8 wins.
    EXPECT_EQ(brandMenuLeft(100, 219), 8);
    EXPECT_EQ(brandMenuLeft(100, 1000), 100);
    EXPECT_EQ(brandMenuLeft(900, 1000), 788);
    EXPECT_EQ(brandMenuLeft(2, 1000), 8);

    BrandMenuButton button([] { return builtInModules(); }, [](const QString&) {});
    EXPECT_EQ(button.label(), QStringLiteral("Tessaly"));
    button.refresh(moduleById(QStringLiteral("elec")), true);
    EXPECT_EQ(button.label(), QStringLiteral("电气架构推理设计"));
}

} // namespace
} // namespace kvq
