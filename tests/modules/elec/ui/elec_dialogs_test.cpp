// The device and mechanism dialogs: typed inputs, the local and AI parses, the preview and saving.

#include "ai/ai_config.h"
#include "ai/http_transport.h"
#include "modules/elec/ai/elec_ai_client.h"
#include "modules/elec/domain/elec_device_parser.h"
#include "modules/elec/ui/elec_device_dialog.h"
#include "modules/elec/ui/elec_mechanism_dialog.h"
#include "modules/elec/ui/elec_ui_fixture.h"
#include "support/chat_answer.h"
#include "support/loopback_server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace kvq::testing {
namespace {

using test::LoopbackReply;
using test::waitUntil;

// Drives the device dialog as a user would. open() builds it over the fixture's document and
// points its AI client at a loopback server, the helpers find widgets by object name or button
// label, and save() presses the button and reads device() back. Each open() replaces the former
// dialog, so a test can go through many fresh forms. Nothing here applies a saved device to the
// document; the tests look at the value the dialog hands out.
class ElecDeviceDialogTest : public ElecUiTest {
protected:
    // Runs before the members and the base class are destroyed, so the dialog goes while the
    // config, transport and server it was given still exist.
    ~ElecDeviceDialogTest() override { delete dialog.data(); }

    void open(std::optional<ElecDeviceSpec> existing = std::nullopt)
    {
        // A QPointer turns null once its object is gone, so the first call deletes nothing. Later
        // calls drop a dialog that a refused save left open.
        delete dialog.data();
        dialog = new ElecDeviceDialog(&host, *c, std::move(existing), config);
        // Set before the dialog is used, so a request goes to the local server, at the path
        // /chat/completions that the AI test routes.
        dialog->setService(transport, QUrl(server.base() + u'/'));
        dialog->show();
    }
    // Gives null when no line edit has that object name. Callers use the result unchecked, so
    // renaming a field in the dialog crashes the test instead of failing an expectation.
    QLineEdit* field(const char* name) const
    {
        return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QPlainTextEdit* natural() const
    {
        return dialog->findChild<QPlainTextEdit*>(QStringLiteral("elecDeviceNatural"));
    }
    // A hidden label reads as empty, so an empty result means that the user sees no such text.
    // isVisibleTo() leaves the dialog's own visibility out, so a label can still be read after the
    // dialog has closed.
    QString text(const char* name) const
    {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(dialog) ? label->text() : QString();
    }
    QString message() const { return text("elecDeviceMessage"); }
    // click() does nothing on a disabled button, so a press only counts while the dialog allows
    // it.
    void press(const QString& label) { findButton(dialog, label)->click(); }
    // Saves and gives the device, or nothing when the dialog stayed open.
    std::optional<ElecDeviceSpec> save()
    {
        // The click runs its handler before it returns, so device() already shows the outcome on
        // the next line.
        press(QStringLiteral("保存设备"));
        return dialog->device();
    }

    test::LoopbackServer server;
    QtHttpTransport transport;
    // Starts without an API key. The AI test needs that for its first press and saves a key
    // afterwards.
    AiConfig config { ts.storage, std::make_unique<MemorySecretStore>() };
    // Does not own the dialog, which has the host as its parent; it only notices when the dialog
    // is deleted.
    QPointer<ElecDeviceDialog> dialog;
};

TEST_F(ElecDeviceDialogTest, ANewDeviceStartsFromTheBasisAndRefusesNumbersItCannotTake)
{
    // Brand, network and isolation are set here by hand, so the values expected in the form do not
    // depend on what the built-in basis holds.
    ElecDesignBasis basis = ElecDesignBasis::builtIn();
    basis.brand = QStringLiteral("西门子");
    basis.network = QStringLiteral("PROFINET");
    basis.signalIsolation = false;
    setDoc(ElecDoc::empty()->copyWith({ .basis = basis }));
    open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("新增设备 / 机构"));
    EXPECT_EQ(field("elecDeviceQuantity")->text(), QStringLiteral("1"));
    EXPECT_EQ(field("elecDeviceBrand")->text(), QStringLiteral("西门子"));
    EXPECT_EQ(field("elecDeviceNetwork")->text(), QStringLiteral("PROFINET"));
    // Looked up without a name, this is the first checkbox found, taken as the isolation switch. A
    // second checkbox in the dialog could change which one is tested.
    EXPECT_FALSE(dialog->findChild<QCheckBox*>()->isChecked());
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("elecDeviceCabinetChips")))
        << "no cabinet chips without cabinet specs";

    // A quantity is a whole number of 1 or more, a power a finite number of 0 or more (or none);
    // anything else is refused with a message, and the dialog stays open with nothing saved.
    const struct {
        const char* quantity;
        const char* power;
        // The saved values are read only for accepted rows; refused rows hold zeros as fillers.
        qint64 savedQuantity;
        double savedPower;
        // Null marks a row that must be accepted. Otherwise this is the whole message, which ends
        // with the text as typed.
        const char* refusal = nullptr;
    } rows[] = {
        { "3", "4", 3, 4 },
        { " 7 ", " 5.5 ", 7, 5.5 },
        { "1", "", 1, 0 },
        { "2", "0", 2, 0 },
        { "0", "1", 0, 0, "数量须为 1 以上的整数：0" },
        { "-2", "1", 0, 0, "数量须为 1 以上的整数：-2" },
        { "2.5", "1", 0, 0, "数量须为 1 以上的整数：2.5" },
        { "abc", "1", 0, 0, "数量须为 1 以上的整数：abc" },
        { "", "1", 0, 0, "数量须为 1 以上的整数：" },
        { "99999999999999999999", "1", 0, 0, "数量须为 1 以上的整数：99999999999999999999" },
        { "1e3", "1", 0, 0, "数量须为 1 以上的整数：1e3" },
        { "1", "-5", 0, 0, "功率须为 0 以上的数值（kW）：-5" },
        { "1", "1,5", 0, 0, "功率须为 0 以上的数值（kW）：1,5" },
        { "1", "nan", 0, 0, "功率须为 0 以上的数值（kW）：nan" },
        { "1", "inf", 0, 0, "功率须为 0 以上的数值（kW）：inf" },
        { "1", "-inf", 0, 0, "功率须为 0 以上的数值（kW）：-inf" },
        { "1", "1e999", 0, 0, "功率须为 0 以上的数值（kW）：1e999" },
    };
    // The rows cover the edges of both numbers. " 7 " is read as 7 despite its blanks, and an
    // empty power is saved as 0 while an empty quantity is refused. Twenty nines exceed a 64-bit
    // integer, "1e3" is no plain whole number, and "1e999" is beyond the range of a double, so it
    // is refused like "inf".
    for (const auto& row : rows) {
        // One operand has to be a std::string, since two C strings cannot be added.
        SCOPED_TRACE(row.quantity + std::string(" / ") + row.power);
        open();
        field("elecDeviceName")->setText(QStringLiteral("  风机 "));
        field("elecDeviceQuantity")->setText(QString::fromUtf8(row.quantity));
        field("elecDevicePower")->setText(QString::fromUtf8(row.power));
        const auto saved = save();
        if (row.refusal) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(message(), QString::fromUtf8(row.refusal));
            EXPECT_TRUE(dialog->isVisible());
            continue;
        }
        // Stops the test here on failure, because the lines below dereference the result.
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->quantity, row.savedQuantity);
        EXPECT_EQ(saved->powerKw, row.savedPower);
        EXPECT_EQ(saved->name, QStringLiteral("  风机 ")) << "the name is saved as typed";
        // A new device gets its own id, a D followed by at least 16 digits. The pattern checks the
        // form only, as the digits differ from save to save.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^D\\d{16,}$")).match(saved->id).hasMatch())
            << saved->id.toStdString();
        EXPECT_TRUE(saved->tag.isEmpty());
        // The test picks no kind and types no drive, so this text comes from the form's defaults.
        EXPECT_EQ(saved->drive, QStringLiteral("电机"));
    }

    // Quick entry keeps the sign it reads: the form shows the negative power and refuses it.
    open();
    // The parser writes powers with two decimals, so -5kW becomes "-5.00", and the refusal quotes
    // that field text rather than the description.
    natural()->setPlainText(QStringLiteral("引风机 -5kW 380V"));
    press(QStringLiteral("本地解析到字段"));
    EXPECT_EQ(field("elecDevicePower")->text(), QStringLiteral("-5.00"));
    EXPECT_FALSE(save());
    EXPECT_EQ(message(), QStringLiteral("功率须为 0 以上的数值（kW）：-5.00"));

    // Blank names are refused; clearing the basis texts by hand saves empty texts.
    open();
    // The check ignores blanks at the ends although an accepted name is stored with them, so three
    // spaces count as no name.
    field("elecDeviceName")->setText(QStringLiteral("   "));
    EXPECT_FALSE(save());
    EXPECT_EQ(message(), QStringLiteral("设备名称不能为空"));
    EXPECT_TRUE(dialog->isVisible());
    // The refused dialog is still open and is corrected in place, which shows that a failed save
    // does not spoil a later one.
    field("elecDeviceName")->setText(QStringLiteral("泵"));
    // The basis brand only fills the form at the start. Were it applied again on saving, this
    // device would get 西门子 back.
    field("elecDeviceBrand")->clear();
    ASSERT_TRUE(save());
    EXPECT_TRUE(dialog->device()->brand.isEmpty());
    EXPECT_EQ(doc().devices.size(), 0) << "the dialog changes no document";
}

