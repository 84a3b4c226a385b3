#include "ui/markdown_view.h"

#include "ui/markdown_parser.h"
#include "ui/ui_font.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace kvq {

namespace {

QString css(Argb c)
{
    return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
}

// Styled runs as rich text; every run's text is escaped, so nothing in it becomes markup.
QString runsHtml(const MdRuns& runs, const Tokens& t)
{
    QString html;
    for (const MdRun& r : runs) {
        QString text = r.text.toHtmlEscaped();
        text.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        switch (r.kind) {
        case MdRun::Kind::plain:
            html += text;
            break;
        case MdRun::Kind::bold:
            html += QStringLiteral("<span style=\"font-weight:700;color:%1\">%2</span>")
                        .arg(css(t.text), text);
            break;
        case MdRun::Kind::code:
            html += QStringLiteral(
                "<span style=\"font-family:Consolas,monospace;color:%1;background-color:%2\">%3</span>")
                        .arg(css(t.text), css(t.surfaceAlt), text);
            break;
        case MdRun::Kind::link:
            html += QStringLiteral("<span style=\"color:%1;text-decoration:underline\">%2</span>")
                        .arg(css(t.accent), text);
            break;
        }
    }
    return html;
}

// A table cell takes its colours from its table's style sheet and never wraps.
QLabel* richLabel(
    const MdRuns& runs, const Tokens& t, Argb color, double px, int weight, double lineHeight, bool tableCell = false)
{
    const bool plain = tableCell && std::all_of(runs.cbegin(), runs.cend(), [](const MdRun& r) {
        return r.kind == MdRun::Kind::plain && !r.text.contains(QLatin1Char('\n'));
    });
    QLabel* label;
    if (plain) {
        // One plain line needs no rich text, whose layout costs far more; line height plays no
        // part on a single line.
        QString text;
        for (const MdRun& r : runs)
            text += r.text;
        label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
    } else {
        label = new QLabel(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                               .arg(qRound(lineHeight * 100))
                               .arg(runsHtml(runs, t)));
        label->setTextFormat(Qt::RichText);
    }
    label->setWordWrap(!tableCell);
    label->setFont(uiFont(px, weight));
    if (!tableCell)
        label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(css(color)));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QFrame* line(Argb color, double width = 1)
{
    auto* f = new QFrame;
    f->setFixedHeight(qMax(1, qRound(width)));
    f->setStyleSheet(QStringLiteral("background:%1;border:none").arg(css(color)));
    return f;
}

// A widget with the given space above and below.
QWidget* spaced(QWidget* inner, int above, int below)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, above, 0, below);
    layout->setSpacing(0);
    layout->addWidget(inner);
    return box;
}

QWidget* heading(const MdBlock& b, const Tokens& t)
{
    static const double sizes[] = { 20, 16, 13.5, 12, 11, 11 };
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, b.level == 1 ? 4 : 15, 0, 7);
    layout->setSpacing(5);
    layout->addWidget(richLabel(b.runs, t, t.text, sizes[qBound(1, b.level, 6) - 1], 800, 1.35));
    if (b.level <= 2)
        layout->addWidget(line(t.border));
    return box;
}

QWidget* codeBlock(const MdBlock& b, const Tokens& t)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("mdCode"));
    frame->setStyleSheet(
        QStringLiteral("#mdCode{background:%1;border:1px solid %2;border-radius:8px}")
            .arg(t.brightness == Brightness::dark ? QStringLiteral("#0B1220") : QStringLiteral("#F3F5F8"),
                css(t.border)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    if (!b.info.isEmpty()) {
        auto* caption
            = new QLabel(b.info == QLatin1String("mermaid") ? QStringLiteral("Mermaid 拓扑源码") : b.info);
        QFont f = uiFont(9.5, 700);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        caption->setFont(f);
        caption->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(css(t.textMute)));
        layout->addWidget(caption);
    }
    auto* code = new QLabel(b.code);
    code->setTextFormat(Qt::PlainText);
    code->setWordWrap(false);
    code->setFont(uiMonoFont(11));
    code->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(css(t.textSub)));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* scroller = new QScrollArea;
    scroller->setWidget(code);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(QStringLiteral("background:transparent"));
    scroller->setMinimumHeight(code->sizeHint().height() + 16);
    layout->addWidget(scroller);
    return spaced(frame, 8, 8);
}

