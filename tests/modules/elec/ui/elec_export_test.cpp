// The electrical exports: proposed names, the files written and read back by outside programs,
// cancelled choices, failures while building or writing, and views that went meanwhile.

#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_exports.h"
#include "modules/elec/ui/elec_ui_fixture.h"
#include "modules/module_export.h"
#include "persistence/file_io.h"
#include "support/outside_tool.h"
#include "theme/tokens.h"

#include <QFile>
#include <stdexcept>

namespace kvq::testing {
namespace {

// Reads a spreadsheet written as HTML with Python's own parser and prints each cell's text on a line.
const QString htmlCells
    = QStringLiteral("import sys, html.parser\n"
                     "class P(html.parser.HTMLParser):\n"
                     "    cell = None\n"
                     "    def handle_starttag(self, tag, attrs):\n"
                     "        if tag in ('td', 'th'): self.cell = ''\n"
                     "    def handle_endtag(self, tag):\n"
                     "        if tag in ('td', 'th'): print(self.cell); self.cell = None\n"
                     "    def handle_data(self, data):\n"
                     "        if self.cell is not None: self.cell += data\n"
                     "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n");

// Runs the exports with a scripted file chooser in place of the real one. Each call records the
// proposed suffix and name in picks, runs onPick if it is set, and then answers with nextPick. The
// tests compare these records, the controller's status, the files on disk and any message boxes
// caught.
class ElecExports : public ElecUiTest {
protected:
    ElecExports()
    {
        ctx.context = &host;
        ctx.controller = c.get();
        ctx.tok = &Tokens::light;
        ctx.pickFile
            = [this](bool save, const QString& suffix, const QString& name) -> std::optional<QString> {
            EXPECT_TRUE(save);
            picks.append(suffix + u'|' + name);
            // Runs before the answer is given, so a test can change the world while the chooser is
            // still open.
            if (onPick)
                onPick();
            return nextPick;
        };
    }

    // Runs the export; the chooser answers with `target` (nothing: cancelled).
    void run(ElecExportKind kind, std::optional<QString> target, QWidget* view = nullptr)
    {
        // Has to be set before the export starts, because the chooser reads it during the call.
        nextPick = std::move(target);
        runElecExport(ctx, view ? view : &host, kind);
    }