// Edits a device whose stored values disagree with what the dialog derives or allows, so that each
// kept, replaced or refused value can be told apart after saving.
TEST_F(ElecDeviceDialogTest, EditingKeepsIdentityAndDerivesTheCounts)
{
    ElecCabinetSpec cabinet;
    // The two codes belong to different zones. The device starts in zone 1Q101, so moving it to
    // the cabinet 1Q601 has to change its zone visibly.
    cabinet.code = QStringLiteral("1Q101DQQD1");
    ElecCabinetSpec other;
    other.code = QStringLiteral("1Q601");
    setDoc(ElecDoc::empty()->copyWith({ .cabinetSpecs = QList { cabinet, other } }));
    ElecDeviceSpec d;
    d.id = QStringLiteral("D042");
    d.tag = QStringLiteral("1A123_7");
    d.zoneCode = QStringLiteral("1Q101");
    d.name = QStringLiteral("搅拌机");
    d.kind = ElecDeviceKind::servo;
    d.driveMode = ElecDriveMode::vfd;
    // Feedback stands here twice; the saved list holds it once, followed by motion.
    d.functions = { ElecFunctionKind::feedback, ElecFunctionKind::motion, ElecFunctionKind::feedback };
    d.quantity = 0;
    // A power of 0 means none is given, so the form shows an empty field instead of "0.00".
    d.powerKw = 0;
    // An outdated drive text, which saving replaces with the one derived from the chosen kind, 加热.
    d.drive = QStringLiteral("老驱动");
    // Stored counts that saving resets to 0, since the counts are worked out from kind, functions
    // and drive mode when they are needed.
    d.ioDi = 5;
    d.ioDo = 2;
    d.signalIsolation = true;
    open(d);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("编辑设备 / 机构"));
    EXPECT_EQ(field("elecDeviceQuantity")->text(), QStringLiteral("0"));
    EXPECT_TRUE(field("elecDevicePower")->text().isEmpty());
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("elecDeviceKind"))->currentText(),
        QStringLiteral("伺服"));
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("elecDeviceDrive"))->currentText(),
        QStringLiteral("变频器"));
    // A quantity of 0 from a file is shown, and must be mended before the device is saved.
    EXPECT_FALSE(save());
    EXPECT_EQ(message(), QStringLiteral("数量须为 1 以上的整数：0"));
    field("elecDeviceQuantity")->setText(QStringLiteral("2"));

    // A cabinet chip replaces the field's text.
    field("elecDeviceCabinet")->setText(QStringLiteral("旧柜"));
    press(QStringLiteral("1Q601"));
    EXPECT_EQ(field("elecDeviceCabinet")->text(), QStringLiteral("1Q601"));

    // The preview follows a choice of kind and the counts the saved device derives.
    QComboBox* kind = dialog->findChild<QComboBox*>(QStringLiteral("elecDeviceKind"));
    kind->setCurrentIndex(kind->findText(QStringLiteral("加热")));
    // QComboBox emits activated only when a user chooses, not for setCurrentIndex(), so the signal
    // is sent by hand to make the dialog react.
    Q_EMIT kind->activated(kind->currentIndex());
    const auto saved = save();
    ASSERT_TRUE(saved);
    // The expected counts are derived from the saved device, not written out as numbers, so the
    // test holds the preview and the saved value together even when the derivation rules change.
    const ElecIoCounts io = elecDeviceIoCounts(*saved, doc().basis);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("elecDevicePreviewIo"))->text(),
        QStringLiteral("IO：DI %1 · DO %2 · AI %3 · AO %4（由设备类型 / 功能 / 驱动方式推导）")
            .arg(io.di)
            .arg(io.dout)
            .arg(io.ai)
            .arg(io.aout));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("elecDevicePreviewDrive"))->text(),
        elecInferredDriveText(*saved, doc().basis));
    EXPECT_EQ(saved->id, QStringLiteral("D042"));
    EXPECT_EQ(saved->tag, QStringLiteral("1A123_7"));
    EXPECT_EQ(saved->zoneCode, QStringLiteral("1Q601")) << "moved into 1Q601, the device takes its zone";
    EXPECT_EQ(saved->kind, ElecDeviceKind::heater);
    EXPECT_EQ(saved->drive, QStringLiteral("加热"));
    EXPECT_EQ(saved->quantity, 2);
    EXPECT_EQ(saved->functions, (QList { ElecFunctionKind::feedback, ElecFunctionKind::motion }));
    // Put into lists so that one comparison shows all four counts when it fails.
    EXPECT_EQ((QList<qint64> { saved->ioDi, saved->ioDo, saved->ioAi, saved->ioAo }),
        (QList<qint64> { 0, 0, 0, 0 }));
    EXPECT_EQ(saved->cabinetCode, QStringLiteral("1Q601"));
    EXPECT_TRUE(saved->signalIsolation);
}

