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

class ElecBasisDialogTest : public ElecUiTest {
protected:
    ~ElecBasisDialogTest() override { delete dialog.data(); }
    void open(const ElecDesignBasis& basis = ElecDesignBasis::builtIn())
    {
        delete dialog.data();
        dialog = new ElecBasisDialog(&host, basis);
        dialog->show();
    }
    QLineEdit* line(const char* name) const { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPlainTextEdit* lines(const char* name) const
    {
        return dialog->findChild<QPlainTextEdit*>(QString::fromLatin1(name));
    }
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
    b.vfdThresholdKw = 2;
    b.signalIsolation = false;
    for (const ElecDesignBasis& basis : { ElecDesignBasis::builtIn(), b }) {
        open(basis);
        EXPECT_EQ(line("basisPrefix")->text(), QStringLiteral("1A123"));
        EXPECT_EQ(line("basisSeparator")->text(), QStringLiteral("_"));
        EXPECT_EQ(line("basisStart")->text(), QStringLiteral("1"));
        EXPECT_EQ(line("basisVfd")->text(), formatFixed(basis.vfdThresholdKw, 1));
        EXPECT_EQ(lines("basisBrand")->toPlainText(), basis.brand);
        EXPECT_EQ(dialog->findChild<QCheckBox*>(QStringLiteral("basisIsolation"))->isChecked(), basis.signalIsolation);
        EXPECT_EQ(apply(), basis);
    }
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
    const Row rows[] = {
        { "", "", "abc", "2,2", "1A123", "_", 1, 1.5 },
        { "   ", " \t ", " 12 ", "2.2", "1A123", "_", 12, 2.2 },
        { " 3C ", "-", "0", "3", "3C", "-", 0, 3.0 },
        { "X", "/", "-5", "nan", "X", "/", -5, 1.5 },
        { "X", "/", "1.5", "inf", "X", "/", 1, 1.5 },
        { "X", "/", "1e30", "1e400", "X", "/", 1, 1.5 },
        { "X", "/", "7kW", "2 kW", "X", "/", 1, 1.5 },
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

TEST_F(ElecBasisDialogTest, TextsAreTrimmedInnerLineBreaksStayAndSwitchesAreRead)
{
    open();
    lines("basisBrand")->setPlainText(QStringLiteral("  西门子\nABB  \n"));
    lines("basisNotes")->setPlainText(QStringLiteral("\n洁净区\n不锈钢 "));
    line("basisNetwork")->setText(QStringLiteral("  环网 "));
    line("basisPlc")->setText(QStringLiteral("   "));
    dialog->findChild<QCheckBox*>(QStringLiteral("basisRelay"))->setChecked(false);
    const ElecDesignBasis b = apply();
    EXPECT_EQ(b.brand, QStringLiteral("西门子\nABB"));
    EXPECT_EQ(b.notes, QStringLiteral("洁净区\n不锈钢"));
    EXPECT_EQ(b.network, QStringLiteral("环网"));
    EXPECT_EQ(b.plc, QString());
    EXPECT_FALSE(b.interposingRelay);
    EXPECT_TRUE(b.signalIsolation);
}

TEST_F(ElecBasisDialogTest, CancelGivesNothing)
{
    open();
    line("basisPrefix")->setText(QStringLiteral("9Z"));
    findButton(dialog, QStringLiteral("取消"))->click();
    EXPECT_FALSE(dialog->basis());
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
} // namespace kvq::testing
