// Unsaved work of one module survives a save in another: each document keeps its own mark, the
// question before a document is replaced follows that mark, and so do the title, the timed save
// and the crash snapshot.

#include "dialogs/dialog_test_util.h"
#include "main/kavarin_app.h"
#include "model/project_json.h"
#include "modules/architecture/architecture_commands.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "modules/elec/elec_commands.h"
#include "modules/linkage/linkage_commands.h"
#include "modules/sequence/sequence_commands.h"
#include "modules/sequence/sequence_shell.h"
#include "modules/structure/structure_commands.h"
#include "persistence/file_io.h"
#include "persistence/storage.h"
#include "text/json_io.h"

#include <QDialog>
#include <QLabel>

namespace kvq {
namespace {

using test::settle;
using test::withAccessibleName;

const QStringList allModules = { ModuleIds::sequence, ModuleIds::architecture, ModuleIds::linkage,
    ModuleIds::structure, ModuleIds::elec };

// One edit of the module's document through its commands.
void editDocument(AppController& c, const QString& id)
{
    if (id == ModuleIds::sequence)
        c.sequence().addAction(90);
    else if (id == ModuleIds::architecture)
        c.architecture().addArchLayer();
    else if (id == ModuleIds::linkage)
        c.linkage().addLinkagePoint(QPointF(40, 30));
    else if (id == ModuleIds::structure)
        c.structure().addStructureTrajectoryPoint(QPointF(40, 30));
    else
        c.elec().addElecDevice(
            ElecDeviceSpec { .id = QStringLiteral("D90"), .name = QStringLiteral("引风机") });
}

// The module's document as its file (the sequence project's without the other documents).
QByteArray documentText(const Project& p, const QString& id)
{
    if (id == ModuleIds::architecture)
        return p.arch->encode();
    if (id == ModuleIds::linkage)
        return p.linkage->encode();
    if (id == ModuleIds::structure)
        return p.structure->encode();
    if (id == ModuleIds::elec)
        return p.elec->encode();
    return encodeProject(p, false);
}

// Runs the command and answers "取消" when it asks "放弃未保存的修改？"; true when it asked.
bool askedAndCancelled(const std::function<void()>& command)
{
    bool asked = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&asked] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QPushButton* cancel = dialog ? buttonNamed(dialog, QStringLiteral("取消")) : nullptr;
        if (!cancel)
            return;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            asked = asked || label->text() == QStringLiteral("放弃未保存的修改？");
        asked = asked || dialog->windowTitle() == QStringLiteral("放弃未保存的修改？");
        cancel->click();
    });
    watch.start();
    command();
    watch.stop();
    settle();
    return asked;
}

struct AllModulesShell {
    AllModulesShell()
    {
        rules.load();
        c.elec().setRuleConfig(rules);
    }

    // The brand menu's entry of that command, chosen with the mouse.
    void brandMenu(const QString& command)
    {
        test::whenOpen([command](QWidget* menu) {
            ASSERT_TRUE(menu);
            QWidget* item = withAccessibleName(menu, QStringLiteral("brandMenuItem"), command);
            ASSERT_TRUE(item);
            QTest::mouseClick(item, Qt::LeftButton);
        });
        QTest::mouseClick(test::named<QWidget>(f.shell, QStringLiteral("brandButton")), Qt::LeftButton);
        settle();
    }

    QString title() const
    {
        return windowTitleFor(c, [](const QString& id) { return moduleById(id); });
    }

    Json session() const { return parseJson(readFileBytes(f.ts.storage.sessionFile())); }
    Project snapshot() const { return decodeProject(readFileBytes(f.ts.storage.currentFile())); }

    test::SequenceShell f { allModules };
    AppController& c = *f.controller;
    ElecRuleConfig rules { f.ts.storage };
};

