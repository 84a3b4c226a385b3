#include "ui/markdown_view.h"

#include "ui/markdown_parser.h"
#include "ui/ui_font.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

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

// Colours come from the one style sheet of the view (see MarkdownView), by the "md" role each widget
// carries: a sheet of its own on every widget costs a style object and a resolution per widget.
template <typename W> W* withRole(W* widget, const char* role)
{
    widget->setProperty("md", QLatin1String(role));
    return widget;
}

// A run of headings, paragraphs, rules and list items painted in one widget, each block its rich
// text word-wrapped below the space above it. A label per block laid its text out several times
// while the page was built and resolved the view's style sheet for each; here each text is laid
// out once per width.
class MdText : public QWidget {
public:
    struct Block {
        QString html {}; // none for a rule
        QFont font {};
        Argb color = 0;
        int above = 0;
        int below = 0;
        bool lineBelow = false; // a one-pixel line under the text (5 pixels below it), or the rule
        QString marker {}; // a list item's marker, in a column of markerWidth at the left
        int markerWidth = 0;
        Argb markerColor = 0;
        QFont markerFont {};
    };

    explicit MdText(Argb lineColor)
        : lineColor_(lineColor)
    {
        setObjectName(QStringLiteral("mdText"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(Block block)
    {
        Item item { std::move(block), nullptr, 0, 0 };
        if (!item.block.html.isEmpty() || !item.block.lineBelow) {
            item.doc = std::make_unique<QTextDocument>();
            item.doc->setUndoRedoEnabled(false);
            item.doc->setDefaultFont(item.block.font);
            item.doc->setDocumentMargin(0);
            item.doc->setHtml(item.block.html);
        }
        items_.push_back(std::move(item));
        laidOutWidth_ = -1;
        updateGeometry();
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Item& item : items_) {
            if (!item.block.marker.isEmpty())
                out.append(item.block.marker);
            if (item.doc)
                out.append(item.doc->toPlainText());
        }
        return out;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        layOut(width);
        return height_;
    }
    // The height at the width it was last laid out for: laying the text out at a guessed width only
    // to answer this costs as much as the real layout.
    QSize sizeHint() const override { return QSize(0, laidOutWidth_ < 0 ? 0 : height_); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        layOut(width());
        QPainter p(this);
        const QRect dirty = event->rect();
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        const auto first = std::upper_bound(items_.cbegin(), items_.cend(), dirty.top(),
                               [](int y, const Item& item) { return y < item.top; })
            - items_.cbegin() - 1;
        for (auto i = std::max<std::ptrdiff_t>(0, first);
             i < std::ssize(items_) && items_[i].top <= dirty.bottom(); ++i) {
            const Item& item = items_[i];
            const Block& b = item.block;
            int y = item.top + b.above;
            if (!b.marker.isEmpty()) {
                p.setFont(b.markerFont);
                p.setPen(QColor::fromRgb(b.markerColor));
                p.drawText(
                    QRect(0, y, b.markerWidth, item.textHeight), Qt::AlignLeft | Qt::AlignTop, b.marker);
            }
            if (item.doc) {
                const QRect text(b.markerWidth, y, width() - b.markerWidth, item.textHeight);
                context.palette.setColor(QPalette::Text, QColor::fromRgb(b.color));
                context.clip = QRectF(QPoint(0, 0), text.size());
                p.save();
                p.translate(text.topLeft());
                p.setClipRect(QRect(QPoint(0, 0), text.size()));
                item.doc->documentLayout()->draw(&p, context);
                p.restore();
                y += item.textHeight + lineGap;
            }
            if (b.lineBelow)
                p.fillRect(QRect(0, y, width(), 1), QColor::fromRgb(lineColor_));
        }
    }

private:
    static constexpr int lineGap = 5;

    struct Item {
        Block block;
        std::unique_ptr<QTextDocument> doc;
        int top = 0; // of the space above
        int textHeight = 0;
    };

    // Places the blocks for the given width; kept until the width changes.
    void layOut(int width) const
    {
        if (width == laidOutWidth_)
            return;
        int y = 0;
        for (Item& item : items_) {
            const Block& b = item.block;
            item.top = y;
            y += b.above;
            if (item.doc) {
                item.doc->setTextWidth(qMax(0, width - b.markerWidth));
                item.textHeight = qCeil(item.doc->size().height());
                if (!b.marker.isEmpty())
                    item.textHeight = qMax(item.textHeight, QFontMetrics(b.markerFont).height());
                y += item.textHeight + (b.lineBelow ? lineGap : 0);
            }
            y += (b.lineBelow ? 1 : 0) + b.below;
        }
        height_ = y;
        laidOutWidth_ = width;
    }

    Argb lineColor_;
    mutable std::vector<Item> items_;
    mutable int laidOutWidth_ = -1;
    mutable int height_ = 0;
};

QString richHtml(const MdRuns& runs, const Tokens& t, double lineHeight)
{
    return QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
        .arg(qRound(lineHeight * 100))
        .arg(runsHtml(runs, t));
}

bool isText(const MdBlock& b)
{
    return b.kind == MdBlock::Kind::heading || b.kind == MdBlock::Kind::paragraph
        || b.kind == MdBlock::Kind::rule || b.kind == MdBlock::Kind::list;
}

// Adds a heading, paragraph, rule or list to a run of text blocks.
void addText(MdText& text, const MdBlock& b, const Tokens& t)
{
    static const double sizes[] = { 20, 16, 13.5, 12, 11, 11 };
    switch (b.kind) {
    case MdBlock::Kind::heading:
        text.add({ .html = richHtml(b.runs, t, 1.35),
            .font = uiFont(sizes[qBound(1, b.level, 6) - 1], 800),
            .color = t.text,
            .above = b.level == 1 ? 4 : 15,
            .below = 7,
            .lineBelow = b.level <= 2 });
        break;
    case MdBlock::Kind::paragraph:
        text.add(
            { .html = richHtml(b.runs, t, 1.55), .font = uiFont(10.5, 400), .color = t.textSub, .below = 7 });
        break;
    case MdBlock::Kind::rule:
        text.add({ .above = 10, .below = 10, .lineBelow = true });
        break;
    case MdBlock::Kind::list:
        for (qsizetype i = 0; i < b.items.size(); ++i)
            text.add({ .html = richHtml(b.items[i].runs, t, 1.55),
                .font = uiFont(10.5, 400),
                .color = t.textSub,
                .above = i == 0 ? 1 : 3,
                .below = i + 1 == b.items.size() ? 4 : 0,
                .marker = b.items[i].marker,
                .markerWidth = b.ordered ? 26 : 16,
                .markerColor = b.ordered ? t.accent : t.textDim,
                .markerFont = uiFont(10.5, 700) });
        break;
    default:
        break;
    }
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

// A code block's text, selectable. Its size hints are kept until its font changes: the style sheet
// of the view invalidates them when the block joins the page, although neither its text nor its
// font changed. A label lays its whole text out six times to answer them; plain text that does not
// wrap is as large as its document laid out without a width, laid out here once as the label's own.
class MdCode : public QLabel {
public:
    explicit MdCode(const QString& code)
        : QLabel(code)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setFont(uiMonoFont(11));
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    QSize sizeHint() const override
    {
        keepHints();
        return sizeHint_;
    }
    QSize minimumSizeHint() const override
    {
        keepHints();
        return sizeHint_;
    }

private:
    void keepHints() const
    {
        if (hintFont_ && *hintFont_ == font())
            return;
        QTextDocument doc;
        doc.setUndoRedoEnabled(false);
        doc.setDefaultFont(font());
        doc.setPlainText(text());
        QTextOption option = doc.defaultTextOption();
        option.setAlignment(alignment());
        option.setWrapMode(QTextOption::ManualWrap);
        doc.setDefaultTextOption(option);
        QTextFrameFormat frame = doc.rootFrame()->frameFormat();
        frame.setMargin(0);
        doc.rootFrame()->setFrameFormat(frame);
        const QSizeF size = doc.size();
        const QMargins m = contentsMargins();
        sizeHint_ = QSize(qCeil(size.width()) + 2 * margin() + m.left() + m.right(),
            qCeil(size.height()) + 2 * margin() + m.top() + m.bottom())
                        .expandedTo(minimumSize());
        hintFont_ = font();
    }

    mutable std::optional<QFont> hintFont_;
    mutable QSize sizeHint_;
};

QWidget* codeBlock(const MdBlock& b)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("mdCode"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    if (!b.info.isEmpty()) {
        auto* caption
            = new QLabel(b.info == QLatin1String("mermaid") ? QStringLiteral("Mermaid 拓扑源码") : b.info);
        QFont f = uiFont(9.5, 700);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        caption->setFont(f);
        layout->addWidget(withRole(caption, "mute"));
    }
    auto* code = withRole(new MdCode(b.code), "sub");
    auto* scroller = new QScrollArea;
    scroller->setWidget(code);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setMinimumHeight(code->sizeHint().height() + 16);
    layout->addWidget(scroller);
    return spaced(frame, 8, 8);
}

QWidget* quote(const MdBlock& b, const Tokens& t)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("mdQuote"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 8, 10, 8);
    auto* text = new MdText(t.border);
    text->add({ .html = richHtml(b.runs, t, 1.5), .font = uiFont(10.5, 400), .color = t.textSub });
    layout->addWidget(text);
    return spaced(frame, 6, 6);
}

// A table painted in one widget: reports hold thousands of cells, and a label per cell costs a
// widget, a style resolution and a text layout each, seconds for a large report. Cells never wrap;
// a cell's lines are its text's line breaks.
class MdTable : public QWidget {
public:
    MdTable(const MdBlock& b, const Tokens& t)
        : tokens_(t)
        , body_(uiFont(10, 400))
        , bold_(uiFont(10, 700))
        , mono_(uiMonoFont(10))
    {
        const qsizetype columns = b.header.size();
        rows_.reserve(b.rows.size() + 1);
        rows_.append(b.header);
        rows_.append(b.rows);
        align_ = b.align;
        widths_.fill(0, columns);
        tops_.reserve(rows_.size() + 1);
        int y = 0;
        for (qsizetype r = 0; r < rows_.size(); ++r) {
            tops_.append(y);
            int lines = 1;
            for (qsizetype c = 0; c < columns; ++c) {
                const MdRuns cell = rows_[r].value(c);
                int cellLines = 1;
                for (const MdRun& run : cell)
                    cellLines += int(run.text.count(QLatin1Char('\n')));
                lines = qMax(lines, cellLines);
                widths_[c] = qMax(widths_[c], qCeil(cellWidth(cell, r == 0)) + 2 * padX);
            }
            y += lines * lineHeight() + 2 * padY + 1;
        }
        tops_.append(y);
        lefts_.reserve(columns + 1);
        int x = 0;
        for (int w : widths_) {
            lefts_.append(x);
            x += w + 1;
        }
        lefts_.append(x);
        setFixedSize(x + 1, y + 1);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        const QRect dirty = event->rect();
        const QColor border = QColor::fromRgba(tokens_.border);
        p.fillRect(QRect(0, 0, width(), tops_[1]), QColor::fromRgba(tokens_.surfaceAlt));
        const auto first = std::upper_bound(tops_.cbegin(), tops_.cend(), dirty.top()) - tops_.cbegin() - 1;
        for (qsizetype r = qMax<qsizetype>(0, first); r < rows_.size() && tops_[r] <= dirty.bottom(); ++r) {
            const bool header = r == 0;
            for (qsizetype c = 0; c < widths_.size(); ++c) {
                const QRect cell(lefts_[c] + 1, tops_[r] + 1, widths_[c], tops_[r + 1] - tops_[r] - 1);
                if (cell.intersects(dirty))
                    paintCell(p, rows_[r].value(c), cell.adjusted(padX, padY, -padX, -padY), header,
                        align_.value(c));
            }
        }
        for (int x : lefts_)
            p.fillRect(QRect(x, 0, 1, height()), border);
        for (int y : tops_)
            p.fillRect(QRect(0, y, width(), 1), border);
    }

private:
    static constexpr int padX = 8;
    static constexpr int padY = 6;

    int lineHeight() const { return qCeil(QFontMetricsF(bold_).height()); }

    const QFont& fontOf(const MdRun& run, bool header) const
    {
        if (run.kind == MdRun::Kind::code)
            return mono_;
        return header || run.kind == MdRun::Kind::bold ? bold_ : body_;
    }

    // The text's width in one of the table's fonts, each text measured once: a report's columns
    // repeat the same words and numbers thousands of times, and each measure shapes the text.
    double advance(const QFont& font, const QString& text) const
    {
        QHash<QString, double>& widths = advances_[&font == &mono_ ? 2 : &font == &bold_ ? 1 : 0];
        auto it = widths.constFind(text);
        if (it == widths.constEnd())
            it = widths.insert(text, QFontMetricsF(font).horizontalAdvance(text));
        return *it;
    }

    // The width of the cell's widest line.
    double cellWidth(const MdRuns& cell, bool header) const
    {
        double widest = 0, line = 0;
        for (const MdRun& run : cell) {
            const QFont& font = fontOf(run, header);
            const QStringList parts = run.text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0) {
                    widest = qMax(widest, line);
                    line = 0;
                }
                line += advance(font, parts[i]);
            }
        }
        return qMax(widest, line);
    }

