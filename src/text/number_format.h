#pragma once

#include <QString>

#include <optional>

namespace kvq {

// Fixed decimals rounded from the exact binary value, halves away from zero:
// 0.25 to one decimal is "0.3", 1.125 to two is "1.13", -0.25 is "-0.3".
QString formatFixed(double value, int decimals);

// The shortest text that reads back to the same real, ".0" on whole values ("2400.0"),
// exponent form below 1e-6 and from 1e21 ("1e-7", "1e+21"), as the files are written.
QString formatShortest(double value);

// The integer part of a real, saturated into [lo, hi]; NaN gives lo. Never undefined behaviour.
int clampedIntPart(double value, int lo, int hi);
qint64 clampedInt64Part(double value);

// 64-bit sums and products held at the ends of the range instead of overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);
qint64 saturatingMul(qint64 a, qint64 b);

// A number a user typed: optional sign, digits, fraction and exponent, surrounded by blanks.
// "nan", "inf", trailing text and values that overflow are refused.
std::optional<double> parseUserNumber(const QString& text);

} // namespace kvq
