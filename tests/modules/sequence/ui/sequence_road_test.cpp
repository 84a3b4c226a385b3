#include "model/project_json.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/sequence_shell.h"
#include "persistence/file_io.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace kvq {
namespace {

using test::named;
using test::SequenceShell;
using test::settle;
using test::whenOpen;
using test::withAccessibleName;

// Takes the export menu's entry with that key.
void exportAs(SequenceShell& f, const QString& key, const QString& path)
{
    f.nextPick = path;
    whenOpen([key](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (a->data().toString() == key)
                return a->trigger();
        FAIL() << "no export entry " << key.toStdString();
    });
    QTest::mouseClick(named<QPushButton>(f.shell, QStringLiteral("exportMenuButton")), Qt::LeftButton);
    settle();
}

// The outside reader of an exported file accepts it; skipped where the reader is not installed.
void expectReaderAccepts(const QString& program, const QStringList& args)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return;
    QProcess p;
    p.start(program, args);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
}

// A user's whole road through the sequence editor, with the mouse and keyboard only.
TEST(SequenceRoad, NewEditLinkSaveReopenAndExport)
{
    SequenceShell f;
    AppController& c = *f.controller;
    QTest::mouseClick(withAccessibleName(f.shell, QStringLiteral("moduleCard"), QStringLiteral("sequence")),
        Qt::LeftButton);
    settle();
    ASSERT_EQ(c.moduleId(), QStringLiteral("sequence"));
    const int before = c.project().actions.size();

    // "新建" in the left panel adds an action on a new lane and selects it.
    QTest::mouseClick(named<QWidget>(f.shell, QStringLiteral("addActionButton")), Qt::LeftButton);
    settle();
    ASSERT_EQ(c.project().actions.size(), before + 1);
    const QString id = c.project().actions.last().id;
    EXPECT_EQ(c.sequence().selectedId(), id);

    // A double click on its lane row opens the action editor.
    const QList<QWidget*> rows = f.shell->findChildren<QWidget*>(QStringLiteral("laneRow"));
    ASSERT_FALSE(rows.isEmpty());
    bool edited = false;
    whenOpen([&](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        ASSERT_GE(fields.size(), 4);
        fields[0]->setText(QStringLiteral("伺服下压"));
        fields[2]->setText(QStringLiteral("200"));
        fields[3]->setText(QStringLiteral("60"));
        buttonNamed(dialog, QStringLiteral("确定"))->click();
        edited = true;
    });
    QTest::mouseDClick(rows.last(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(edited);
    const Action* action = c.project().actionById(id);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->name, QStringLiteral("伺服下压"));
    EXPECT_DOUBLE_EQ(action->startAngle, 200);
    EXPECT_DOUBLE_EQ(action->durationAngle, 60);

    // "添加前置依赖" in the right panel adds the first action as its predecessor.
    const QString first = c.project().actions.first().id;
    whenOpen([&](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        auto* from = dialog->findChildren<QComboBox*>().value(0);
        ASSERT_TRUE(from);
        const int index = from->findData(first);
        ASSERT_GE(index, 0);
        from->setCurrentIndex(index);
        Q_EMIT from->activated(index);
        buttonNamed(dialog, QStringLiteral("添加"))->click();
    });
    QTest::mouseClick(named<QPushButton>(f.shell, QStringLiteral("addPredecessor")), Qt::LeftButton);
    settle();
    action = c.project().actionById(id);
    ASSERT_EQ(action->deps.size(), 1);
    EXPECT_EQ(action->deps[0].fromId, first);

    // Saved with Ctrl+S through the file browser.
    const QString path = f.ts.path("road.seq.json");
    f.nextPick = path;
    f.key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(c.dirty());
    const QByteArray saved = encodeProject(c.project());

    // Closed to the home page, then reopened from the recent list.
    f.reopenFromRecent();
    ASSERT_EQ(c.moduleId(), QStringLiteral("sequence"));
    EXPECT_EQ(c.sequencePath(), path);
    EXPECT_EQ(encodeProject(c.project()), saved);

    // Each export through the export menu; drawio from the flow view.
    const QString svg = f.ts.path("road.svg");
    const QString png = f.ts.path("road.png");
    const QString drawio = f.ts.path("road.drawio");
    exportAs(f, QStringLiteral("svg"), svg);
    EXPECT_EQ(c.status(), QStringLiteral("已导出 ") + svg);
    exportAs(f, QStringLiteral("png"), png);
    EXPECT_EQ(c.status(), QStringLiteral("已导出 ") + png);
    const QList<QWidget*> segments = f.shell->findChildren<QWidget*>(QStringLiteral("modeSegment"));
    ASSERT_EQ(segments.size(), 3);
    QTest::mouseClick(segments[2], Qt::LeftButton);
    settle();
    ASSERT_EQ(c.project().viewState.mode, ViewMode::flow);
    exportAs(f, QStringLiteral("drawio"), drawio);
    EXPECT_EQ(c.status(), QStringLiteral("已导出 ") + drawio);

    EXPECT_TRUE(readFileBytes(svg).contains("伺服下压"));
    EXPECT_TRUE(readFileBytes(png).startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_TRUE(readFileBytes(drawio).contains("<mxfile"));
    expectReaderAccepts(QStringLiteral("xmllint"), { QStringLiteral("--noout"), svg });
    expectReaderAccepts(QStringLiteral("xmllint"), { QStringLiteral("--noout"), drawio });
    expectReaderAccepts(QStringLiteral("pngcheck"), { png });
    expectReaderAccepts(
        QStringLiteral("rsvg-convert"), { QStringLiteral("-o"), f.ts.path("road-rendered.png"), svg });
}

} // namespace
} // namespace kvq
