/*
 * Turns milliseconds and phase angles into display text, and typed durations back into
 * milliseconds. infoOf is the one table of unit size, suffix and default decimals; the formatters
 * divide by the size and parseDuration multiplies by it, so both directions agree. No state is
 * kept between calls.
 */
#include "model/units.h"

#include "text/number_format.h"
#include "text/utf16.h"

#include <cmath>

namespace kvq {

namespace {

struct UnitInfo {
    double ms;
    const char* text;
    int decimals;
};

UnitInfo infoOf(TimeUnit unit)
{
    switch (unit) {
    case TimeUnit::ms:
        return { 1, "ms", 0 };
    // Seconds leave the switch for the shared return below, which also catches a value outside the
    // enumerators.
    case TimeUnit::s:
        break;
    case TimeUnit::min:
        return { 60000, "min", 4 };
    }
    return { 1000, "s", 3 };
}

} // namespace

double msPerUnit(TimeUnit unit)
{
    return infoOf(unit).ms;
}

QString unitText(TimeUnit unit)
{
    return QString::fromLatin1(infoOf(unit).text);
}

int defaultDecimals(TimeUnit unit)
{
    return infoOf(unit).decimals;
}

double timeValue(TimeUnit unit, double ms)
{
    return ms / msPerUnit(unit);
}

int decimalsFor(const UnitSettings& units, std::optional<int> dec)
{
    // Tests for presence, not for a non-zero value: an explicit 0 means no decimals.
    if (dec)
        return *dec;
    if (units.precision >= 0)
        return units.precision;
    return defaultDecimals(units.timeUnit);
}

QString tfmt(const UnitSettings& units, double ms, std::optional<int> dec)
{
    return formatFixed(timeValue(units.timeUnit, ms), decimalsFor(units, dec)) + QLatin1Char(' ')
        + unitText(units.timeUnit);
}

QString deg2msStr(const UnitSettings& units, double deg, double cycleMs)
{
    // 90 degrees of a 2000 ms cycle are 500 ms, shown in seconds as "0.50 s".
    return tfmt(units, deg / 360.0 * cycleMs, 2);
}

QString pfmt(const UnitSettings& units, double deg, int dec)
{
    // A full turn is 100 percent, so one percent is 3.6 degrees: 90 gives 25.
    if (units.phaseUnit == PhaseUnit::percent)
        return formatFixed(deg / 3.6, 2) + QLatin1Char('%');
    return formatFixed(deg, dec) + QStringLiteral("°");
}

std::optional<double> parseDuration(const QString& text, const UnitSettings& units)
{
    QString t = trimUnicode(text).toLower();
    if (t.isEmpty())
        return std::nullopt;
    TimeUnit unit = units.timeUnit;
    // "ms" before "min" before "s": "5 mins" is "5 min" in seconds and does not parse.
    if (t.endsWith(QStringLiteral("ms"))) {
        unit = TimeUnit::ms;
        t.chop(2);
    } else if (t.endsWith(QStringLiteral("min"))) {
        unit = TimeUnit::min;
        t.chop(3);
    } else if (t.endsWith(QLatin1Char('s'))) {
        unit = TimeUnit::s;
        t.chop(1);
    }
    const std::optional<double> value = parseUserNumber(t);
    if (!value)
        return std::nullopt;
    // A finite number can still overflow here, hence the check after the multiplication. "1.5 min"
    // gives 90000.
    const double ms = *value * msPerUnit(unit);
    if (!std::isfinite(ms))
        return std::nullopt;
    return ms;
}

QString tfmtAuto(double ms)
{
    // The limits rise, so each test needs only its upper bound: 2500 gives "2.500 s", 25000 gives
    // "25.00 s".
    if (ms < 100)
        return formatFixed(ms, 1) + QStringLiteral(" ms");
    if (ms < 1000)
        return formatFixed(ms, 0) + QStringLiteral(" ms");
    if (ms < 60000)
        return formatFixed(ms / 1000, ms < 10000 ? 3 : 2) + QStringLiteral(" s");
    return formatFixed(ms / 60000, 3) + QStringLiteral(" min");
}

} // namespace kvq
