// The mechanism editor's small dialogs, driven as a user would.

#include "modules/linkage/domain/linkage_test_docs.h"
#include "modules/linkage/ui/linkage_dialogs.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Drives the mechanism dialogs through their widgets and checks what the calls that open them
// return. A test first hands onNextDialog a callback and then makes the call; the callback types,
// clicks and checks while the dialog is open, and has to end with it closed so that the call can
// return. Confirmed input comes back as a value, while cancel, Escape or a click on the window
// behind gives nothing. The fixture supplies one small mechanism, passed to a dialog directly or
// reached through the controller.
QString labelTexts(QWidget* dialog)
{
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

// Finds a child by object name and reports the name if there is none. EXPECT is used because
// ASSERT cannot stand in a function that returns a value, so the test runs on after the failure.
template <class W> W* child(QWidget* dialog, const char* name)
{
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// Looks for a label with exactly this text. isVisibleTo asks about visibility within the dialog,
// so a label the dialog has hidden does not count here, although labelTexts would list it.
bool showsLabel(QWidget* dialog, const QString& text)
{
    for (auto* label : dialog->findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(dialog))
            return true;
    return false;
}

// A window to open the dialogs over, with a controller holding a small mechanism.
class LinkageDialogs : public ::testing::Test {
protected:
    // B1 runs from (0, 0) to (100, 0), which gives the length of 100 in the bar test, and B2 from
    // there to (100, 80). The window is shown already here because windowHandle returns null until
    // the native window exists, and clickOutside needs it.
    LinkageDialogs()
    {
        using namespace test;
        LinkPoint follower = pt("P2", 100, 0);
        follower.label = QStringLiteral("从动滚子");
        LinkageDoc d = *docOf({ pt("P1", 0, 0, true), follower, pt("P3", 100, 80) },
            { bar("B1", "P1", "P2", true), bar("B2", "P2", "P3") });
        // Puts both bars under a rigid constraint, so the length dialog for B1 has to show its
        // note about rigid bodies.
        d.constraints = { { "C1", LinkConstraintKind::rigid, "B2", "B1" } };
        LinkDimension dim;
        dim.id = "D1";
        dim.kind = LinkDimensionKind::angle;
        dim.a = "B1";
        dim.b = "B2";
        dim.value = 30;
        d.dimensions = { dim };
        // The tests and the loaded project share this one immutable document, so dialogs given the
        // controller see the same elements as those given the document.
        doc = std::make_shared<const LinkageDoc>(d);
        Project project = Project::demo();
        project.linkage = doc;
        c.loadProject(project);
        window.resize(1200, 800);
        window.show();
    }

    // Works only while no dialog covers the window's top left corner.
    void clickOutside() { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2)); }

    // Must stay above the controller, which is built on its storage: members are destroyed in
    // reverse order, so the storage outlives the controller.
    test::TempStorage ts;
    AppController c { ts.storage, std::make_unique<test::ManualTicker>(),
        std::make_unique<test::ManualClock>() };
    LinkageDocPtr doc;
    QWidget window;
};