TEST_F(ElecDeviceDialogTest, TheLocalParseFillsTheFormFromTheFirstDevice)
{
    const QString line = QStringLiteral("原料提升机，电机 4kW 380V，需要变频，柜号 1Q101DQQD1");
    const struct {
        QString description;
        QString message;
        // False for rows where the parse must leave the form alone: a blank description, and lines
        // that hold only bullet marks and so yield no device.
        bool filled;
    } rows[] = {
        { QStringLiteral("  \n "), QStringLiteral("请先输入自然语言描述"), false },
        { QStringLiteral("-\n*"), QStringLiteral("没有解析出设备，请补充名称 / 功率 / 柜号"), false },
        { line, QString(), true },
        { line + QStringLiteral("\n皮带输送机 0.37kW\n料仓 24V"),
            QStringLiteral("检测到 3 台；当前先填第一台，其余可继续新增。"), true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description.toStdString());
        open();
        // Switch, brand, note and name get known values before the parse, which shows afterwards
        // which of them it overwrites. The name is replaced, the switch and note stay, and the
        // brand changes only if the parser found one.
        dialog->findChild<QCheckBox*>()->setChecked(false);
        field("elecDeviceBrand")->setText(QStringLiteral("自选"));
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("elecDeviceNote"))
            ->setPlainText(QStringLiteral("注"));
        field("elecDeviceName")->setText(QStringLiteral("旧名"));
        natural()->setPlainText(row.description);
        press(QStringLiteral("本地解析到字段"));
        EXPECT_EQ(message(), row.message);
        const QString name = field("elecDeviceName")->text();
        if (!row.filled) {
            EXPECT_EQ(name, QStringLiteral("旧名")) << "the form is unchanged";
            continue;
        }
        // Asks the parser directly, with the same basis and the description trimmed, so the test
        // checks how the dialog passes the result on and leaves the parsing rules to the parser's
        // own tests.
        const ElecDeviceSpec first = elecParseDeviceLines(row.description.trimmed(), doc().basis).first();
        EXPECT_EQ(name, first.name);
        EXPECT_EQ(field("elecDevicePower")->text(), QStringLiteral("4.00"));
        EXPECT_EQ(field("elecDeviceCabinet")->text(), first.cabinetCode);
        EXPECT_FALSE(dialog->findChild<QCheckBox*>()->isChecked()) << "the switches stay";
        EXPECT_EQ(
            field("elecDeviceBrand")->text(), first.brand.isEmpty() ? QStringLiteral("自选") : first.brand);
        EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(QStringLiteral("elecDeviceNote"))->toPlainText(),
            QStringLiteral("注"));
    }

    // "清空描述" empties the description and both lines.
    press(QStringLiteral("清空描述"));
    EXPECT_TRUE(natural()->toPlainText().isEmpty());
    EXPECT_TRUE(message().isEmpty());

    // Saving without a name parses silently first.
    open();
    natural()->setPlainText(line);
    // The name field is empty here, and that is what makes saving parse the description first.
    const auto saved = save();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, elecParseDeviceLines(line, doc().basis).first().name);
    open();
    // A lone bullet yields no device, so the silent parse fills nothing. The user then sees the
    // message about the missing name, not the one about a failed parse.
    natural()->setPlainText(QStringLiteral("-"));
    EXPECT_FALSE(save());
    EXPECT_EQ(message(), QStringLiteral("设备名称不能为空"));
}