// For each pair: unsaved changes in the first module, the second started and saved, then the first
// started again from the brand menu, or the home page asked for. The question comes, and "取消"
// keeps the unsaved document as it was. Starting the sequence module makes a whole new project, so
// there the question comes before the second module can be entered.
TEST(UnsavedDocuments, ASaveInOneModuleKeepsAnotherModulesChangesUnsaved)
{
    for (const QString& first : allModules) {
        for (const QString& second : allModules) {
            if (first == second)
                continue;
            for (const QString& way : { first, QStringLiteral("_home") }) {
                const std::string row = QString(first + " then " + second + " then " + way).toStdString();
                AllModulesShell s;
                AppController& c = s.c;
                QTest::mouseClick(
                    withAccessibleName(s.f.shell, QStringLiteral("moduleCard"), first), Qt::LeftButton);
                settle();
                ASSERT_EQ(c.moduleId(), first) << row;
                editDocument(c, first);
                QTest::qWait(50); // the canvas's fit after its first layout
                settle();
                const Project unsaved = c.project();
                ASSERT_TRUE(c.dirty(first)) << row;

                const bool askedOnEntry = askedAndCancelled([&] { s.brandMenu(second); });
                if (second == ModuleIds::sequence) {
                    EXPECT_TRUE(askedOnEntry) << row;
                    EXPECT_EQ(c.moduleId(), first) << row;
                    EXPECT_EQ(documentText(c.project(), first), documentText(unsaved, first)) << row;
                    break; // one way is enough: the second module never opened
                }
                ASSERT_FALSE(askedOnEntry) << row << ": its own document is new";
                ASSERT_EQ(c.moduleId(), second) << row;

                s.f.nextPick = s.f.ts.path(QStringLiteral("saved") + moduleById(second)->suffix());
                s.f.key(Qt::Key_S, Qt::ControlModifier);
                ASSERT_EQ(c.filePath(second), s.f.nextPick) << row;
                EXPECT_FALSE(c.dirty(second)) << row;
                EXPECT_TRUE(c.dirty(first)) << row << ": the save cleared only what it saved";
                EXPECT_FALSE(s.title().endsWith(QStringLiteral(" *")))
                    << row << " " << s.title().toStdString();
                // The snapshot keeps the unsaved document on offer, also after a tick.
                for (int tick = 0; tick < 2; ++tick) {
                    EXPECT_EQ(s.session()["clean"], false) << row << " tick " << tick;
                    EXPECT_EQ(documentText(s.snapshot(), first), documentText(unsaved, first)) << row;
                    c._autosave();
                }
                EXPECT_TRUE(c.dirty(first)) << row;

                EXPECT_TRUE(askedAndCancelled([&] { s.brandMenu(way); })) << row;
                EXPECT_EQ(c.moduleId(), second) << row;
                EXPECT_TRUE(c.dirty(first)) << row;
                EXPECT_EQ(documentText(c.project(), first), documentText(unsaved, first)) << row;
            }
        }
    }
}

// The run record after a save of a module's document names that document's file; while another
// module's document is still unsaved it stays on offer under the sequence project's path, since
// crash recovery reopens it in the sequence module.
TEST(UnsavedDocuments, TheRunRecordAfterASaveNamesTheSavedFile)
{
    for (const QString& id : allModules) {
        AllModulesShell s;
        QTest::mouseClick(withAccessibleName(s.f.shell, QStringLiteral("moduleCard"), id), Qt::LeftButton);
        settle();
        const QString path = s.f.ts.path(QStringLiteral("saved") + moduleById(id)->suffix());
        s.f.nextPick = path;
        s.f.key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(s.c.filePath(id), path) << id.toStdString();
        EXPECT_EQ(s.session()["projectPath"], path.toStdString()) << id.toStdString();
        EXPECT_EQ(s.session()["clean"], true) << id.toStdString();

        const QString other = id == ModuleIds::linkage ? ModuleIds::elec : ModuleIds::linkage;
        s.c.setDirty(other, true);
        s.f.key(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(s.session()["clean"], false) << id.toStdString();
        const Json recorded = id == ModuleIds::sequence ? Json(path.toStdString()) : Json(nullptr);
        EXPECT_EQ(s.session()["projectPath"], recorded) << id.toStdString();
    }
}

} // namespace
} // namespace kvq
