/*
 * Runs tables of formula texts through linkageExprValue, which computes a text at a given t, and
 * linkageExprError, which returns a message only when the text is rejected. The two must agree: a
 * text with a value has no error, and a rejected one has the value 0. Infinity and NaN count as
 * results, so they are checked apart from the rejections. Very deep nesting must end in an error
 * as well.
 */
#include "modules/linkage/domain/linkage_expression.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kvq;

namespace {

// Values are compared with EXPECT_DOUBLE_EQ, which no NaN can satisfy, so a NaN result can't be a
// row here.
struct ValueCase {
    const char16_t* text;
    double t;
    double value;
};

// The message is only the tail of the full error, the part after its last ": " separator.
struct ErrorCase {
    const char16_t* text;
    const char16_t* message;
};

} // namespace

TEST(LinkageExpression, ComputesByPrecedenceAndAssociativity)
{
    // A sign binds tighter than the power, so -2^2 is (-2)^2 = 4. Powers group from the right,
    // 2^(3^2) = 2^9 = 512, and divisions from the left, 2.5 / 5 = 0.5. Blank text is the value 0
    // without an error, and round takes halves away from zero.
    const ValueCase cases[] = {
        { u"", 0, 0 },
        { u" \u3000\u00a0\t", 0, 0 },
        { u"2 + 3 * 4", 0, 14 },
        { u"(2 + 3) * 4", 0, 20 },
        { u"10 / 4 / 5", 0, 0.5 },
        { u"2^3^2", 0, 512 },
        { u"-2^2", 0, 4 },
        { u"2^-1", 0, 0.5 },
        { u"--2", 0, 2 },
        { u"+-+3", 0, -3 },
        { u"30*sin(2*pi*t)", 0.25, 30 },
        { u"\u3000t\u00a0*\u20032\ufeff", 1.5, 3 }, // Unicode blanks between tokens
        { u"PI", 0, 3.141592653589793 },
        { u"E", 0, 2.718281828459045 },
        { u"True + FALSE", 0, 1 },
        { u"min(3, 1, 2)", 0, 1 },
        { u"MAX(3, 1, 2)", 0, 3 },
        { u"pow(2, 10)", 0, 1024 },
        { u"round(2.5)", 0, 3 },
        { u"round(-2.5)", 0, -3 },
        { u"floor(-0.5)", 0, -1 },
        { u"ceil(0.2)", 0, 1 },
        { u"Sqrt(16) + abs(-1) + ln(e) + log(1) + exp(0)", 0, 7 },
        { u"1.5e3 + 2.E-1 + 1.", 0, 1501.2 },
        { u"0^0 + pow(-2, 0) + 1^1e300", 0, 3 },
        { u"atan(1) * 4", 0, 3.141592653589793 },
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_DOUBLE_EQ(linkageExprValue(text, c.t), c.value) << text.toStdString();
        EXPECT_FALSE(linkageExprError(text).has_value()) << text.toStdString();
    }
}

TEST(LinkageExpression, NonFiniteResultsAreValuesNotFailures)
{
    EXPECT_TRUE(std::isnan(linkageExprValue(QStringLiteral("sqrt(-1)"), 0)));
    EXPECT_TRUE(std::isnan(linkageExprValue(QStringLiteral("(-8)^(1/3)"), 0)));
    EXPECT_TRUE(std::isnan(linkageExprValue(QStringLiteral("asin(2)"), 0)));
    EXPECT_EQ(linkageExprValue(QStringLiteral("1/0"), 0), INFINITY);
    EXPECT_EQ(linkageExprValue(QStringLiteral("1/t"), 0), INFINITY);
    EXPECT_EQ(linkageExprValue(QStringLiteral("1e400"), 0), INFINITY);
    // linkageExprError takes no t, so a formula that is infinite only at t = 0 must be accepted.
    EXPECT_FALSE(linkageExprError(QStringLiteral("1/t")).has_value());
    // A NaN argument makes min and max NaN wherever it stands.
    for (const char* text : { "min(1, sqrt(-1))", "min(sqrt(-1), 1)", "max(sqrt(-1), 1)",
             "max(1, 2, sqrt(-1))", "min(1, 0/0, 2)" })
        EXPECT_TRUE(std::isnan(linkageExprValue(QString::fromLatin1(text), 0))) << text;
}

TEST(LinkageExpression, FailuresGiveTheirMessageAndTheValueZero)
{
    // Names are matched in any case but reported in lower case. There is no implied product: 2t
    // reads 2 and leaves t over.
    const ErrorCase cases[] = {
        { u"pi(2)", u"多余字符：(2)" }, { u"min(3)", u"min 需要至少 2 个参数" },
        { u"max()", u"max 需要至少 2 个参数" }, { u"pow(2)", u"pow 需要 2 个参数" },
        { u"sin()", u"sin 需要 1 个参数" }, { u"SIN(1, 2)", u"sin 需要 1 个参数" },
        { u"foo(1)", u"未知函数：foo" }, { u"x + 1", u"未知变量：x" }, { u"t2", u"未知变量：t2" },
        { u"2t", u"多余字符：t" }, { u"(1 + 2", u"缺少右括号" }, { u"sin(1", u"函数缺少右括号" },
        { u"1 +", u"无法解析：末尾" }, { u".5", u"无法解析：." }, { u"1 2", u"多余字符：2" },
        { u"1 +\u3000", u"无法解析：末尾" }, { u"3 # 4", u"多余字符：# 4" }, { u"1e", u"无效数字：1e" },
        { u"2e+ * 3", u"无效数字：2e+" },
        { u"１ + 1", u"无法解析：１" }, // a full-width digit is not a digit of the language
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto error = linkageExprError(text);
        // Ends the test here when there is no error, as the next lines dereference it.
        ASSERT_TRUE(error.has_value()) << text.toStdString();
        EXPECT_TRUE(error->endsWith(QStringLiteral(": ") + QString::fromUtf16(c.message)))
            << text.toStdString() << " -> " << error->toStdString();
        // No partial result may leak: "1 2" gives 0, not the 1 already read.
        EXPECT_EQ(linkageExprValue(text, 2), 0) << text.toStdString();
    }
}

TEST(LinkageExpression, DeepNestingFromAFileFailsInsteadOfOverflowingTheStack)
{
    // Brackets, signs, powers and calls each nest in their own way. The sign and power texts are
    // well formed, so depth alone can reject them.
    const QString nested[] = {
        QString(100000, u'('),
        QString(100000, u'-') + u'1',
        QStringLiteral("2") + QStringLiteral("^2").repeated(100000),
        QStringLiteral("sin(").repeated(50000),
    };
    for (const QString& text : nested) {
        const auto error = linkageExprError(text);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->endsWith(QStringLiteral("表达式嵌套过深")));
        EXPECT_EQ(linkageExprValue(text, 0), 0);
    }
    // Ordinary nesting stays well inside the bound.
    EXPECT_EQ(linkageExprValue(QString(50, u'(') + u'7' + QString(50, u')'), 0), 7);
}
