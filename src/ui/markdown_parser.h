#pragma once

#include <QList>
#include <QString>

namespace kvq {

// The line-based subset of Markdown that the application's own reports use, as blocks of styled
// runs. Nothing in it is clickable: a link keeps only its text.

struct MdRun {
    enum class Kind { plain, bold, code, link };
    QString text;
    Kind kind = Kind::plain;
    bool operator==(const MdRun&) const = default;
};
using MdRuns = QList<MdRun>;

enum class MdAlign { left, center, right };

struct MdListItem {
    QString marker; // "•" or the item's number and "."
    MdRuns runs;
    bool operator==(const MdListItem&) const = default;
};

struct MdBlock {
    enum class Kind { heading, code, rule, quote, table, list, paragraph };
    explicit MdBlock(Kind k)
        : kind(k)
    {
    }
    Kind kind;
    int level = 0; // heading 1 to 6
    MdRuns runs; // heading, quote, paragraph
    QString info; // code: the text after the opening fence
    QString code; // code: the lines joined with LF, as written
    QList<MdRuns> header; // table
    QList<MdAlign> align; // table: one per header cell
    QList<QList<MdRuns>> rows; // table: each as many cells as the header
    bool ordered = false; // list
    QList<MdListItem> items; // list
};

QList<MdBlock> parseMarkdown(const QString& markdown);
MdRuns parseMarkdownInline(const QString& text);
// The cells of one table line: one outer "|" at either end removed, split at every "|", trimmed.
QStringList markdownCells(const QString& line);

} // namespace kvq
