#pragma once

#include <QRegularExpression>
#include <QString>

namespace kvq::test {

// The sum of every whole number in a shown figure ("DI 1 · DO 2 · AI 3 · AO 4" and "1/2/3/4" give 10).
inline qint64 numbersIn(const QString& text)
{
    qint64 sum = 0;
    static const QRegularExpression number(QStringLiteral(R"(\d+)"));
    for (auto it = number.globalMatch(text); it.hasNext();)
        sum += it.next().captured().toLongLong();
    return sum;
}

} // namespace kvq::test
