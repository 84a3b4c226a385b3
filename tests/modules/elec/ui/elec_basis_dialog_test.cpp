// The design-basis dialog: its fields start from the basis, and "应用" reads typed texts into a
// basis with the built-in values where a text is blank or not a number.

#include "modules/elec/ui/elec_basis_dialog.h"
#include "modules/elec/ui/elec_ui_fixture.h"
#include "text/number_format.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace kvq::testing {
namespace {

// Fixture that holds one dialog at a time and reaches its fields by object name. Tests open it on
// a basis, type into the fields and press a button, then read the outcome from basis(), which
// stays empty unless 应用 succeeded. The dialog outlives its own closing, so fields and result can
// still be read afterwards; it is deleted by the next open or by the destructor, before the base
// fixture's members go.
class ElecBasisDialogTest : public ElecUiTest {
protected:
    ~ElecBasisDialogTest() override { delete dialog.data(); }
    void open(const ElecDesignBasis& basis = ElecDesignBasis::builtIn())
    {
        delete dialog.data();
        dialog = new ElecBasisDialog(&host, basis);
        dialog->show();
    }
    QLineEdit* line(const char* name) const
    {
        return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QPlainTextEdit* lines(const char* name) const
    {
        return dialog->findChild<QPlainTextEdit*>(QString::fromLatin1(name));
    }
    // Presses 应用 and expects a basis. If none came, the expectation fails and a default basis is
    // returned, so the caller's comparisons go on without reading an empty optional.
    ElecDesignBasis apply()
    {
        findButton(dialog, QStringLiteral("应用"))->click();
        EXPECT_TRUE(dialog->basis());
        return dialog->basis().value_or(ElecDesignBasis {});
    }

    QPointer<ElecBasisDialog> dialog;
};

TEST_F(ElecBasisDialogTest, StartsFromTheBasisAndAnUnchangedApplyGivesItBack)
{
    ElecDesignBasis b = ElecDesignBasis::builtIn();
    // Both values differ from the built-in ones, so the second pass would fail if the dialog
    // filled its fields from the defaults instead of the basis it was given.
    b.vfdThresholdKw = 2;
    b.signalIsolation = false;
    for (const ElecDesignBasis& basis : { ElecDesignBasis::builtIn(), b }) {
        open(basis);
        EXPECT_EQ(line("basisPrefix")->text(), QStringLiteral("1A123"));
        EXPECT_EQ(line("basisSeparator")->text(), QStringLiteral("_"));
        EXPECT_EQ(line("basisStart")->text(), QStringLiteral("1"));
        // The threshold is shown with one decimal, so the built-in 1.5 reads "1.5" and 2 reads
        // "2.0".
        EXPECT_EQ(line("basisVfd")->text(), formatFixed(basis.vfdThresholdKw, 1));
        EXPECT_EQ(lines("basisBrand")->toPlainText(), basis.brand);
        EXPECT_EQ(dialog->findChild<QCheckBox*>(QStringLiteral("basisIsolation"))->isChecked(),
            basis.signalIsolation);
        // Compares the whole basis, so a field without a check of its own above still has to
        // survive the trip through the dialog unchanged.
        EXPECT_EQ(apply(), basis);
    }
    // The dialog from the last pass is closed but not deleted, so its field still holds the text
    // made from 2.
    EXPECT_EQ(line("basisVfd")->text(), QStringLiteral("2.0"));
}

TEST_F(ElecBasisDialogTest, TypedTextsReadWithTheirDefaults)
{
    struct Row {
        const char* prefix;
        const char* separator;
        const char* start;
        const char* vfd;
        QString wantPrefix;
        QString wantSeparator;
        qint64 wantStart;
        double wantVfd;
    };
    // Blank texts, including spaces and tabs, give the built-in 1A123, _, 1 and 1.5. Other texts
    // are trimmed, so " 12 " reads as 12 and " 3C " as 3C. The last row takes the largest start,
    // 999999, and a threshold of 0, which is a real value and must not be replaced by 1.5.
    const Row rows[] = {
        { "", "", "", "", "1A123", "_", 1, 1.5 },
        { "   ", " \t ", " 12 ", "2.2", "1A123", "_", 12, 2.2 },
        { " 3C ", "-", "1", "3", "3C", "-", 1, 3.0 },
        { "X.1", "/", "999999", "0", "X.1", "/", 999999, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.start) + " / " + row.vfd);
        open();
        line("basisPrefix")->setText(QString::fromUtf8(row.prefix));
        line("basisSeparator")->setText(QString::fromUtf8(row.separator));
        line("basisStart")->setText(QString::fromUtf8(row.start));
        line("basisVfd")->setText(QString::fromUtf8(row.vfd));
        const ElecDesignBasis b = apply();
        EXPECT_EQ(b.tagPrefix, row.wantPrefix);
        EXPECT_EQ(b.tagSeparator, row.wantSeparator);
        EXPECT_EQ(b.tagStart, row.wantStart);
        EXPECT_DOUBLE_EQ(b.vfdThresholdKw, row.wantVfd);
    }
}

// A prefix or separator with characters a tag cannot hold, a start that is no serial and a
// threshold that is no power are refused with a message; the dialog stays open and gives nothing.
TEST_F(ElecBasisDialogTest, FieldsThatCannotMakeABasisAreRefused)
{
    // Each row spoils one field and leaves the others at their defaults, so the message can come
    // from that field alone; it ends with the typed text. 0 and 1000000 lie just outside the
    // allowed start range. "7kW" and "2 kW" begin with a number but must not be read as far as the
    // digits go, and 1e400 is beyond what a double can hold.
    const struct {
        const char* field;
        const char* text;
        const char* message;
    } rows[] = {
        { "basisPrefix", "A 1/测 试", "位号前缀只能含字母、数字和 - _ . /：A 1/测 试" },
        { "basisPrefix", "1A|1", "位号前缀只能含字母、数字和 - _ . /：1A|1" },
        { "basisSeparator", "_ _", "分隔符只能含字母、数字和 - _ . /：_ _" },
        { "basisStart", "abc", "起始流水号须为 1 至 999999 的整数：abc" },
        { "basisStart", "0", "起始流水号须为 1 至 999999 的整数：0" },
        { "basisStart", "-5", "起始流水号须为 1 至 999999 的整数：-5" },
        { "basisStart", "1.5", "起始流水号须为 1 至 999999 的整数：1.5" },
        { "basisStart", "1000000", "起始流水号须为 1 至 999999 的整数：1000000" },
        { "basisStart", "7kW", "起始流水号须为 1 至 999999 的整数：7kW" },
        { "basisVfd", "-100", "电机变频阈值须为 0 以上的数值（kW）：-100" },
        { "basisVfd", "2,2", "电机变频阈值须为 0 以上的数值（kW）：2,2" },
        { "basisVfd", "nan", "电机变频阈值须为 0 以上的数值（kW）：nan" },
        { "basisVfd", "inf", "电机变频阈值须为 0 以上的数值（kW）：inf" },
        { "basisVfd", "1e400", "电机变频阈值须为 0 以上的数值（kW）：1e400" },
        { "basisVfd", "2 kW", "电机变频阈值须为 0 以上的数值（kW）：2 kW" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        open();
        line(row.field)->setText(QString::fromUtf8(row.text));
        findButton(dialog, QStringLiteral("应用"))->click();
        EXPECT_FALSE(dialog->basis());
        EXPECT_TRUE(dialog->isVisible());
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("basisMessage"));
        // Ends the test here if the label is missing, since the next lines dereference it.
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->isVisibleTo(dialog));
        EXPECT_EQ(message->text(), QString::fromUtf8(row.message));
        findButton(dialog, QStringLiteral("取消"))->click();
    }
}