TEST(LinkageNumberPrompt, ReturnsTheTypedNumberAndStaysOpenOnText)
{
    QWidget window;
    window.resize(800, 600);
    window.show();

    // An empty result means the prompt refused the text. Zero and negative numbers pass here,
    // unlike in the bar length and dimension dialogs; "1e999" is refused because it is beyond the
    // range of a double.
    struct Row {
        const char* typed;
        std::optional<double> result;
    };
    // After an unreadable entry the prompt is still open; "取消" then gives nothing.
    for (const Row& row : { Row { "  -2.5 ", -2.5 }, Row { "0", 0.0 }, Row { "abc", std::nullopt },
             Row { "", std::nullopt }, Row { "nan", std::nullopt }, Row { "1e999", std::nullopt } }) {
        SCOPED_TRACE(row.typed);
        bool stayedOpen = false;
        onNextDialog([&](QWidget* dialog) {
            auto* field = dialog->findChild<QLineEdit*>();
            EXPECT_EQ(field->text(), QStringLiteral("12.000"));
            EXPECT_TRUE(field->hasFocus());
            // Comparing the joined texts makes an extra label fail as well as a missing one.
            EXPECT_EQ(labelTexts(dialog), QStringLiteral("杆长|mm|大于 0"));
            field->setText(QString::fromUtf8(row.typed));
            QTest::keyClick(field, Qt::Key_Return);
            stayedOpen = dialog->isVisible();
            // A refused text leaves the prompt open, and askLinkageNumber would not return until
            // something closes it.
            if (stayedOpen)
                buttonNamed(dialog, QStringLiteral("取消"))->click();
        });
        EXPECT_EQ(askLinkageNumber(&window, QStringLiteral("杆长"), 12,
                      { .suffix = QStringLiteral("mm"), .hint = QStringLiteral("大于 0") }),
            row.result);
        EXPECT_EQ(stayedOpen, !row.result.has_value());
    }

    // "确定" confirms as Enter does; Escape and a click outside give nothing.
    onNextDialog([](QWidget* dialog) {
        // Without a suffix and a hint the prompt has no labels for them, not even empty ones.
        EXPECT_EQ(labelTexts(dialog), QStringLiteral("角度"));
        buttonNamed(dialog, QStringLiteral("确定"))->click();
    });
    EXPECT_EQ(askLinkageNumber(&window, QStringLiteral("角度"), 7), 7.0);
    onNextDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(askLinkageNumber(&window, QStringLiteral("角度"), 7), std::nullopt);
    onNextDialog(
        [&window](QWidget*) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2)); });
    EXPECT_EQ(askLinkageNumber(&window, QStringLiteral("角度"), 7), std::nullopt);
}

TEST_F(LinkageDialogs, BarLengthAppliesOnlyALengthAboveZero)
{
    const LinkBar bar = doc->bars[0];
    onNextDialog([&](QWidget* dialog) {
        auto* field = child<QLineEdit>(dialog, "lengthField");
        EXPECT_EQ(field->text(), QStringLiteral("100.000")) << "no stored length: the geometric one";
        EXPECT_TRUE(showsLabel(dialog, QStringLiteral("当前实际长度：100.00 mm")));
        EXPECT_TRUE(
            showsLabel(dialog, QStringLiteral("该杆件已参与刚性锁定；改长度会同时改变刚性体的几何。")));
        EXPECT_TRUE(showsLabel(dialog, QStringLiteral("运行 / 仿真 / 拖动端点都严格保持该长度")));
        // A refusal keeps the dialog open, so the loop can try the next text in the same one.
        for (const char* refused : { "0", "-5", "abc" }) {
            field->setText(QString::fromLatin1(refused));
            buttonNamed(dialog, QStringLiteral("应用"))->click();
            EXPECT_TRUE(dialog->isVisible()) << refused;
        }
        // The box starts ticked: this single click clears it, which swaps the explanation shown
        // and makes the flag in the returned spec false.
        dialog->findChild<QCheckBox*>()->click();
        EXPECT_TRUE(
            showsLabel(dialog, QStringLiteral("杆件为刚体：拖动与仿真同样保持长度，只能用此对话框修改")));
        field->setText(QStringLiteral("120"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(askLinkageBarLength(&window, bar, *doc), (LinkBarLengthSpec { 120, false }));

    onNextDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(askLinkageBarLength(&window, bar, *doc), std::nullopt);
    onNextDialog([this](QWidget*) { clickOutside(); });
    EXPECT_EQ(askLinkageBarLength(&window, doc->bars[1], *doc), std::nullopt);
}

TEST_F(LinkageDialogs, DimensionAsksForATargetAboveZero)
{
    const LinkDimension dim = doc->dimensions[0];
    onNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("D1 · 角度尺寸"));
        EXPECT_TRUE(showsLabel(dialog, QStringLiteral("°")));
        auto* field = child<QLineEdit>(dialog, "dimensionField");
        EXPECT_EQ(field->text(), QStringLiteral("30.00"));
        EXPECT_FALSE(child<QLabel>(dialog, "dimensionError")->isVisibleTo(dialog));
        // The error label is hidden at first and has to be visible after a refusal, whether the
        // text is a number not above zero or no number.
        for (const char* refused : { "0", "-3", "a" }) {
            field->setText(QString::fromLatin1(refused));
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_TRUE(dialog->isVisible()) << refused;
            EXPECT_TRUE(showsLabel(dialog, QStringLiteral("请输入大于 0 的数值"))) << refused;
        }
        field->setText(QStringLiteral("25"));
        buttonNamed(dialog, QStringLiteral("应用"))->click();
    });
    // Only the target moves, from 30 to 25; the rest of the dimension must come back as it was.
    EXPECT_EQ(showLinkageDimensionDialog(&window, c, dim), dim.copyWith({ .value = 25.0 }));
    onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("取消"))->click(); });
    EXPECT_EQ(showLinkageDimensionDialog(&window, c, dim), std::nullopt);
}

