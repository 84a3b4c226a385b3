/*
 * Paints a legend in one widget: per row a colour swatch with a title above a detail text. Rows
 * are given ready-made or come from a function that is called when a row is first needed. Texts
 * cut to the width are cached with their laid-out lines, and a paint event fills that cache for
 * just the rows it reaches. New rows, another width or a change of font or style drops the cached
 * cuts.
 */
#include "modules/sequence/ui/legend_rows.h"

#include "theme/qt_theme.h"
#include "ui/ui_font.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kvq {

namespace {

// The swatch's side and its room above; the texts start past it and a gap.
constexpr int swatchSide = 10;
constexpr int swatchTop = 4;
constexpr int textLeft = swatchSide + 8;
constexpr int textGap = 1;

// The text laid out on one line in the font, as a painter lays out a text it draws.
std::shared_ptr<QTextLayout> lineOf(const QString& text, const QFont& font)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    // With ManualWrap a line breaks only at explicit separators, so the single line created below
    // is not wrapped at any width.
    option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
}

// Draws the line at the left of the box, centred in its height, as QPainter::drawText does a
// text in one line.
void drawLine(QPainter& p, const QTextLayout& layout, const QRect& box)
{
    // The line's height as the painter centres it, not rounded up as QTextLine::height gives it.
    const QTextLine line = layout.lineAt(0);
    // In a box 20 high, an ascent of 11.5 and a descent of 3.5 leave 5, so the line starts 2.5
    // below the top.
    line.draw(&p, QPointF(box.x(), box.y() + (box.height() - (line.ascent() + line.descent())) / 2));
}

} // namespace

LegendRows::LegendRows()
    : _titleFont(uiFont(12, 500))
    , _detailFont(uiFont(11, 400))
{
    setObjectName(QStringLiteral("legendRows"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LegendRows::setRows(QList<Row> rows)
{
    // Equal rows keep their cuts and cause no repaint. Without a maker the places were filled by
    // this overload, so *held has a value; with one, some may still be empty, and the comparison
    // is skipped.
    if (!_make && rows.size() == _rows.size()
        && std::equal(rows.cbegin(), rows.cend(), _rows.cbegin(),
            [](const Row& row, const std::optional<Row>& held) { return row == *held; }))
        return;
    reset(QList<std::optional<Row>>(rows.cbegin(), rows.cend()), {});
}

void LegendRows::setRows(qsizetype count, std::function<Row(qsizetype)> make)
{
    // Only empty places are stored here. The maker runs later, possibly during a paint, so it must
    // be callable and whatever it refers to must live until the rows are replaced.
    reset(QList<std::optional<Row>>(count), std::move(make));
}

void LegendRows::reset(QList<std::optional<Row>> rows, std::function<Row(qsizetype)> make)
{
    const bool resized = rows.size() != _rows.size();
    _rows = std::move(rows);
    _make = std::move(make);
    // An empty list no longer matches the row count, which makes cut() start afresh with the new
    // texts.
    _cut.clear();
    // The height depends on the number of rows, not on their texts, so the same count needs no new
    // layout.
    if (resized)
        updateGeometry();
    update();
}

// Makes the row on first use and keeps it, so the maker runs once per index. The index must be in
// range, and the reference holds only until the rows are replaced.
const LegendRows::Row& LegendRows::row(qsizetype i) const
{
    std::optional<Row>& held = _rows[i];
    if (!held)
        held = _make(i);
    return *held;
}

QList<LegendRows::Row> LegendRows::rows() const
{
    QList<Row> out;
    out.reserve(_rows.size());
    // Makes all rows still missing, which gives up the saving of a maker.
    for (qsizetype i = 0; i < _rows.size(); ++i)
        out.append(row(i));
    return out;
}

int LegendRows::rowHeight() const
{
    return std::max(swatchTop + swatchSide,
        QFontMetrics(_titleFont).height() + textGap + QFontMetrics(_detailFont).height());
}

QSize LegendRows::sizeHint() const
{
    const auto count = int(_rows.size());
    // Spacing lies only between rows, so three rows have two gaps; without the check, no rows
    // would give a negative height. The width asks for no text room, as texts are cut to fit.
    return { textLeft, count == 0 ? 0 : count * (rowHeight() + spacing) - spacing };
}

QSize LegendRows::minimumSizeHint() const
{
    return { textLeft, sizeHint().height() };
}

void LegendRows::changeEvent(QEvent* event)
{
    // The theme's colours and the text scale come in through these.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        _titleFont = uiFont(12, 500);
        _detailFont = uiFont(11, 400);
        _cut.clear();
        // The row height comes from the two fonts, so the size hint changes with them.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

const LegendRows::Cut& LegendRows::cut(qsizetype i, int width)
{
    // The cuts fit one width only. The size check also catches a list that reset() or
    // changeEvent() has cleared.
    if (width != _cutWidth || _cut.size() != _rows.size()) {
        _cut = QList<std::optional<Cut>>(_rows.size());
        _cutWidth = width;
    }
    std::optional<Cut>& cut = _cut[i];
    if (!cut) {
        const Row& texts = row(i);
        cut = Cut { QFontMetrics(_titleFont).elidedText(texts.title, Qt::ElideRight, width),
            QFontMetrics(_detailFont).elidedText(texts.detail, Qt::ElideRight, width), {}, {} };
        cut->titleLine = lineOf(cut->title, _titleFont);
        cut->detailLine = lineOf(cut->detail, _detailFont);
    }
    return *cut;
}

void LegendRows::paintEvent(QPaintEvent* event)
{
    if (_rows.isEmpty())
        return;
    QPainter p(this);
    const QFontMetrics title(_titleFont);
    const QFontMetrics detail(_detailFont);
    // Must match the step used in sizeHint(), or the last rows would fall outside the widget.
    const int pitch = rowHeight() + spacing;
    const int textWidth = std::max(0, width() - textLeft);
    const QColor titleColor = palette().color(QPalette::WindowText);
    const QColor detailColor = QColor::fromRgba(tok().textMute);
    // Only the rows the repaint reaches.
    const QRect area = event->rect();
    // With a pitch of 40, an area from y 50 to 130 gives rows 1 to 3. The clamps keep the indices
    // valid where the area reaches past the rows.
    const int first = std::max(0, area.top() / pitch);
    const int last = std::min(int(_rows.size()) - 1, area.bottom() / pitch);
    for (int i = first; i <= last; ++i) {
        const Cut& texts = cut(i, textWidth);
        const int y = i * pitch;
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(0, y + swatchTop, swatchSide, swatchSide), 2, 2);
        p.fillPath(swatch, QColor::fromRgba(row(i).color));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(titleColor);
        drawLine(p, *texts.titleLine, QRect(textLeft, y, textWidth, title.height()));
        p.setPen(detailColor);
        drawLine(
            p, *texts.detailLine, QRect(textLeft, y + title.height() + textGap, textWidth, detail.height()));
    }
}

} // namespace kvq