TEST_F(ElecBasisDialogTest, TextsAreTrimmedInnerLineBreaksStayAndSwitchesAreRead)
{
    open();
    // Only the ends are trimmed: the outer spaces and the final line break go, while the break
    // between the two brands stays.
    lines("basisBrand")->setPlainText(QStringLiteral("  西门子\nABB  \n"));
    lines("basisNotes")->setPlainText(QStringLiteral("\n洁净区\n不锈钢 "));
    line("basisNetwork")->setText(QStringLiteral("  环网 "));
    // A blank here stays empty. Unlike the prefix, separator, start and threshold, it has no
    // built-in value to fall back on.
    line("basisPlc")->setText(QStringLiteral("   "));
    dialog->findChild<QCheckBox*>(QStringLiteral("basisRelay"))->setChecked(false);
    const ElecDesignBasis b = apply();
    EXPECT_EQ(b.brand, QStringLiteral("西门子\nABB"));
    EXPECT_EQ(b.notes, QStringLiteral("洁净区\n不锈钢"));
    EXPECT_EQ(b.network, QStringLiteral("环网"));
    EXPECT_EQ(b.plc, QString());
    EXPECT_FALSE(b.interposingRelay);
    // The isolation switch was not touched and must stay on, which shows that the two switches are
    // read separately.
    EXPECT_TRUE(b.signalIsolation);
}

TEST_F(ElecBasisDialogTest, CancelGivesNothing)
{
    open();
    // 9Z would be a valid prefix, so the missing basis is due to cancelling and not to a refused
    // field.
    line("basisPrefix")->setText(QStringLiteral("9Z"));
    findButton(dialog, QStringLiteral("取消"))->click();
    EXPECT_FALSE(dialog->basis());
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
} // namespace kvq::testing
