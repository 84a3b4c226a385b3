// A user's road through the electrical module in the real shell: the home card, a device from a
// description, cabinets by zone, a template, the AI design from a loopback chat server, and every
// report exported and read back by the programs that open it.

#include "ai/http_transport.h"
#include "modules/elec/ui/elec_ai_dialog.h"
#include "modules/elec/ui/elec_panels_shell.h"
#include "persistence/file_io.h"
#include "support/chat_answer.h"
#include "support/loopback_server.h"
#include "support/outside_tool.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QPlainTextEdit>

namespace kvq {
namespace {

using test::ElecPanelsShell;
using test::whenOpen;

// One long test walks a single document through the module, and each step builds on the state the
// step before left behind. Devices are added and given cabinets, a template is applied, and a
// canned design from the local server then supplies the cabinet list. The exports come last,
// because the Markdown reports are searched for the cabinet code that only this design brings in.
// External programs judge the written files by their exit code.
constexpr bool left = true;

// The design is JSON carried as the text of a chat message, so it is serialised first and then
// wrapped by chatAnswer.
QByteArray designAnswer()
{
    const Json cabinet { { "code", "1Q101DQQD1" }, { "name", "前处理控制柜" }, { "zone", "1Q101" },
        { "devices", { "风机" } }, { "form", "落地柜" }, { "material", "碳钢" }, { "size", "800×600×2000" },
        { "powerKw", 5.5 }, { "mainBreaker", "MCCB 40 A/3P" }, { "feedFrom", "1Q601" }, { "plc", "S7-1500" },
        { "components", { "变频器" } } };
    const Json content { { "cabinets", { cabinet } }, { "confidence", 0.8 }, { "reason", "按分区设柜" } };
    return test::chatAnswer(QString::fromUtf8(writeJson(content, JsonStyle::Compact)));
}

TEST(ElecRoad, FromTheHomeCardToReportsReadBack)
{
    // Server, transport and key are declared before the shell and so are destroyed after it; the
    // dialog can use them for as long as the shell exists.
    test::LoopbackServer server;
    server.route("/chat/completions", test::LoopbackReply::full(200, designAnswer()));
    QtHttpTransport transport;
    const test::ScopedAiKey key(QStringLiteral("sk-road"));
    ElecPanelsShell f; // started from the home card
    ASSERT_EQ(f.c().moduleId(), QStringLiteral("elec"));
    // The sample already holds devices, so the new one is counted relative to it.
    const qsizetype before = f.doc().devices.size();

    // A device described in words, parsed locally and saved.
    whenOpen([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("elecDeviceNatural"))
            ->setPlainText(QStringLiteral("除尘器 5.5kW 变频"));
        // Parsing fills the fields that saving then reads, so the order of the two clicks matters.
        // The text gives the name 除尘器 and the power 5.5.
        buttonNamed(dialog, QStringLiteral("本地解析到字段"))->click();
        buttonNamed(dialog, QStringLiteral("保存设备"))->click();
    });
    f.tap(left, QStringLiteral("新增设备"));
    ASSERT_EQ(f.doc().devices.size(), before + 1);
    EXPECT_EQ(f.doc().devices.last().name, QStringLiteral("除尘器"));
    EXPECT_EQ(f.doc().devices.last().powerKw, 5.5);

    f.tap(left, QStringLiteral("按分区自动分柜"));
    // Trimmed, because a cabinet code of blanks counts as unassigned in the panels.
    for (const ElecDeviceSpec& device : f.doc().devices)
        EXPECT_FALSE(device.cabinetCode.trimmed().isEmpty()) << device.name.toStdString();

    f.tap(left, elecEnumLabel(ElecTemplate::motorStart));
    EXPECT_EQ(f.doc().templateName, elecEnumName(ElecTemplate::motorStart));

    // The whole design from the assistant.
    whenOpen([&](QWidget* dialog) {
        auto* ai = dynamic_cast<ElecAiDialog*>(dialog);
        ASSERT_TRUE(ai);
        // The service is replaced before the start button is clicked, so that the request goes to
        // the local server. Its address and the routed path have to fit together.
        ai->setService(transport, QUrl(server.base() + u'/'));
        buttonNamed(ai, QStringLiteral("开始推理"))->click();
    });
    f.tap(left, QStringLiteral("AI 电气推理…"));
    // One inference sends one request; a repeat or a request sent elsewhere would show here.
    ASSERT_EQ(server.requests().size(), 1);
    ASSERT_FALSE(f.doc().cabinetSpecs.isEmpty());
    EXPECT_EQ(f.doc().cabinetSpecs.first().code, QStringLiteral("1Q101DQQD1"));
    EXPECT_EQ(f.doc().aiReason, QStringLiteral("按分区设柜"));

    // Every report through the panel's export buttons, read back.
    struct Row {
        const char* button;
        const char* file;
        const char* tool;
        QStringList args;
    };
    const QStringList markdown { "-f", "markdown", "-t", "plain", "{}" };
    // In the arguments {} marks the place of the exported file. The XLS list is HTML text, so
    // Python reads it strictly as UTF-8 and feeds it to an HTML parser.
    const Row rows[] = {
        { "MD 总清单", "总清单.md", "pandoc", markdown },
        { "IO 清单 MD", "io.md", "pandoc", markdown },
        { "程序块 MD", "program.md", "pandoc", markdown },
        { "接线图 MD", "wiring.md", "pandoc", markdown },
        { "安装图 MD", "installation.md", "pandoc", markdown },
        { "当前柜选型 MD", "selection.md", "pandoc", markdown },
        { "当前柜排布 MD", "layout.md", "pandoc", markdown },
        { "XLS 清单", "list.xls", "python3",
            { "-c",
                "import html.parser,sys; html.parser.HTMLParser().feed(open(sys.argv[1], "
                "encoding='utf-8').read())",
                "{}" } },
        { "拓扑 PNG", "topology.png", "pngcheck", { "{}" } },
        { "简化拓扑 PNG", "simplified.png", "pngcheck", { "{}" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        const QString path = f.ts.path(QString::fromUtf8(row.file));
        f.nextPick = path;
        f.tap(left, QString::fromUtf8(row.button));
        // Compared with the full path, so a status left by the previous row can't satisfy it.
        EXPECT_EQ(f.c().status(), QStringLiteral("已导出 ") + path);
        QByteArray out;
        EXPECT_EQ(test::runToolOnFile(QString::fromLatin1(row.tool), row.args, path, &out), 0)
            << out.toStdString();
        // An exit code of 0 says only that the file can be read. The Markdown reports must also
        // name the cabinet from the design.
        if (QByteArray(row.file).endsWith(".md")) {
            EXPECT_TRUE(readFileBytes(path).contains("1Q101DQQD1"));
        }
    }
}

} // namespace
} // namespace kvq
