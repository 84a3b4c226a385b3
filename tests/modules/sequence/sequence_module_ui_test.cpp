/*
 * Drives the whole shell with clicks and keys through the life of one document: created from the
 * home page, saved under a picked path, edited, reopened and saved again. Each stage relies on the
 * state left by the one before, so the order of the steps matters. File dialogs are replaced by
 * the shell's scripted picker, which logs each request in picks.
 */
#include "model/project_json.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/sequence_shell.h"
#include "persistence/file_io.h"
#include "support/temp_storage.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::SequenceShell;
using test::settle;

TEST(SequenceModuleUi, NewSaveOpenAndSaveAgainFromTheHomePage)
{
    SequenceShell f;
    QWidget* card = nullptr;
    for (auto* w : f.shell->findChildren<QWidget*>(QStringLiteral("moduleCard")))
        if (w->accessibleName() == QStringLiteral("sequence"))
            card = w;
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton);
    settle();
    AppController& c = *f.controller;
    ASSERT_EQ(c.moduleId(), QStringLiteral("sequence"));
    EXPECT_EQ(c.project().name, QStringLiteral("未命名设计"));
    EXPECT_TRUE(c.dirty());

    const QString path = f.ts.path("line.seq.json");
    // The picker keeps returning this path, so the later open gets the same file.
    f.nextPick = path;
    f.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.picks, QStringList { "save .seq.json" });
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(c.sequencePath(), path);

    // The module's Delete key removes the selected action.
    c.sequence().addAction(100);
    // The new document has two actions, so the added one is A3, and it is selected on creation.
    f.key(Qt::Key_Delete);
    EXPECT_EQ(c.status(), QStringLiteral("删除 A3"));
    c.sequence().setViewMode(ViewMode::flow);
    // In the flow view the key does nothing, and both remaining actions stay.
    f.key(Qt::Key_Delete);
    EXPECT_EQ(c.project().actions.size(), 2);
    c.sequence().setProjectName(QStringLiteral("改过"));

    // Opening the saved file drops the unsaved name after the question.
    onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("继续"))->click(); });
    // The answer to the question has to be queued before this key, because the dialog blocks until
    // it is closed.
    f.key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(f.picks.last(), QStringLiteral("open .seq.json"));
    EXPECT_EQ(c.project().name, QStringLiteral("未命名设计"));
    EXPECT_EQ(c.sequencePath(), path);
    EXPECT_FALSE(c.dirty());

    c.sequence().setProjectName(QStringLiteral("二号线"));
    f.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.picks.size(), 2) << "a file that has a path is saved without asking";
    EXPECT_EQ(decodeProject(readFileBytes(path)).name, QStringLiteral("二号线"));
    // The second save replaced an existing file and must leave a backup beside it.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bak")));
}

} // namespace
} // namespace kvq