QWidget* quote(const MdBlock& b, const Tokens& t)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("mdQuote"));
    frame->setStyleSheet(QStringLiteral("#mdQuote{background:%1;border-left:3px solid %2;border-radius:6px}")
                             .arg(css(t.surfaceAlt), css(t.accent)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 8, 10, 8);
    layout->addWidget(richLabel(b.runs, t, t.textSub, 10.5, 400, 1.5));
    return spaced(frame, 6, 6);
}

QWidget* table(const MdBlock& b, const Tokens& t)
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto cell = [&](const MdRuns& runs, int row, int column, bool header) {
        QLabel* label = richLabel(runs, t, header ? t.text : t.textSub, 10, header ? 700 : 400, 1.35, true);
        label->setProperty("mdHeader", header);
        const MdAlign a = b.align.value(column);
        label->setAlignment((a == MdAlign::center         ? Qt::AlignHCenter
                                    : a == MdAlign::right ? Qt::AlignRight
                                                          : Qt::AlignLeft)
            | Qt::AlignVCenter);
        layout->addWidget(label, row, column);
    };
    // One style sheet for the whole table: a sheet of its own on every cell costs a style
    // resolution per cell, and a report holds thousands of cells.
    grid->setStyleSheet(QStringLiteral("QLabel{color:%1;background:transparent;border:0.8px solid %3;padding:6px 8px}"
                                       "QLabel[mdHeader=\"true\"]{color:%2;background:%4}")
                            .arg(css(t.textSub), css(t.text), css(t.border), css(t.surfaceAlt)));
    for (int c = 0; c < b.header.size(); ++c)
        cell(b.header[c], 0, c, true);
    for (int r = 0; r < b.rows.size(); ++r)
        for (int c = 0; c < b.rows[r].size(); ++c)
            cell(b.rows[r][c], r + 1, c, false);
    auto* scroller = new QScrollArea;
    scroller->setWidget(grid);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setStyleSheet(QStringLiteral("background:transparent"));
    scroller->setMinimumHeight(grid->sizeHint().height() + 16);
    return spaced(scroller, 8, 8);
}

QWidget* list(const MdBlock& b, const Tokens& t)
{
    auto* box = new QWidget;
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(0, 1, 0, 4);
    layout->setHorizontalSpacing(0);
    layout->setVerticalSpacing(3);
    for (int i = 0; i < b.items.size(); ++i) {
        auto* marker = new QLabel(b.items[i].marker);
        marker->setFont(uiFont(10.5, 700));
        marker->setFixedWidth(b.ordered ? 26 : 16);
        marker->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        marker->setStyleSheet(
            QStringLiteral("color:%1;background:transparent").arg(css(b.ordered ? t.accent : t.textDim)));
        layout->addWidget(marker, i, 0, Qt::AlignTop);
        layout->addWidget(richLabel(b.items[i].runs, t, t.textSub, 10.5, 400, 1.55), i, 1);
    }
    layout->setColumnStretch(1, 1);
    return box;
}

QWidget* blockWidget(const MdBlock& b, const Tokens& t)
{
    switch (b.kind) {
    case MdBlock::Kind::heading:
        return heading(b, t);
    case MdBlock::Kind::code:
        return codeBlock(b, t);
    case MdBlock::Kind::rule:
        return spaced(line(t.border), 10, 10);
    case MdBlock::Kind::quote:
        return quote(b, t);
    case MdBlock::Kind::table:
        return table(b, t);
    case MdBlock::Kind::list:
        return list(b, t);
    case MdBlock::Kind::paragraph:
        return spaced(richLabel(b.runs, t, t.textSub, 10.5, 400, 1.55), 0, 7);
    }
    return new QWidget;
}

} // namespace

MarkdownView::MarkdownView(
    const QString& markdown, const QMargins& insets, const Tokens& tokens, QWidget* parent)
    : QScrollArea(parent)
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("mdColumn"));
    column->setStyleSheet(QStringLiteral("#mdColumn{background:transparent}"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    for (const MdBlock& block : parseMarkdown(markdown))
        layout->addWidget(blockWidget(block, tokens));
    layout->addStretch(1);
    setWidget(column);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace kvq
