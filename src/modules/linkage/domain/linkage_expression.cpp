/*
 * Evaluates a motor's expression by recursive descent, computing the number while reading and
 * building no tree. Control falls from _expression through _term, _power and _unary to _primary,
 * so each level binds tighter than the one that calls it, and all of them advance one shared read
 * position. A mistake in the text leaves the recursion as a thrown ExprFailure, which
 * linkageExprValue turns into 0 and linkageExprError into a message. Nothing is cached: each call
 * reads the text again with a new parser.
 */
#include "modules/linkage/domain/linkage_expression.h"

#include "text/utf16.h"

#include <QList>
#include <cmath>
#include <numbers>

namespace kvq {

namespace {

// Expressions come from files as well as from the motor dialog: a text of thousands of "(" or
// signs must end in a failure, not in a stack overflow.
constexpr int maxDepth = 200;

// Carries the text of the first failure up through the recursion; both entry functions catch it.
struct ExprFailure {
    QString message;
};

// Recursive descent that computes while it reads.
class _Parser {
public:
    _Parser(const QString& text, double t)
        : _text(text)
        , _t(t)
    {
    }

    double parse()
    {
        const double v = _expression();
        _skipBlanks();
        // Whatever follows a complete expression is a failure. There is no implied multiplication:
        // "2t" reads 2 and then stops at the t.
        if (_pos < _text.size())
            throw ExprFailure { QStringLiteral("多余字符：") + _text.mid(_pos) };
        return v;
    }

private:
    const QString _text;
    const double _t;
    // Index of the next unread character. It only moves forward, so each choice is made on the
    // character at hand without going back.
    qsizetype _pos = 0;
    int _depth = 0;

    void _skipBlanks()
    {
        while (_pos < _text.size() && isUnicodeBlank(_text.at(_pos)))
            ++_pos;
    }

    // Skips blanks and takes c if it comes next. On a mismatch only the blanks are consumed, so
    // callers can try one sign after another.
    bool _eat(QChar c)
    {
        _skipBlanks();
        if (_pos < _text.size() && _text.at(_pos) == c) {
            ++_pos;
            return true;
        }
        return false;
    }

    static bool _isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    static bool _isNameStart(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    }

    double _expression()
    {
        // Folding each term into v groups from the left: 10-4-3 is 6-3 = 3. The loop adds no
        // depth, so a long sum does not reach the nesting limit.
        double v = _term();
        for (;;) {
            if (_eat(u'+'))
                v += _term();
            else if (_eat(u'-'))
                v -= _term();
            else
                return v;
        }
    }

    double _term()
    {
        // Groups from the left like the sum: 8/4/2 is 1. Division by zero is not a failure here;
        // it gives infinity or NaN and reading goes on.
        double v = _power();
        for (;;) {
            if (_eat(u'*'))
                v *= _power();
            else if (_eat(u'/'))
                v /= _power();
            else
                return v;
        }
    }

    // The grammar recurses through powers (2^2^2...) and signs (---1, and every parenthesis
    // passes a sign level): counting both bounds every recursive path.
    struct _Nest {
        // A parenthesis passes both _power and _unary and so costs two levels: 99 nested ones
        // around a number reach 200 and pass, while the hundredth throws. When the constructor
        // throws, the destructor does not run and the count stays one too high, which no longer
        // matters because the parser is then abandoned.
        explicit _Nest(int& depth)
            : _depth(depth)
        {
            if (++_depth > maxDepth)
                throw ExprFailure { QStringLiteral("表达式嵌套过深") };
        }
        ~_Nest() { --_depth; }
        int& _depth;
    };

    double _power()
    {
        _Nest nest(_depth);
        const double base = _unary();
        // The exponent is read by _power again, so powers group from the right: 2^3^2 is 2^9 =
        // 512. The base comes from _unary with its sign already applied, so -2^2 is (-2)^2 = 4,
        // and 2^-1 reads as 0.5.
        if (_eat(u'^'))
            return std::pow(base, _power());
        return base;
    }

    double _unary()
    {
        _Nest nest(_depth);
        if (_eat(u'+'))
            return _unary();
        if (_eat(u'-'))
            return -_unary();
        return _primary();
    }

    double _primary()
    {
        _skipBlanks();
        // Reached when an operand is missing at the end, as in "3+".
        if (_pos >= _text.size())
            throw ExprFailure { QStringLiteral("无法解析：末尾") };
        const QChar c = _text.at(_pos);
        if (c == u'(') {
            ++_pos;
            const double v = _expression();
            if (!_eat(u')'))
                throw ExprFailure { QStringLiteral("缺少右括号") };
            return v;
        }
        // A number must begin with a digit: 0.5 reads, while .5 falls through to the failure
        // below.
        if (_isDigit(c))
            return _number();
        if (_isNameStart(c))
            return _name();
        throw ExprFailure { QStringLiteral("无法解析：") + c };
    }