    ModuleUiContext ctx;
    QStringList picks;
    // Without a value the chooser answers as if the user had cancelled.
    std::optional<QString> nextPick;
    std::function<void()> onPick;
};

TEST_F(ElecExports, EveryExportProposesItsNameAndWritesAFileOutsideProgramsRead)
{
    setDoc(sample());
    // The last part of the test selects the second cabinet, so one alone would not do.
    ASSERT_GE(doc().cabinetSpecs.size(), 2);
    // With no cabinet selected, the per-cabinet exports take the first one, so its code belongs in
    // their proposed names.
    const QString first = doc().cabinetSpecs[0].code;
    struct Row {
        ElecExportKind kind;
        // Suffix and name joined by a bar, just as the chooser records them.
        QString proposal;
        const char* tool;
        QStringList args;
    };
    const Row rows[] = {
        { ElecExportKind::md, ".md|电气配电柜总清单.md", "pandoc", { "-f", "markdown", "-t", "html", "{}" } },
        { ElecExportKind::ioMd, ".md|电气IO清单.md", "pandoc", { "-f", "markdown", "-t", "html", "{}" } },
        { ElecExportKind::programMd, ".md|程序块逻辑.md", "pandoc",
            { "-f", "markdown", "-t", "html", "{}" } },
        { ElecExportKind::wiringMd, ".md|电气接线图.md", "pandoc", { "-f", "markdown", "-t", "html", "{}" } },
        { ElecExportKind::installationMd, ".md|电气柜安装图.md", "pandoc",
            { "-f", "markdown", "-t", "html", "{}" } },
        { ElecExportKind::cabinetSelection, ".md|柜内选型清单_" + first + ".md", "pandoc",
            { "-f", "markdown", "-t", "html", "{}" } },
        { ElecExportKind::cabinetLayout, ".md|柜内排布_" + first + ".md", "pandoc",
            { "-f", "markdown", "-t", "html", "{}" } },
        { ElecExportKind::xls, ".xls|电气配电柜总清单.xls", "python3", { "-c", htmlCells, "{}" } },
        { ElecExportKind::png, ".png|网络拓扑图.png", "pngcheck", { "{}" } },
        { ElecExportKind::simplified, ".png|简化网络拓扑.png", "pngcheck", { "{}" } },
    };
    for (const Row& row : rows) {
        // Takes the name after the bar, so ".png|网络拓扑图.png" gives "网络拓扑图.png" in the test's own
        // folder.
        const QString target = ts.path(row.proposal.section(u'|', 1));
        SCOPED_TRACE(target.toStdString());
        picks.clear();
        run(row.kind, target);
        EXPECT_EQ(picks, QStringList { row.proposal });
        EXPECT_EQ(c->status(), QStringLiteral("已导出 ") + target);
        QByteArray out;
        // An exit code of 0 means that the outside program could read the file; what it printed is
        // shown if it could not.
        EXPECT_EQ(test::runToolOnFile(QString::fromLatin1(row.tool), row.args, target, &out), 0)
            << out.toStdString();
        const QByteArray bytes = readFileBytes(target);
        if (row.kind == ElecExportKind::png || row.kind == ElecExportKind::simplified)
            EXPECT_TRUE(bytes.startsWith("\x89PNG"));
        else
            EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")); // UTF-8 without a byte-order mark
        if (row.kind == ElecExportKind::xls && !out.isEmpty()) {
            // The script prints each cell on a line of its own, and the list is searched for a
            // whole line, so the code must fill a cell by itself.
            EXPECT_TRUE(QString::fromUtf8(out).split(u'\n').contains(first)) << out.left(400).toStdString();
        }
        if (row.kind == ElecExportKind::cabinetSelection) {
            EXPECT_TRUE(QString::fromUtf8(bytes).contains(first));
        }
    }

    // Drilled into another cabinet, the per-cabinet exports name that one.
    const QString second = doc().cabinetSpecs[1].code;
    c->elec().setElecSelectedCabinet(second);
    picks.clear();
    // Cancelled on purpose: only the proposed name matters here, and it is recorded before the
    // answer.
    run(ElecExportKind::cabinetSelection, std::nullopt);
    run(ElecExportKind::cabinetLayout, std::nullopt);
    EXPECT_EQ(picks, QStringList({ ".md|柜内选型清单_" + second + ".md", ".md|柜内排布_" + second + ".md" }));
}

TEST_F(ElecExports, ACabinetCodeFromAFileCannotLeadTheProposalAstray)
{
    ElecDoc d = *sample();
    // Path parts, characters that file systems forbid, and a tab. The dots, slashes and signs are
    // dropped from the proposal and the letters and digits stay, which leaves "etc1Q1", a plain
    // name without folders.
    d.cabinetSpecs[0].code = QStringLiteral("../../etc/1Q:1*?\"<>|\t");
    setDoc(std::make_shared<const ElecDoc>(d));
    run(ElecExportKind::cabinetLayout, std::nullopt);
    run(ElecExportKind::cabinetSelection, std::nullopt);
    EXPECT_EQ(picks, QStringList({ ".md|柜内排布_etc1Q1.md", ".md|柜内选型清单_etc1Q1.md" }));
}

TEST_F(ElecExports, ANewDocumentExportsItsReportsAndRefusesOnlyThePerCabinetOnes)
{
    setDoc(ElecDoc::empty());
    // The values as the menu passes them, so this test goes through the text form of
    // runElecExport() instead of the enum used by run().
    const char* values[] = { "md", "ioMd", "programMd", "wiringMd", "installationMd", "cabinetSelection",
        "cabinetLayout", "xls", "png", "simplified" };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const bool perCabinet = QByteArray(value).startsWith("cabinet");
        // A known status before each pass, so that one left by the previous export cannot be
        // mistaken for this one's.
        c->setStatus(QStringLiteral("之前"));
        picks.clear();
        nextPick = ts.path(QString::fromLatin1(value) + QStringLiteral(".out"));
        runElecExport(ctx, &host, QString::fromLatin1(value));
        // The per-cabinet exports are refused before the chooser opens, so the user is not asked
        // for a name in vain.
        EXPECT_EQ(picks.size(), perCabinet ? 0 : 1);
        EXPECT_EQ(QFile::exists(*nextPick), !perCabinet);
        EXPECT_EQ(c->status(),
            perCabinet ? QStringLiteral("还没有电气柜清单") : QStringLiteral("已导出 ") + *nextPick);
    }
    // A value outside the menu does nothing.
    picks.clear();
    runElecExport(ctx, &host, QStringLiteral("pdf"));
    EXPECT_EQ(picks.size(), 0);
    // The match is case-sensitive: "md" is a value, "Md" is not.
    EXPECT_EQ(elecExportKindOf(QStringLiteral("Md")), std::nullopt);
}

TEST_F(ElecExports, ACancelledChoiceWritesAndReportsNothing)
{
    setDoc(sample());
    c->setStatus(QStringLiteral("之前"));
    run(ElecExportKind::md, std::nullopt);
    run(ElecExportKind::png, std::nullopt);
    // Both exports did reach the chooser, so the unchanged status comes from the cancelling and
    // not from an earlier stop.
    EXPECT_EQ(picks.size(), 2);
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
    EXPECT_TRUE(QDir(ts.root.path()).entryList({ "*.md", "*.png" }, QDir::Files).isEmpty());
}

TEST_F(ElecExports, AFailedWriteReportsAndLeavesTheOldFile)
{
    setDoc(sample());
    // A name one byte short of the file system's limit exists; the temporary file beside it
    // cannot, so writing over it fails before the old content is touched.
    const QString existing = ts.path(QString(250, QLatin1Char('a')) + QStringLiteral(".md"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old report");
    }
    // Two ways to fail: no room for the temporary file's longer name, and a folder that does not
    // exist.
    for (const QString& target : { existing, ts.path(QStringLiteral("no-such-folder/x.md")) }) {
        SCOPED_TRACE(target.toStdString());
        c->setStatus(QStringLiteral("之前"));
        MessageCatcher message;
        // Armed before the export, because a message box blocks the call until something closes
        // it.
        message.arm();
        run(ElecExportKind::md, target);
        // One box gives two texts, its title and its message. The message differs by cause, so
        // only the title is compared.
        ASSERT_EQ(message.texts.size(), 2);
        EXPECT_EQ(message.texts[0], QStringLiteral("导出失败"));
        EXPECT_EQ(c->status(), QStringLiteral("之前"));
    }
    EXPECT_EQ(readFileBytes(existing), "old report");
}

// A report or image that cannot be built is reported as a failed write is, before any chooser.
TEST_F(ElecExports, AFailureWhileBuildingIsReportedBeforeTheChooser)
{
    c->setStatus(QStringLiteral("之前"));
    MessageCatcher message;
    message.arm();
    // Called directly with a builder that throws, since the regular exports offer no simple way to
    // make building fail. The exception's text becomes the message.
    buildAndExport(&host, *c, ctx.pickFile, QStringLiteral(".png"), QStringLiteral("网络拓扑图.png"),
        []() -> QByteArray { throw std::runtime_error("拓扑图 PNG 编码失败"); });
    EXPECT_EQ(message.texts, QStringList({ "导出失败", "拓扑图 PNG 编码失败" }));
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
}

// Covers a write that would succeed and one that would fail. With the view gone, neither may set
// the status or open a box.
TEST_F(ElecExports, AnExportWhoseViewHasGoneReportsNothing)
{
    setDoc(sample());
    c->setStatus(QStringLiteral("之前"));
    for (const QString& target :
        { ts.path(QStringLiteral("gone.md")), ts.path(QStringLiteral("no-such-folder/x.md")) }) {
        auto* view = new QWidget(&host);
        // Set anew on each pass with that pass's view, so no view is deleted twice.
        onPick = [view] { delete view; }; // the panel was rebuilt while the chooser was open
        run(ElecExportKind::md, target, view); // a message box would block here
    }
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
}

} // namespace
} // namespace kvq::testing
