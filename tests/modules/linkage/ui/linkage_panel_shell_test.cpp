// The mechanism panel bodies inside the application's shell.

#include "modules/linkage/linkage_commands.h"
#include "modules/linkage/ui/linkage_model_tree.h"
#include "modules/linkage/ui/linkage_panel.h"
#include "modules/sequence/sequence_shell.h"

#include <QListView>
#include <QScrollArea>
#include <QSlider>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Runs the mechanism panels inside the whole application shell and checks that changes to the
// document or the selection leave the widgets a user is working with in place. Each test starts
// the module, finds the bodies by object name with bodyIn(), inserts a four-bar through its
// template chip and then changes state through lk(), with settle() before the widgets are read.
// One test compares pointers and model indexes across simulation steps, the other compares chip
// rectangles in shell coordinates.
void click(LinkItem* item)
{
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isVisible());
    QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->rect().center());
    test::settle();
}

// The panel bodies are plain widgets: found by name and type.
template <class Body> Body* bodyIn(QWidget* shell, const char* name)
{
    // findChild() relies on the meta-object, which a plain widget class lacks, so the name is
    // matched on QWidget and the type by the cast. Either mismatch gives null.
    return dynamic_cast<Body*>(shell->findChild<QWidget*>(QString::fromLatin1(name)));
}

struct LinkageShell : test::SequenceShell {
    LinkageCommands& lk() { return controller->linkage(); }
    ModulePtr module = moduleById(QStringLiteral("linkage"));
};

// The bodies are built once per activation: every notification refreshes them in place, so the
// tab, the tree's groups and scroll position and a held slider stay while the simulation runs.
TEST(LinkagePanelShell, BodiesLiveInTheModulePanelsAndKeepTheirState)
{
    LinkageShell f;
    ASSERT_TRUE(f.module);
    f.shell->startModule(f.module);
    test::settle();
    auto* left = bodyIn<LinkageLeftBody>(f.shell, "linkageLeftBody");
    auto* right = bodyIn<LinkageRightBody>(f.shell, "linkageRightBody");
    ASSERT_TRUE(left);
    ASSERT_TRUE(right);
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());

    click(left->content()->find(QStringLiteral("template-fourBar")));
    // Read only up to the label check below, before the simulation changes the document.
    const LinkageDoc& doc = *f.controller->project().linkage;
    EXPECT_EQ(doc.points.size(), 4);
    EXPECT_EQ(right->tabs()->find(QStringLiteral("right-tab-tree"))->text(),
        QStringLiteral("模型树 ") + QString::number(doc.elementCount()));

    click(right->tabs()->find(QStringLiteral("right-tab-tree")));
    LinkageModelTreePanel* tree = right->tree();
    ASSERT_TRUE(tree);
    // The list draws its own rows, so there is no LinkItem to click; the header is hit through its
    // rectangle in the viewport.
    const QRect head = tree->showItem(QStringLiteral("tree-group-点 / 关节"));
    QTest::mouseClick(tree->view()->viewport(), Qt::LeftButton, Qt::NoModifier, head.center());
    test::settle();
    // Index equality covers row, column and model, so the kept index matches later only if P2
    // still stands in the same place.
    const QModelIndex row = tree->model()->indexOfKey(QStringLiteral("tree-P2"));
    ASSERT_TRUE(row.isValid());
    f.lk().setLinkageRunning(true);
    for (int i = 0; i < 4; ++i) {
        f.lk().stepLinkage();
        test::settle();
    }
    // Equal pointers mean the bodies and the tree were refreshed and not built again.
    EXPECT_EQ(bodyIn<LinkageLeftBody>(f.shell, "linkageLeftBody"), left);
    EXPECT_EQ(bodyIn<LinkageRightBody>(f.shell, "linkageRightBody"), right);
    EXPECT_EQ(right->tree(), tree);
    EXPECT_EQ(tree->model()->indexOfKey(QStringLiteral("tree-P2")), row) << "the group stays expanded";
    EXPECT_EQ(right->tab(), LinkageRightBody::Tab::tree);

    // Leaving the tree tab discards the tree panel, so neither tree nor row may be used from here
    // on.
    click(right->tabs()->find(QStringLiteral("right-tab-simulate")));
    QSlider* slider = right->content()->find(QStringLiteral("sim-speed"))->slider();
    // Stands in for a user holding the handle; a slider replaced during the step would lose the
    // drag.
    slider->setSliderDown(true);
    f.lk().stepLinkage();
    test::settle();
    EXPECT_EQ(right->content()->find(QStringLiteral("sim-speed"))->slider(), slider);
    EXPECT_TRUE(slider->isSliderDown());
    slider->setSliderDown(false);
    f.lk().setLinkageRunning(false);
}

// Selecting enough elements to make the left panel scroll must not move the tool chips: they are
// what the pointer is about to click.
TEST(LinkagePanelShell, ToolChipsStayPutWhenTheQuickCardsOverflowThePanel)
{
    LinkageShell f;
    ASSERT_TRUE(f.module);
    f.shell->startModule(f.module);
    test::settle();
    auto* left = bodyIn<LinkageLeftBody>(f.shell, "linkageLeftBody");
    ASSERT_TRUE(left);
    click(left->content()->find(QStringLiteral("template-fourBar")));
    // Looks the chip up afresh on each call and maps it to the shell, so both a layout shift and a
    // scrolled panel show as a move.
    const auto chipAt = [&](const QString& key) {
        LinkItem* chip = left->content()->find(key);
        return chip ? QRect(chip->mapTo(f.shell, QPoint()), chip->size()) : QRect();
    };
    const QStringList keys { QStringLiteral("template-doubleCrank"), QStringLiteral("tool-select"),
        QStringLiteral("tool-bar") };
    // Measured with the four-bar already in place, so only the selection lies between the two
    // readings.
    QList<QRect> before;
    for (const QString& key : keys)
        before << chipAt(key);
    f.lk().selectAllLinkage();
    test::settle();
    // A scroll area's widget is a child of the viewport, and the viewport a child of the area,
    // hence two steps up.
    auto* scroll = qobject_cast<QScrollArea*>(left->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    // Without an overflow the chips would have no cause to move and the comparison would prove
    // nothing.
    ASSERT_GT(left->height(), scroll->viewport()->height()) << "the quick cards make the panel scroll";
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // A missing chip gives an empty rectangle, and two of those would compare equal.
        EXPECT_FALSE(before[i].isEmpty()) << keys[i].toStdString();
        EXPECT_EQ(chipAt(keys[i]), before[i]) << keys[i].toStdString();
    }
}

} // namespace
} // namespace kvq