TEST_F(LinkageDialogs, GearShowsTheBevelFieldsForABevelGear)
{
    const LinkGear gear = test::gear("G1", "P1", 30);
    onNextDialog([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("G1 · 齿轮参数"));
        auto* bevel = child<QWidget>(dialog, "bevelSection");
        EXPECT_FALSE(bevel->isVisibleTo(dialog));
        // Selects the bevel kind by its place in the list, so reordering the kinds breaks this
        // line. The title and the bevel section must follow at once, before anything is saved.
        child<QComboBox>(dialog, "gearKind")->setCurrentIndex(4);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("G1 · 伞齿轮参数"));
        EXPECT_TRUE(bevel->isVisibleTo(dialog));
        EXPECT_EQ(child<QLineEdit>(dialog, "coneAngle")->text(), QStringLiteral("45.0"));
        child<QLineEdit>(dialog, "axisAngle")->setText(QStringLiteral("-90"));
        child<QLineEdit>(dialog, "radius")->setText(QStringLiteral("3"));
        buttonNamed(dialog, QStringLiteral("保存"))->click();
    });
    const auto out = askLinkageGear(&window, gear);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->kind, LinkGearKind::bevel);
    EXPECT_EQ(out->radius, 4);
    EXPECT_EQ(out->axisAngle, 270);

    // Unlike the number prompt, this dialog closes on save even when the radius is unreadable, and
    // the whole edit is dropped.
    onNextDialog([](QWidget* dialog) {
        child<QLineEdit>(dialog, "radius")->clear();
        buttonNamed(dialog, QStringLiteral("保存"))->click();
    });
    EXPECT_EQ(askLinkageGear(&window, gear), std::nullopt) << "an unreadable radius cancels";
    onNextDialog([this](QWidget*) { clickOutside(); });
    EXPECT_EQ(askLinkageGear(&window, gear), std::nullopt);
}

TEST_F(LinkageDialogs, CamKeepsAStoredFollowerUntilAnotherIsPicked)
{
    LinkCam cam;
    cam.id = "K1";
    cam.center = "P1";
    cam.follower = "P7"; // deleted since
    const QString none = QStringLiteral("未指定（仅绘制凸轮）");
    onNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("K1 · 凸轮参数"));
        auto* followers = child<QComboBox>(dialog, "follower");
        // P7 is not among the points, so the list can only show its first entry. That display must
        // not count as a choice: saving without touching the list returns P7, not an empty
        // follower.
        EXPECT_EQ(followers->currentText(), none);
        EXPECT_EQ(followers->itemText(2), QStringLiteral("P2 · 从动滚子"));
        child<QLineEdit>(dialog, "rx")->setText(QStringLiteral("5000"));
        buttonNamed(dialog, QStringLiteral("保存"))->click();
    });
    auto out = askLinkageCam(&window, cam, c);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->follower, QStringLiteral("P7"));
    EXPECT_EQ(out->rx, 2000);

    cam.follower = "P2";
    // From index 2, Home leads to entry 0 and Up to entry 1. Keys act as a user's pick, whereas
    // setCurrentIndex would not emit QComboBox's activated signal. Entry 0, now picked on purpose,
    // does clear the follower.
    for (const int picked : { 0, 1 }) {
        onNextDialog([picked](QWidget* dialog) {
            auto* followers = child<QComboBox>(dialog, "follower");
            EXPECT_EQ(followers->currentIndex(), 2);
            followers->setFocus();
            QTest::keyClick(followers, picked == 0 ? Qt::Key_Home : Qt::Key_Up);
            buttonNamed(dialog, QStringLiteral("保存"))->click();
        });
        out = askLinkageCam(&window, cam, c);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->follower, picked == 0 ? QString() : QStringLiteral("P1"));
    }
    onNextDialog([](QWidget* dialog) { buttonNamed(dialog, QStringLiteral("取消"))->click(); });
    EXPECT_EQ(askLinkageCam(&window, cam, c), std::nullopt);
}

