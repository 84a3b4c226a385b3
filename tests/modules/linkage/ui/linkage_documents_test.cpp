// New, open and save of mechanism documents through the application's shell.

#include "modules/linkage/linkage_commands.h"
#include "modules/sequence/sequence_shell.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace kvq {
namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The application's shell; the mechanism module comes from the registry.
struct LinkageShell : test::SequenceShell {
    LinkageCommands& lk() { return controller->linkage(); }
    ModulePtr module = moduleById(QStringLiteral("linkage"));
};

TEST(LinkageDocuments, NewOpenAndSaveThroughTheShell)
{
    LinkageShell f;
    ASSERT_TRUE(f.module);
    f.shell->startModule(f.module);
    test::settle();
    AppController& c = *f.controller;
    EXPECT_EQ(c.moduleId(), QStringLiteral("linkage"));
    EXPECT_EQ(c.status(), f.module->enterStatus()) << "the shell tells which module started";
    EXPECT_TRUE(c.dirty());
    EXPECT_FALSE(c.canUndo());
    EXPECT_TRUE(c.project().linkage->isEmpty());

    f.lk().insertLinkageTemplate(LinkageTemplate::sliderCrank);
    f.lk().stepLinkage();
    // Saved in the view an opened document takes: the canvas fits it after its first layout.
    f.lk().linkageFit();
    const QString path = f.ts.path(QStringLiteral("docs/crank.linkage.json"));
    f.nextPick = path;
    f.shell->save();
    EXPECT_EQ(f.picks, (QStringList { "save .linkage.json" }));
    EXPECT_EQ(c.status(), QStringLiteral("已保存 crank.linkage.json（含 .bak 备份）"));
    EXPECT_FALSE(c.dirty());
    EXPECT_EQ(f.module->filePath(c), path);
    const QByteArray saved = bytesOf(path);
    EXPECT_EQ(saved, c.project().linkage->encode());

    // A second save keeps the first under ".bak" and asks for no name.
    f.lk().addLinkagePoint({ 300, 300 });
    f.shell->save();
    EXPECT_EQ(f.picks.size(), 1);
    EXPECT_EQ(bytesOf(path + QStringLiteral(".bak")), saved);

    // Opening asks first while changed, then installs the file as saved.
    f.lk().addLinkagePoint({ 400, 300 });
    onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("继续"))->click(); });
    write(f.ts.path(QStringLiteral("docs/first.linkage.json")), saved);
    f.nextPick = f.ts.path(QStringLiteral("docs/first.linkage.json"));
    f.shell->open();
    test::settle();
    EXPECT_EQ(c.status(), QStringLiteral("已打开 first.linkage.json"));
    EXPECT_FALSE(c.dirty());
    EXPECT_FALSE(c.canUndo() || c.canRedo());
    EXPECT_TRUE(f.lk().linkageFitPending() || !f.lk().linkageViewTouched());
    EXPECT_EQ(f.lk().linkageHome().size(), c.project().linkage->points.size());

    // Saving what was opened gives the same bytes.
    const QString again = f.ts.path(QStringLiteral("docs/again.linkage.json"));
    f.nextPick = again;
    f.shell->saveAs();
    EXPECT_EQ(bytesOf(again), saved);

    // A damaged file: the reader's message, the open document unchanged.
    const QString bad = f.ts.path(QStringLiteral("docs/bad.linkage.json"));
    write(bad, "[1, 2");
    const LinkageDocPtr before = c.project().linkage;
    f.nextPick = bad;
    QString message;
    onNextDialog([&message](QWidget* box) {
        for (auto* label : box->findChildren<QLabel*>())
            message += label->text() + QLatin1Char('|');
        buttonNamed(box, QStringLiteral("确定"))->click();
    });
    f.shell->open();
    test::settle();
    EXPECT_TRUE(message.startsWith(QStringLiteral("打开失败|不是有效的机构仿真文档：")))
        << message.toStdString();
    EXPECT_EQ(c.project().linkage, before);
    EXPECT_EQ(f.module->filePath(c), again);
}

} // namespace
} // namespace kvq
