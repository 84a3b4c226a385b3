/*
 * Turns Markdown text into a flat list of blocks and the text inside them into styled runs. Parser
 * splits the input into lines, and parse() picks a block method by the start of the current line;
 * that method consumes its lines and returns the index where parsing goes on. Headings, quotes,
 * table cells, list items and paragraphs pass their text through parseMarkdownInline(), while code
 * is kept as written. Blocks do not nest.
 */
#include "ui/markdown_parser.h"

#include <QRegularExpression>

namespace kvq {

namespace {

// The cache key is the pointer and not the text, so pass string literals or constants, never a
// reused buffer. Use the returned reference at once, since a later insertion may move the entries.
const QRegularExpression& re(const char* pattern)
{
    // A handful of fixed patterns, compiled once each.
    static QHash<const char*, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(QString::fromLatin1(pattern)));
    return *it;
}

// The length of group 1 is the heading level. Whitespace after the marker is required in all three
// patterns, so "#tag" is no heading and "3.5 kV" no list item.
const char* const headingPattern = "^(#{1,6})\\s+(.*)$";
const char* const bulletPattern = "^[-*+]\\s+(.*)$";
const char* const orderedPattern = "^(\\d+)[.)]\\s+(.*)$";

// Exactly three characters count; "----" ends up as paragraph text.
bool isRule(const QString& t)
{
    return t == QLatin1String("---") || t == QLatin1String("***") || t == QLatin1String("___");
}

bool isListLine(const QString& t)
{
    return re(bulletPattern).match(t).hasMatch() || re(orderedPattern).match(t).hasMatch();
}

// Needs a following line whose cells all consist of two or more dashes with optional colons: "|
// --- | :--: |" passes, "| - |" does not. The number of cells in the two lines is not compared.
bool isTableStart(const QStringList& lines, qsizetype i)
{
    if (i + 1 >= lines.size())
        return false;
    if (!lines[i].trimmed().startsWith(QLatin1Char('|'))
        || !lines[i + 1].trimmed().startsWith(QLatin1Char('|')))
        return false;
    for (const QString& cell : markdownCells(lines[i + 1]))
        if (!re("^:?-{2,}:?$").match(cell).hasMatch())
            return false;
    return true;
}

// Block methods must return an index greater than the one they were given, or parse() would loop
// forever. Blocks pile up in _blocks, so an instance is good for one parse() call.
class Parser {
public:
    explicit Parser(const QString& markdown)
    {
        QString text = markdown;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        _lines = text.split(QLatin1Char('\n'));
    }

    QList<MdBlock> parse()
    {
        qsizetype i = 0;
        while (i < _lines.size()) {
            const QString t = _lines[i].trimmed();
            if (t.isEmpty()) {
                ++i;
            } else if (t.startsWith(QLatin1String("```"))) {
                i = codeBlock(i);
            } else if (const auto m = re(headingPattern).match(t);
                       t.startsWith(QLatin1Char('#')) && m.hasMatch()) {
                MdBlock b(MdBlock::Kind::heading);
                b.level = static_cast<int>(m.captured(1).size());
                b.runs = parseMarkdownInline(m.captured(2));
                _blocks.append(b);
                ++i;
            } else if (isRule(t)) {
                _blocks.append(MdBlock(MdBlock::Kind::rule));
                ++i;
            } else if (t.startsWith(QLatin1Char('>'))) {
                i = quote(i);
            } else if (isTableStart(_lines, i)) {
                i = table(i);
            } else if (isListLine(t)) {
                i = list(i);
            } else {
                i = paragraph(i);
            }
        }
        return _blocks;
    }

private:
    // Lines are stored untrimmed to keep their indentation. Without a closing fence the block runs
    // to the end of the text, and the returned index then stays at the line count instead of
    // passing it.
    qsizetype codeBlock(qsizetype i)
    {
        MdBlock b(MdBlock::Kind::code);
        b.info = _lines[i].trimmed().mid(3).trimmed();
        QStringList code;
        ++i;
        while (i < _lines.size() && !_lines[i].trimmed().startsWith(QLatin1String("```")))
            code.append(_lines[i++]);
        b.code = code.join(QLatin1Char('\n'));
        _blocks.append(b);
        return i < _lines.size() ? i + 1 : i;
    }

    // Removes one ">" and at most one space per line, so ">> a" leaves "> a". Line breaks are
    // kept, whereas paragraph() joins its lines with spaces.
    qsizetype quote(qsizetype i)
    {
        QStringList parts;
        while (i < _lines.size() && _lines[i].trimmed().startsWith(QLatin1Char('>')))
            parts.append(_lines[i++].trimmed().remove(re("^>\\s?")));
        MdBlock b(MdBlock::Kind::quote);
        b.runs = parseMarkdownInline(parts.join(QLatin1Char('\n')));
        _blocks.append(b);
        return i;
    }