    double _number()
    {
        const qsizetype start = _pos;
        auto digits = [this] {
            while (_pos < _text.size() && _isDigit(_text.at(_pos)))
                ++_pos;
        };
        digits();
        if (_pos < _text.size() && _text.at(_pos) == u'.') {
            ++_pos;
            digits();
        }
        // Stays true when there is no exponent. Once an e follows the digits, it belongs to the
        // number and needs digits of its own, so "2e" and "2e+" fail instead of using the constant
        // e.
        bool exponentDigits = true;
        if (_pos < _text.size() && (_text.at(_pos) == u'e' || _text.at(_pos) == u'E')) {
            ++_pos;
            if (_pos < _text.size() && (_text.at(_pos) == u'+' || _text.at(_pos) == u'-'))
                ++_pos;
            const qsizetype expStart = _pos;
            digits();
            exponentDigits = _pos > expStart;
        }
        const QString number = _text.mid(start, _pos - start);
        if (!exponentDigits)
            throw ExprFailure { QStringLiteral("无效数字：") + number };
        // Overflow reads as infinity and underflow as 0, as the decimal reader gives them.
        return number.toDouble();
    }

    double _name()
    {
        const qsizetype start = _pos;
        while (_pos < _text.size() && (_isNameStart(_text.at(_pos)) || _isDigit(_text.at(_pos))))
            ++_pos;
        const QString name = _text.mid(start, _pos - start).toLower();
        // Constants are recognised before a parenthesis is looked for, so "e(2)" yields e and the
        // "(2)" left behind makes the expression fail.
        if (name == u"t")
            return _t;
        if (name == u"pi")
            return std::numbers::pi;
        if (name == u"e")
            return std::numbers::e;
        if (name == u"true")
            return 1;
        if (name == u"false")
            return 0;
        // Any other name has to be a function call; without its parenthesis it is reported as an
        // unknown variable.
        if (!_eat(u'('))
            throw ExprFailure { QStringLiteral("未知变量：") + name };
        QList<double> args;
        // An empty pair of parentheses gives an empty list, which _call refuses for each function.
        // After a comma another argument is required, so "max(1,)" fails in _primary.
        if (!_eat(u')')) {
            for (;;) {
                args.append(_expression());
                if (_eat(u','))
                    continue;
                if (_eat(u')'))
                    break;
                throw ExprFailure { QStringLiteral("函数缺少右括号") };
            }
        }
        return _call(name, args);
    }

    static double _call(const QString& name, const QList<double>& args)
    {
        using Fn = double (*)(double);
        // Built on the first call and shared by all later ones. The lambdas capture nothing, so
        // they convert to plain function pointers, and their double parameter selects the right
        // overload of the math function.
        static const QList<std::pair<QString, Fn>> unary = {
            { QStringLiteral("sin"), [](double x) { return std::sin(x); } },
            { QStringLiteral("cos"), [](double x) { return std::cos(x); } },
            { QStringLiteral("tan"), [](double x) { return std::tan(x); } },
            { QStringLiteral("asin"), [](double x) { return std::asin(x); } },
            { QStringLiteral("acos"), [](double x) { return std::acos(x); } },
            { QStringLiteral("atan"), [](double x) { return std::atan(x); } },
            { QStringLiteral("sqrt"), [](double x) { return std::sqrt(x); } },
            { QStringLiteral("abs"), [](double x) { return std::fabs(x); } },
            { QStringLiteral("exp"), [](double x) { return std::exp(x); } },
            { QStringLiteral("ln"), [](double x) { return std::log(x); } },
            { QStringLiteral("log"), [](double x) { return std::log(x); } },
            { QStringLiteral("floor"), [](double x) { return std::floor(x); } },
            { QStringLiteral("ceil"), [](double x) { return std::ceil(x); } },
            { QStringLiteral("round"), [](double x) { return std::round(x); } }, // halves away from 0
        };
        for (const auto& [fnName, fn] : unary) {
            if (fnName != name)
                continue;
            if (args.size() != 1)
                throw ExprFailure { name + QStringLiteral(" 需要 1 个参数") };
            return fn(args.first());
        }
        if (name == u"min" || name == u"max") {
            if (args.size() < 2)
                throw ExprFailure { name + QStringLiteral(" 需要至少 2 个参数") };
            double v = args.first();
            // The first argument is visited again although v already holds it, because the NaN
            // test must cover it too.
            for (double a : args) {
                // A NaN argument makes the result NaN wherever it stands.
                if (std::isnan(a))
                    return a;
                v = name == u"min" ? std::min(v, a) : std::max(v, a);
            }
            return v;
        }
        if (name == u"pow") {
            if (args.size() != 2)
                throw ExprFailure { QStringLiteral("pow 需要 2 个参数") };
            return std::pow(args.at(0), args.at(1));
        }
        throw ExprFailure { QStringLiteral("未知函数：") + name };
    }
};

bool isBlank(const QString& text)
{
    return trimUnicode(text).isEmpty();
}

} // namespace

double linkageExprValue(const QString& text, double t)
{
    // The parser would report a blank text as a missing operand, so both entry functions settle it
    // beforehand: an empty field counts as 0 and shows no error.
    if (isBlank(text))
        return 0;
    try {
        return _Parser(text, t).parse();
    } catch (const ExprFailure&) {
        return 0;
    }
}

std::optional<QString> linkageExprError(const QString& text)
{
    if (isBlank(text))
        return std::nullopt;
    try {
        // The computed value is discarded; what counts is whether an exception came out.
        _Parser(text, 0).parse();
        return std::nullopt;
    } catch (const ExprFailure& failure) {
        return QStringLiteral("表达式错误: ") + failure.message;
    }
}

} // namespace kvq
