/*
 * Cuts the JSON object out of a model's answer by position alone, without checking that braces
 * balance or that the text parses.
 */
#include "ai/extract_json.h"

#include "text/utf16.h"

namespace kvq {

QString extractJsonObject(const QString& answer)
{
    const QString fence = QStringLiteral("```");
    QString t = trimUnicode(answer);
    if (t.startsWith(fence)) {
        const qsizetype lineEnd = t.indexOf(QLatin1Char('\n'));
        // A fence without a line break, as in "```{}```", keeps its opening marks here; the brace
        // search below drops them.
        if (lineEnd >= 0)
            t = t.mid(lineEnd + 1);
        if (t.endsWith(fence))
            t.chop(fence.size());
    }
    const qsizetype first = t.indexOf(QLatin1Char('{'));
    const qsizetype last = t.lastIndexOf(QLatin1Char('}'));
    if (first < 0 || first >= last)
        return t;
    return t.mid(first, last - first + 1);
}

} // namespace kvq