    void paintCell(QPainter& p, const MdRuns& cell, const QRect& box, bool header, MdAlign align) const
    {
        // Lay the runs out line by line, then place each line by the column's alignment.
        struct Piece {
            QString text;
            const MdRun* run;
            double x;
        };
        QList<QList<Piece>> lines(1);
        QList<double> lineWidths(1, 0.0);
        for (const MdRun& run : cell) {
            const QFont& font = fontOf(run, header);
            const QStringList parts = run.text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0) {
                    lines.append(QList<Piece>());
                    lineWidths.append(0);
                }
                lines.last().append({ parts[i], &run, lineWidths.last() });
                lineWidths.last() += advance(font, parts[i]);
            }
        }
        const int lh = lineHeight();
        const double top = box.top() + (box.height() - lh * lines.size()) / 2.0;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            const double free = box.width() - lineWidths[l];
            const double left = box.left()
                + (align == MdAlign::center       ? free / 2
                        : align == MdAlign::right ? free
                                                  : 0);
            const double y = top + l * lh;
            for (const Piece& piece : lines[l]) {
                const QFont& font = fontOf(*piece.run, header);
                const QRectF area(left + piece.x, y, advance(font, piece.text), lh);
                Argb color = header ? tokens_.text : tokens_.textSub;
                if (piece.run->kind == MdRun::Kind::code) {
                    p.fillRect(area, QColor::fromRgba(tokens_.surfaceAlt));
                    color = tokens_.text;
                } else if (piece.run->kind == MdRun::Kind::bold) {
                    color = tokens_.text;
                } else if (piece.run->kind == MdRun::Kind::link) {
                    color = tokens_.accent;
                }
                QFont drawn = font;
                drawn.setUnderline(piece.run->kind == MdRun::Kind::link);
                p.setFont(drawn);
                p.setPen(QColor::fromRgba(color));
                p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.text);
            }
        }
    }

    Tokens tokens_;
    QFont body_, bold_, mono_;
    mutable std::array<QHash<QString, double>, 3> advances_; // body, bold, mono
    QList<QList<MdRuns>> rows_; // the header first
    QList<MdAlign> align_;
    QList<int> widths_; // inner width of each column
    QList<int> lefts_, tops_; // grid lines: one before each column and row, and one after the last
};

