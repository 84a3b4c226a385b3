/*
 * Formats reals as fixed or shortest text, parses typed numbers, and keeps integer conversions,
 * sums and products within range. Both formatters take their digits from std::to_chars, which
 * ignores the locale, and then place the point and sign themselves. The functions keep no state
 * between calls apart from one constant pattern.
 */
#include "text/number_format.h"

#include "text/utf16.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace kvq {

namespace {

// Expects NaN or an infinity; a finite value would come out as an infinity.
QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
}

} // namespace

QString formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    decimals = std::max(0, std::min(decimals, 20));
    const double magnitude = std::fabs(value);
    // Enough fraction digits to write the binary value exactly: 53 mantissa bits minus the exponent.
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    // For 0.25 the exponent is -1, giving 54 digits; the surplus ones are zeros. The cap still
    // covers the smallest subnormal, which ends at digit 1074.
    const int exactDigits = std::clamp(53 - exponent, 0, 1100);
    // One digit past the kept ones must exist, because the rounding reads it.
    const int precision = std::max(decimals + 1, exactDigits);
    // The extra 400 characters hold the integer part, at most 309 digits, and the point.
    std::string digits(static_cast<size_t>(precision) + 400, '\0');
    const auto res = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude,
                                   std::chars_format::fixed, precision);
    digits.resize(static_cast<size_t>(res.ptr - digits.data()));

    const size_t point = digits.find('.');
    std::string kept = digits.substr(0, point) + digits.substr(point + 1, static_cast<size_t>(decimals));
    // The digits are exact, so the first dropped one decides alone. 1.125 to two decimals keeps
    // "112" and drops a 5, giving 1.13; 1.005 is stored slightly below that value, drops a 4 and
    // gives 1.00.
    const bool roundUp = digits[point + 1 + static_cast<size_t>(decimals)] >= '5';
    if (roundUp) {
        // Carries through trailing nines: 9.96 to one decimal keeps "99", which turns into "00"
        // and then "100", split below as 10.0.
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9') {
            kept[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[static_cast<size_t>(i)];
    }
    // Counted from the end, because a carry may have added an integer digit.
    const size_t intDigits = kept.size() - static_cast<size_t>(decimals);
    std::string text = kept.substr(0, intDigits);
    if (decimals > 0)
        text += '.' + kept.substr(intDigits);
    // A negative that rounds to zero prints without a sign: "0", never "-0".
    const bool zero = std::all_of(kept.begin(), kept.end(), [](char c) { return c == '0'; });
    if (std::signbit(value) && !zero)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString formatShortest(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    // sci is "[-]d[.ddd]e[+-]xx": collect the digits and the decimal exponent.
    const bool negative = sci[0] == '-';
    const size_t e = sci.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int exp10 = std::stoi(sci.substr(e + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1; // value = 0.digits * 10^n
    std::string out;
    // 2400 has digits "24" and n = 4, so two zeros and ".0" follow.
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<size_t>(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // 12.5 has digits "125" and n = 2, so the point goes after the second digit.
        out = digits.substr(0, static_cast<size_t>(n)) + '.' + digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00025 has digits "25" and n = -3, so three zeros follow the point.
        out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        // 1.5e-7 has digits "15" and n = -6; the exponent n - 1 is written without the zero
        // padding of sci.
        out = digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += (n - 1 >= 0) ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    // Negative zero keeps its sign here and gives "-0.0", unlike in formatFixed.
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

int clampedIntPart(double value, int lo, int hi)
{
    if (std::isnan(value))
        return lo;
    const double t = std::trunc(value);
    // A double holds every int exactly, so the final cast sees only values strictly between the
    // bounds.
    if (t <= static_cast<double>(lo))
        return lo;
    if (t >= static_cast<double>(hi))
        return hi;
    return static_cast<int>(t);
}

qint64 clampedInt64Part(double value)
{
    // NaN gives 0 here, whereas clampedIntPart returns its lower bound.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or past it saturates.
    if (t >= 9223372036854775808.0)
        return LLONG_MAX;
    if (t <= -9223372036854775808.0)
        return LLONG_MIN;
    return static_cast<qint64>(t);
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 r = 0;
    // A sum overflows only when both signs agree, so the sign of b tells which end was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? LLONG_MAX : LLONG_MIN;
    return r;
}

qint64 saturatingMul(qint64 a, qint64 b)
{
    qint64 r = 0;
    // Overflow implies two nonzero factors, so equal signs mean the upper end.
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) == (b < 0) ? LLONG_MAX : LLONG_MIN;
    return r;
}

std::optional<double> parseUserNumber(const QString& text)
{
    // At least one digit is required before any exponent: "5." and ".5" match, "." and "1e" do
    // not.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = trimUnicode(text);
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace kvq