TEST_F(LinkageDialogs, MotorExpressionErrorDisablesSave)
{
    LinkMotor motor = test::motor("M1", "B1");
    motor.kind = LinkMotorKind::linear;
    motor.expression = QStringLiteral("((");
    onNextDialog([](QWidget* dialog) {
        QPushButton* save = buttonNamed(dialog, QStringLiteral("保存"));
        EXPECT_TRUE(save->isEnabled()) << "a stored expression is checked once it changes";
        EXPECT_TRUE(showsLabel(dialog, QStringLiteral("初位移")));
        EXPECT_TRUE(showsLabel(dialog, QStringLiteral("自定义表达式（优先）")));
        EXPECT_FALSE(showsLabel(dialog, QStringLiteral("摆幅（世界单位）")))
            << "shown only while oscillating";
        auto* expression = child<QLineEdit>(dialog, "expression");
        // The missing bracket blocks saving as soon as the text changes. Clearing the field lifts
        // the block again, since a motor needs no expression.
        expression->setText(QStringLiteral("sin(2*t"));
        EXPECT_FALSE(save->isEnabled());
        EXPECT_TRUE(child<QLabel>(dialog, "expressionError")->isVisibleTo(dialog));
        expression->clear();
        EXPECT_TRUE(save->isEnabled());
        // The sample is a button labelled with its own expression, and a click puts that text into
        // the field.
        buttonNamed(dialog, QStringLiteral("0.5*120*t^2"))->click();
        EXPECT_EQ(expression->text(), QStringLiteral("0.5*120*t^2"));
        EXPECT_TRUE(save->isEnabled());
        // The motor starts enabled, so this click switches it off, and the label drops its "（优先）"
        // mark.
        child<QCheckBox>(dialog, "enabled")->click();
        EXPECT_TRUE(showsLabel(dialog, QStringLiteral("自定义表达式")));
        // This box is found by its caption. One click turns oscillation on and brings up the
        // amplitude label that was hidden before.
        for (auto* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("往复摆动"))
                box->click();
        EXPECT_TRUE(showsLabel(dialog, QStringLiteral("摆幅（世界单位）")));
        save->click();
    });
    const auto out = askLinkageMotor(&window, motor);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->expression, QStringLiteral("0.5*120*t^2"));
    EXPECT_FALSE(out->enabled);
    EXPECT_TRUE(out->oscillate);
    onNextDialog([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(askLinkageMotor(&window, motor), std::nullopt);
}

TEST_F(LinkageDialogs, BevelPairReadoutFollowsTheFields)
{
    onNextDialog([](QWidget* dialog) {
        auto* readout = child<QLabel>(dialog, "bevelReadout");
        EXPECT_EQ(readout->text(),
            QStringLiteral(
                "分锥角 δ1=33.69°  δ2=56.31°\n节圆 d1=60.00  d2=90.00\n外锥距 R=54.08  传动比 i=1.500"));
        // The read-out follows the text as typed, with zero teeth giving d1=0.00, while the spec
        // returned at the end has them raised to 3.
        child<QLineEdit>(dialog, "teeth1")->setText(QStringLiteral("0"));
        EXPECT_EQ(readout->text(),
            QStringLiteral(
                "分锥角 δ1=45.00°  δ2=45.00°\n节圆 d1=0.00  d2=90.00\n外锥距 R=0.00  传动比 i=30.000"));
        // The hand of the spiral plays no part in the figures, so ticking the box must leave the
        // text alone and show only in the returned leftHand.
        const QString before = readout->text();
        dialog->findChild<QCheckBox*>()->click();
        EXPECT_EQ(readout->text(), before);
        buttonNamed(dialog, QStringLiteral("创建伞齿轮副"))->click();
    });
    const auto spec = askLinkageBevelPair(&window);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->teeth1, 3);
    EXPECT_TRUE(spec->leftHand);
    onNextDialog([this](QWidget*) { clickOutside(); });
    EXPECT_EQ(askLinkageBevelPair(&window), std::nullopt);
}

} // namespace
} // namespace kvq