// One dialog goes through all stages: no key, no description, a good answer, a refused key and an
// answer that comes too late. The order matters, since each later stage checks what the earlier
// ones left in the form.
TEST_F(ElecDeviceDialogTest, TheAiParseFillsTheFormOrTellsTheFailure)
{
    // Without a key: the settings hint and no request.
    open();
    natural()->setPlainText(QStringLiteral("一台风机"));
    press(QStringLiteral("AI 解析并填表"));
    EXPECT_FALSE(dialog->busy());
    // The search covers everything below the host, the dialog included, so it does not depend on
    // where the hint is placed.
    EXPECT_TRUE(host.findChild<QLabel*>(QStringLiteral("aiConfigHint")));
    EXPECT_TRUE(server.requests().isEmpty());

    // The open dialog takes up the new key without being rebuilt, because the next press gets as
    // far as checking the description.
    config.save(QStringLiteral("sk-loop"));
    natural()->clear();
    press(QStringLiteral("AI 解析并填表"));
    EXPECT_EQ(message(), QStringLiteral("请先输入自然语言描述"));
    EXPECT_TRUE(server.requests().isEmpty());

    server.route("/chat/completions",
        LoopbackReply::full(200,
            test::chatAnswer(
                QStringLiteral(R"({"device":{"name":"引风机","kind":"motor","powerKw":7.5,"brand":""}})"))));
    // The answer routed above has an empty brand, so this text must survive. A parsed brand would
    // replace it.
    field("elecDeviceBrand")->setText(QStringLiteral("保留"));
    natural()->setPlainText(QStringLiteral(" 引风机 7.5kW "));
    press(QStringLiteral("AI 解析并填表"));
    // The request is still under way here: its answer can only be handled once the event loop
    // runs, which first happens in waitUntil() below. The checks on the buttons therefore cannot
    // race with the reply.
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(findButton(dialog, QStringLiteral("AI 解析并填表"))->isEnabled());
    EXPECT_TRUE(findButton(dialog, QStringLiteral("本地解析到字段"))->isEnabled()) << "the rest stays usable";
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(field("elecDeviceName")->text(), QStringLiteral("引风机"));
    EXPECT_EQ(field("elecDevicePower")->text(), QStringLiteral("7.50"));
    EXPECT_EQ(field("elecDeviceBrand")->text(), QStringLiteral("保留"));
    EXPECT_EQ(text("elecDeviceResultLine"), QStringLiteral("AI 已完成结构化：引风机 · 电机"));
    EXPECT_TRUE(findButton(dialog, QStringLiteral("AI 解析并填表"))->isEnabled());

    // Takes the place of the good answer on the same path. The result line of the earlier success
    // must vanish when the failure is shown.
    server.route("/chat/completions", LoopbackReply::full(401, R"({"error":{"message":"bad"}})"));
    press(QStringLiteral("AI 解析并填表"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(message(), QStringLiteral("AI 解析失败：DeepSeek API Key 无效（401）"));
    EXPECT_TRUE(text("elecDeviceResultLine").isEmpty());
    EXPECT_EQ(field("elecDeviceName")->text(), QStringLiteral("引风机")) << "the form is unchanged";

    // Closed while the answer is on its way: the answer is dropped.
    server.route("/chat/completions", [](const test::RecordedRequest&) {
        LoopbackReply reply
            = LoopbackReply::full(200, test::chatAnswer(QStringLiteral(R"({"device":{"name":"迟到"}})")));
        // Holds back the first piece for 300 ms, which leaves time to close the dialog between the
        // arrival of the request and its answer.
        reply.pieces.first().delayMs = 300;
        return reply;
    });
    // The server still lists the earlier requests, so a new one shows only as a higher count.
    const qsizetype before = server.requests().size();
    press(QStringLiteral("AI 解析并填表"));
    // Waits until the request has reached the server; closing sooner could mean that no answer was
    // ever on its way.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() > before; }));
    dialog->reject();
    // Outlasts the 300 ms delay by 200 ms, so an answer that was not dropped would have changed
    // the name by now. The closed dialog still exists, which is why its fields can be read.
    QTest::qWait(500);
    EXPECT_EQ(field("elecDeviceName")->text(), QStringLiteral("引风机"));
    EXPECT_FALSE(dialog->device());
}

// Drives the mechanism dialog in the same way, without server or config, as this form is filled by
// hand only. open() replaces the dialog, and chips() lists the texts of the link buttons.
class ElecMechanismDialogTest : public ElecUiTest {
protected:
    ~ElecMechanismDialogTest() override { delete dialog.data(); }
    void open(std::optional<ElecMechanismSpec> existing = std::nullopt)
    {
        delete dialog.data();
        dialog = new ElecMechanismDialog(&host, *c, std::move(existing));
        dialog->show();
    }
    QLineEdit* field(const char* name) const
    {
        return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    // Empty both when the box of links is missing and when it holds no buttons, so a test for "no
    // links" accepts either.
    QStringList chips() const
    {
        QStringList out;
        if (auto* box = dialog->findChild<QWidget*>(QStringLiteral("elecMechanismLinks")))
            for (auto* b : box->findChildren<QPushButton*>())
                out << b->text();
        return out;
    }
    QPointer<ElecMechanismDialog> dialog;
};

// The number after the letter decides, whatever the letter is: X12 counts, so M001, M009 and X12
// lead to 13 and "M013". Three digits are the least width, hence "M1000" after M999. Ids without a
// number, or with one too long for an integer, are passed over, and numbering then starts at M001.
TEST_F(ElecMechanismDialogTest, NextIdsFollowTheLargestNumber)
{
    const auto mech = [](const char* id) {
        ElecMechanismSpec m;
        m.id = QString::fromUtf8(id);
        return m;
    };
    const struct {
        QList<ElecMechanismSpec> mechanisms;
        const char* next;
    } rows[] = {
        { {}, "M001" },
        { { mech("M001"), mech("M009"), mech("X12") }, "M013" },
        { { mech("abc"), mech("") }, "M001" },
        { { mech("M999") }, "M1000" },
        { { mech("M99999999999999999999999") }, "M001" },
    };
    for (const auto& row : rows) {
        ElecDoc d;
        d.mechanisms = row.mechanisms;
        EXPECT_EQ(elecNextMechanismId(d), QString::fromUtf8(row.next));
    }
}

TEST_F(ElecMechanismDialogTest, ANewMechanismHangsUnderTheFirstDeviceWithSortedLinks)
{
    setDoc(sample());
    open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("新增机构 / 功能"));
    EXPECT_EQ(field("elecMechanismId")->text(), QStringLiteral("M016"));
    auto* device = dialog->findChild<QComboBox*>(QStringLiteral("elecMechanismDevice"));
    EXPECT_EQ(device->count(), doc().devices.size());
    // The entry's data is the device id, while its text joins tag and name, so saving does not
    // depend on how a device is displayed.
    EXPECT_EQ(device->currentData().toString(), QStringLiteral("D001"));
    EXPECT_EQ(device->currentText(), doc().devices.first().tag + u' ' + doc().devices.first().name);
    EXPECT_EQ(chips().size(), 15) << "every mechanism is a possible link";

    field("elecMechanismName")->setText(QStringLiteral("   "));
    findButton(dialog, QStringLiteral("保存机构"))->click();
    // This dialog reports a refusal through the controller's status, unlike the device dialog with
    // its own message label.
    EXPECT_EQ(c->status(), QStringLiteral("机构名称不能为空"));
    EXPECT_TRUE(dialog->isVisible());

    // Clicked out of order, and M003 twice: the second click takes the link back. What remains is
    // M010 and M002, saved sorted as M002, M010.
    findButton(dialog, QStringLiteral("M010 筛网定位"))->click();
    findButton(dialog, QStringLiteral("M002 行走小车"))->click();
    findButton(dialog, QStringLiteral("M003 输送机构"))->click();
    findButton(dialog, QStringLiteral("M003 输送机构"))->click();
    device->setCurrentIndex(2);
    // As with the kind of a device, setting the index alone does not emit the signal that a user's
    // choice would.
    Q_EMIT device->activated(2);
    // The blanks around name and function are trimmed on saving, whereas a device name is kept as
    // typed.
    field("elecMechanismName")->setText(QStringLiteral(" 翻板 "));
    field("elecMechanismFunction")->setText(QStringLiteral(" 翻转 "));
    field("elecMechanismId")->clear();
    findButton(dialog, QStringLiteral("保存机构"))->click();
    ASSERT_TRUE(dialog->mechanism());
    const ElecMechanismSpec& m = *dialog->mechanism();
    EXPECT_EQ(m.id, QStringLiteral("M016")) << "an empty id takes the next one at save time";
    EXPECT_EQ(m.name, QStringLiteral("翻板"));
    EXPECT_EQ(m.function, QStringLiteral("翻转"));
    EXPECT_EQ(m.device, doc().devices[2].id);
    EXPECT_EQ(m.links, (QStringList { QStringLiteral("M002"), QStringLiteral("M010") }));
}

TEST_F(ElecMechanismDialogTest, EditingNeverLinksItselfAndKeepsWhatIsGone)
{
    setDoc(sample());
    ElecMechanismSpec m = doc().mechanisms[0];
    // Neither this device nor the first link below exists in the document. Saving must keep both,
    // as the user changed neither of them.
    m.device = QStringLiteral("D-gone");
    m.links = { QStringLiteral("M-gone"), QStringLiteral("M003") };
    open(m);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("编辑机构 / 功能"));
    EXPECT_EQ(field("elecMechanismId")->text(), QStringLiteral("M001"));
    EXPECT_FALSE(chips().contains(QStringLiteral("M001 提升卷扬")));
    // One fewer than the 15 mechanisms of the sample, because the edited one is left out.
    EXPECT_EQ(chips().size(), 14);
    EXPECT_TRUE(findButton(dialog, QStringLiteral("M003 输送机构"))->isChecked());
    // No entry matches "D-gone", so nothing is selected. Falling back to the first device would
    // silently move the mechanism there.
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("elecMechanismDevice"))->currentIndex(), -1);
    findButton(dialog, QStringLiteral("M002 行走小车"))->click();
    findButton(dialog, QStringLiteral("保存机构"))->click();
    ASSERT_TRUE(dialog->mechanism());
    EXPECT_EQ(dialog->mechanism()->device, QStringLiteral("D-gone"));
    // The links are sorted as text, and "-" comes before the digits, so "M-gone" precedes "M002".
    EXPECT_EQ(dialog->mechanism()->links,
        (QStringList { QStringLiteral("M-gone"), QStringLiteral("M002"), QStringLiteral("M003") }));

    // Alone in its document: no chips, the note instead; the close icon gives nothing.
    ElecDoc alone = *sample();
    // The edited mechanism is the only one left, and it is never offered as its own link, so no
    // chip remains.
    alone.mechanisms = { m };
    setDoc(std::make_shared<ElecDoc>(alone));
    open(m);
    EXPECT_TRUE(chips().isEmpty());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("elecMechanismNoLinks")));
    findButton(dialog, QStringLiteral("关闭"))->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->mechanism());
}

} // namespace
} // namespace kvq::testing