    // Call this only when isTableStart() holds, as line i + 1 is read unchecked. The header fixes
    // the column count: surplus cells in a row are dropped, and value() fills missing ones with
    // empty text. ":--:" centres a column, "--:" aligns it right, and anything else, including a
    // missing separator cell, aligns it left.
    qsizetype table(qsizetype i)
    {
        MdBlock b(MdBlock::Kind::table);
        const QStringList header = markdownCells(_lines[i]);
        const QStringList separator = markdownCells(_lines[i + 1]);
        for (qsizetype c = 0; c < header.size(); ++c) {
            b.header.append(parseMarkdownInline(header[c]));
            const QString s = separator.value(c);
            b.align.append(s.startsWith(QLatin1Char(':')) && s.endsWith(QLatin1Char(':')) ? MdAlign::center
                    : s.endsWith(QLatin1Char(':'))                                        ? MdAlign::right
                                                                                          : MdAlign::left);
        }
        i += 2;
        while (i < _lines.size() && _lines[i].trimmed().startsWith(QLatin1Char('|'))) {
            const QStringList cells = markdownCells(_lines[i++]);
            QList<MdRuns> row;
            for (qsizetype c = 0; c < header.size(); ++c)
                row.append(parseMarkdownInline(cells.value(c)));
            b.rows.append(row);
        }
        _blocks.append(b);
        return i;
    }

    // The first line decides the kind, and the first line that doesn't fit it, even a blank one,
    // ends the list. Bullets followed by numbers therefore give two blocks. Numbers are kept as
    // written, with "3) x" getting the marker "3.", and indented items land on the same level.
    qsizetype list(qsizetype i)
    {
        MdBlock b(MdBlock::Kind::list);
        b.ordered = re(orderedPattern).match(_lines[i].trimmed()).hasMatch();
        while (i < _lines.size()) {
            const QRegularExpressionMatch m
                = re(b.ordered ? orderedPattern : bulletPattern).match(_lines[i].trimmed());
            if (!m.hasMatch())
                break;
            b.items.append(b.ordered
                    ? MdListItem { m.captured(1) + QLatin1Char('.'), parseMarkdownInline(m.captured(2)) }
                    : MdListItem { QStringLiteral("•"), parseMarkdownInline(m.captured(1)) });
            ++i;
        }
        _blocks.append(b);
        return i;
    }

    qsizetype paragraph(qsizetype i)
    {
        QStringList parts;
        const qsizetype first = i;
        while (i < _lines.size()) {
            const QString t = _lines[i].trimmed();
            // These tests are broader than those in parse(), where "#" and "|" need a full heading
            // or table. Such a line ends the paragraph, comes back here as the first line and is
            // skipped.
            if (t.isEmpty() || t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1String("```"))
                || t.startsWith(QLatin1Char('>')) || t.startsWith(QLatin1Char('|')) || isRule(t)
                || isListLine(t))
                break;
            parts.append(t);
            ++i;
        }
        // A line that starts a block it is not (a "#" without a heading, a "|" without a table) shows
        // nowhere.
        if (i == first)
            return i + 1;
        MdBlock b(MdBlock::Kind::paragraph);
        b.runs = parseMarkdownInline(parts.join(QLatin1Char(' ')));
        _blocks.append(b);
        return i;
    }

    QStringList _lines;
    QList<MdBlock> _blocks;
};

} // namespace

QList<MdBlock> parseMarkdown(const QString& markdown)
{
    return Parser(markdown).parse();
}

// Dropping one outer pipe at either end avoids empty edge cells: "| a | b |" gives "a" and "b",
// while "| a || b |" keeps an empty cell in the middle.
QStringList markdownCells(const QString& line)
{
    QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('|')))
        t.remove(0, 1);
    if (t.endsWith(QLatin1Char('|')))
        t.chop(1);
    QStringList cells = t.split(QLatin1Char('|'));
    for (QString& c : cells)
        c = c.trimmed();
    return cells;
}

// Text between matches becomes plain runs, so "a **b**" gives plain "a " and bold "b". Markers
// without a partner stay in the plain text, and markers inside a match are not parsed further.
// Empty text gives no runs.
MdRuns parseMarkdownInline(const QString& text)
{
    MdRuns runs;
    const auto plain = [&runs](const QString& s) {
        if (!s.isEmpty())
            runs.append({ s, MdRun::Kind::plain });
    };
    qsizetype at = 0;
    auto it = re("(\\*\\*[^*]+\\*\\*|`[^`]+`|\\[[^\\]]+\\]\\([^)]+\\))").globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        plain(text.mid(at, m.capturedStart() - at));
        const QString s = m.captured();
        // The first characters tell which alternative matched. "**b**" has 5 characters, so mid(2,
        // 1) leaves "b". For a link the label up to the first "]" is kept and the address is
        // dropped.
        if (s.startsWith(QLatin1String("**")))
            runs.append({ s.mid(2, s.size() - 4), MdRun::Kind::bold });
        else if (s.startsWith(QLatin1Char('`')))
            runs.append({ s.mid(1, s.size() - 2), MdRun::Kind::code });
        else
            runs.append({ s.mid(1, s.indexOf(QLatin1Char(']')) - 1), MdRun::Kind::link });
        at = m.capturedEnd();
    }
    plain(text.mid(at));
    return runs;
}

} // namespace kvq