QWidget* table(const MdBlock& b, const Tokens& t)
{
    auto* grid = new MdTable(b, t);
    grid->setObjectName(QStringLiteral("mdTable"));
    auto* scroller = new QScrollArea;
    scroller->setWidget(grid);
    grid->setAutoFillBackground(false); // the page shows through the body rows
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setMinimumHeight(grid->height() + 16);
    return spaced(scroller, 8, 8);
}

// The widget of a code block, quote or table.
QWidget* blockWidget(const MdBlock& b, const Tokens& t)
{
    switch (b.kind) {
    case MdBlock::Kind::code:
        return codeBlock(b);
    case MdBlock::Kind::quote:
        return quote(b, t);
    case MdBlock::Kind::table:
        return table(b, t);
    default:
        return new QWidget;
    }
}

} // namespace

MarkdownView::MarkdownView(
    const QString& markdown, const QMargins& insets, const Tokens& tokens, QWidget* parent)
    : QScrollArea(parent)
{
    // Made in the viewport it shows in, so that its blocks are styled once as they join it rather
    // than again when it joins the viewport.
    auto* column = new QWidget(viewport());
    column->setObjectName(QStringLiteral("mdColumn"));
    column->setStyleSheet(
        QStringLiteral("#mdColumn,QScrollArea,#qt_scrollarea_viewport{background:transparent}"
                       "QLabel{background:transparent}"
                       "QLabel[md=\"sub\"]{color:%1}QLabel[md=\"mute\"]{color:%2}"
                       "#mdCode{background:%4;border:1px solid %3;border-radius:8px}"
                       "#mdQuote{background:%5;border-left:3px solid %6;border-radius:6px}")
            .arg(css(tokens.textSub), css(tokens.textMute), css(tokens.border),
                tokens.brightness == Brightness::dark ? QStringLiteral("#0B1220") : QStringLiteral("#F3F5F8"),
                css(tokens.surfaceAlt), css(tokens.accent)));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    // Consecutive headings, paragraphs, rules and lists share one widget.
    MdText* text = nullptr;
    for (const MdBlock& block : parseMarkdown(markdown)) {
        if (!isText(block)) {
            text = nullptr;
            layout->addWidget(blockWidget(block, tokens));
            continue;
        }
        if (!text) {
            text = new MdText(tokens.border);
            layout->addWidget(text);
        }
        addText(*text, block, tokens);
    }
    layout->addStretch(1);
    setWidget(column);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QStringList MarkdownView::texts() const
{
    QStringList out;
    for (const QWidget* w : widget()->findChildren<QWidget*>()) {
        if (const auto* text = dynamic_cast<const MdText*>(w))
            out += text->texts();
        else if (const auto* label = qobject_cast<const QLabel*>(w))
            out.append(label->text());
    }
    return out;
}

} // namespace kvq
