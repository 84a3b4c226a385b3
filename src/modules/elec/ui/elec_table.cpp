/*
 * Shows a read-only table whose cell texts and colours are asked from callbacks when needed, so no
 * cell contents are stored. The model answers for text, the delegate paints it or the column's
 * icons, and the view sets the sizes and turns mouse positions into clicks and icon tooltips.
 * Painting and hit testing share one icon geometry, so what is drawn is what can be clicked. The
 * columns must be final when the view is made, because fonts, pixmaps, widths and the row height
 * are worked out once in the constructors.
 */
#include "modules/elec/ui/elec_table.h"

#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

namespace kvq {

namespace {

// Cell padding in pixels. The header's style sheet repeats it as "7px 8px", so a change here needs
// the same change there to keep headings in line with their cells.
constexpr int padX = 8;
constexpr int padY = 7;
constexpr int iconBox = 28;
constexpr int iconGap = 2;

QFont firstFont(const ElecColumn& c)
{
    QFont f = uiFont(c.pixelSize, c.weight);
    f.setUnderline(c.underline);
    return f;
}

// The lines after the first are of normal weight and never underlined; without a size of their own
// they take the first line's.
QFont secondFont(const ElecColumn& c)
{
    return uiFont(c.secondSize > 0 ? c.secondSize : c.pixelSize, 400);
}

// The icons of a cell stand side by side from its left padding, centred in height.
QRect iconBoxIn(const QRect& cell, int i)
{
    // Each icon is 30 pixels right of the one before: in a cell starting at x = 100 the boxes
    // start at 108 and 138. In a row 43 high the box covers y 8 to 35, clear of the line on the
    // last pixel.
    return QRect(
        cell.left() + padX + i * (iconBox + iconGap), cell.center().y() - iconBox / 2 + 1, iconBox, iconBox);
}

// Paints a cell: its lines cut to the width, or its icons; and the line under the row.
class ElecCellDelegate : public QStyledItemDelegate {
public:
    ElecCellDelegate(const ElecTableModel* model, const Tokens& t, bool grid, QObject* parent)
        : QStyledItemDelegate(parent)
        , _model(model)
        , _line(qcolor(t.border))
        , _grid(grid)
    {
        // Fonts and pixmaps are made here because paint runs for each visible cell. Both lists get
        // one entry per column, even without icons, so paint can index them by column.
        for (int c = 0; c < model->columnCount(); ++c) {
            const ElecColumn& column = model->column(c);
            _fonts.append({ firstFont(column), secondFont(column) });
            QList<QPixmap> pixmaps;
            for (const ElecCellIcon& icon : column.icons)
                pixmaps.append(materialPixmap(icon.icon, qcolor(icon.color), 16));
            _icons.append(pixmaps);
        }
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const int column = index.column();
        const ElecColumn& c = _model->column(column);
        p->save();
        // With a grid the view draws the lines itself, so this one would double them.
        if (!_grid) {
            p->setPen(QPen(_line, 1));
            p->drawLine(r.bottomLeft(), r.bottomRight());
        }
        const QList<QPixmap>& icons = _icons[column];
        if (!icons.isEmpty()) {
            for (int i = 0; i < icons.size(); ++i) {
                const QRect box = iconBoxIn(r, i);
                const QSize size = icons[i].deviceIndependentSize().toSize();
                // Centres by logical size: a pixmap of 32 device pixels at ratio 2 counts as 16,
                // which leaves 6 on each side of the 28-pixel box.
                p->drawPixmap(box.x() + (box.width() - size.width()) / 2,
                    box.y() + (box.height() - size.height()) / 2, icons[i]);
            }
            // The early return needs its own restore to match the save above.
            p->restore();
            return;
        }
        const QStringList lines = index.data(Qt::DisplayRole).toString().split(u'\n');
        // A colour given for the cell replaces the column's for the first line only.
        const Argb first = _model->cellColor(index.row(), column).value_or(c.color);
        int y = r.top() + padY;
        const int width = r.width() - 2 * padX;
        for (int i = 0; i < lines.size(); ++i) {
            const QFont& font = i == 0 ? _fonts[column].first : _fonts[column].second;
            const QFontMetrics metrics(font);
            // The first line is drawn in any case. A later one is dropped once it would run into
            // the bottom padding, so a text with more lines than the row was made for loses its
            // tail instead of being painted over the next row. The 2 pixels are slack for
            // rounding-sized differences.
            if (i > 0 && y + metrics.height() > r.bottom() - padY + 2)
                break;
            p->setFont(font);
            // A second colour of 0 counts as unset and falls back to the column's colour, not to
            // the cell's own.
            p->setPen(qcolor(i == 0 ? first : c.secondColor ? c.secondColor : c.color));
            p->drawText(QRect(r.left() + padX, y, width, metrics.lineSpacing()),
                Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(lines[i], Qt::ElideRight, width));
            y += metrics.lineSpacing();
        }
        p->restore();
    }

private:
    // Not owned. The model and this delegate are both children of the view.
    const ElecTableModel* _model;
    QColor _line;
    bool _grid;
    QList<std::pair<QFont, QFont>> _fonts;
    QList<QList<QPixmap>> _icons;
};

} // namespace

// ---- ElecTableModel

ElecTableModel::ElecTableModel(QList<ElecColumn> columns, int rows, Text text, Color color, QObject* parent)
    : QAbstractTableModel(parent)
    , _columns(std::move(columns))
    , _rows(rows)
    , _text(std::move(text))
    , _color(std::move(color))
{
}

int ElecTableModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows; the same holds for the
    // columns.
    return parent.isValid() ? 0 : _rows;
}

int ElecTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_columns.size());
}

QVariant ElecTableModel::data(const QModelIndex& index, int role) const
{
    // Icon columns answer nothing for any role, so the text callback is not asked about them.
    // Their tooltips come from viewportEvent.
    if (!index.isValid() || !_columns[index.column()].icons.isEmpty())
        return {};
    if (role == Qt::DisplayRole)
        return _text(index.row(), index.column());
    if (role == Qt::ToolTipRole) {
        const QString& tip = _columns[index.column()].tooltip;
        // Without a fixed tooltip the whole text is shown, which lets the user read what paint has
        // cut off.
        return tip.isEmpty() ? _text(index.row(), index.column()) : tip;
    }
    return {};
}

QVariant ElecTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < _columns.size())
        return _columns[section].header;
    return {};
}

std::optional<Argb> ElecTableModel::cellColor(int row, int column) const
{
    // The colour callback is optional; an empty result leaves the column's colour in force.
    return _color ? _color(row, column) : std::nullopt;
}

// ---- ElecTableView

ElecTableView::ElecTableView(ElecTableModel* model, const Tokens& t, int lines, bool grid, QWidget* parent)
    : QTableView(parent)
    , _model(model)
{
    setObjectName(QStringLiteral("elecTable"));
    // The view takes over the model, so the raw pointers held here and in the delegate stay good
    // as long as the view lives.
    model->setParent(this);
    setModel(model);
    setItemDelegate(new ElecCellDelegate(model, t, grid, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setSortingEnabled(false);
    setWordWrap(false);
    setShowGrid(grid);
    setCornerButtonEnabled(false);
    // Without tracking, move events come only while a button is down, and the hand cursor would
    // not follow the pointer.
    setMouseTracking(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    // One height for every row: the padding and the lines a cell can hold.
    int height = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
        const ElecColumn& column = model->column(c);
        // The tallest column decides. With two lines, spacings of 16 and 14 give 30, which beats
        // the 28 of an icon column.
        const int text = QFontMetrics(firstFont(column)).lineSpacing()
            + (lines - 1) * QFontMetrics(secondFont(column)).lineSpacing();
        height = std::max({ height, text, column.icons.isEmpty() ? 0 : iconBox });
    }
    // The extra pixel is for the line under the row: a content height of 30 gives 30 + 14 + 1 =
    // 45.
    _rowHeight = height + 2 * padY + 1;
    QHeaderView* rowsHeader = verticalHeader();
    rowsHeader->hide();
    // Rows must be exactly _rowHeight high, since _contentHeight multiplies it by the row count.
    // The style's own minimum must therefore not get in the way.
    rowsHeader->setMinimumSectionSize(1);
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(_rowHeight);

    QHeaderView* header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // A stretched last column would make the real width differ from the sum in _contentWidth.
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setFont(uiFont(11, 700));
    for (int c = 0; c < model->columnCount(); ++c)
        header->resizeSection(c, model->column(c).width);

    const QString line = cssColor(t.border);
    // All six values go into one arg call, which fills the places in a single pass. The rounded
    // corners are for the table without a grid, the right-hand header borders for the one with it.
    setStyleSheet(
        QStringLiteral("QTableView{background:%1;border:1px solid %2;%3gridline-color:%2;}"
                       "QHeaderView::section{background:%4;color:%5;border:none;border-bottom:1px solid %2;"
                       "%6padding:7px 8px;}")
            .arg(cssColor(t.surface), line, grid ? QString() : QStringLiteral("border-radius:8px;"),
                cssColor(t.surfaceAlt), cssColor(t.text),
                grid ? QStringLiteral("border-right:1px solid %1;").arg(line) : QString()));
    // Never wider than its columns need, but free to fill the height until fitHeightWithin fixes
    // that.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
}

// An empty column list makes every column clickable; an empty callback turns clicks off.
void ElecTableView::setOnClick(std::function<void(const ElecCellClick&)> onClick, QList<int> clickableColumns)
{
    _onClick = std::move(onClick);
    _clickableColumns = std::move(clickableColumns);
}

// Searches from content upwards for the nearest scroll area, so content must already sit inside
// one. If none is found, sizeHint keeps to its limit of 480. Calling it again first takes the
// filter off the former viewport.
void ElecTableView::fitHeightWithin(QWidget* content)
{
    QWidget* w = content;
    while (w && !qobject_cast<QAbstractScrollArea*>(w))
        w = w->parentWidget();
    if (_scroller)
        _scroller->removeEventFilter(this);
    _scroller = w ? static_cast<QAbstractScrollArea*>(w)->viewport() : nullptr;
    if (_scroller)
        _scroller->installEventFilter(this);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

bool ElecTableView::eventFilter(QObject* watched, QEvent* event)
{
    // sizeHint depends on the viewport's height, so the layout has to ask for it again. The event
    // itself is not swallowed here.
    if (watched == _scroller && event->type() == QEvent::Resize)
        updateGeometry();
    return QTableView::eventFilter(watched, event);
}

int ElecTableView::_contentWidth() const
{
    int width = 0;
    for (int c = 0; c < _model->columnCount(); ++c)
        width += _model->column(c).width;
    return width + 2 * frameWidth();
}

int ElecTableView::_contentHeight() const
{
    // Counted in 64 bits because 50,000,000 rows of 45 pixels would overflow an int; the result is
    // then capped at the largest height a widget may have.
    const qint64 rows = qint64(_model->rowCount()) * _rowHeight;
    const qint64 full = rows + horizontalHeader()->sizeHint().height() + 2 * frameWidth();
    return int(std::min<qint64>(full, QWIDGETSIZE_MAX));
}

QSize ElecTableView::sizeHint() const
{
    int height = _contentHeight();
    int width = _contentWidth();
    if (!_scroller) {
        // A view that fills its page asks for a sensible room, not for all its rows.
        return { width + verticalScrollBar()->sizeHint().width(), std::min(height, 480) };
    } else {
        // As high as the rows, within the room the page shows at once.
        const int room = std::max(160, _scroller->height() - 32);
        // The room is the viewport's height less 32, but at least 160. In a viewport of 600 a
        // table 900 high is cut to 568 and scrolls its rows itself, so the scroll bar's width is
        // added to keep it from covering the last column.
        if (height > room) {
            height = room;
            width += verticalScrollBar()->sizeHint().width();
        }
        // Laid out narrower than its columns, the table gets a horizontal scroll bar. Its height
        // is added, within the room, so that it does not hide the last row.
        if (this->width() > 0 && this->width() < width)
            height = std::min(room, height + horizontalScrollBar()->sizeHint().height());
    }
    return { width, height };
}

QSize ElecTableView::minimumSizeHint() const
{
    // A table shorter than 120 asks only for its own height, so it is not padded with empty space.
    return { 120, std::min(_contentHeight(), 120) };
}

QRect ElecTableView::iconRect(int row, int column, int icon) const
{
    // In viewport coordinates, so the result changes as the table scrolls.
    return iconBoxIn(visualRect(_model->index(row, column)), icon);
}

int ElecTableView::_iconAt(const QModelIndex& index, const QPoint& pos) const
{
    const QList<ElecCellIcon>& icons = _model->column(index.column()).icons;
    // The gaps belong to no icon: in a cell starting at x = 0 the first box ends at 35 and the
    // second starts at 38, so 36 and 37 give -1. A column without icons gives -1 too.
    for (int i = 0; i < icons.size(); ++i)
        if (iconBoxIn(visualRect(index), i).contains(pos))
            return i;
    return -1;
}

bool ElecTableView::_clickable(const QModelIndex& index) const
{
    if (!_onClick || !index.isValid())
        return false;
    if (_clickableColumns.isEmpty())
        return true;
    return _clickableColumns.contains(index.column());
}

void ElecTableView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Follows the same rule as mouseReleaseEvent: in an icon column only the icons count, not the
    // space around them. Change both together, or the hand will show where a click does nothing.
    bool hand = _clickable(index);
    if (hand && !_model->column(index.column()).icons.isEmpty())
        hand = _iconAt(index, event->position().toPoint()) >= 0;
    viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

void ElecTableView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!_clickable(index))
        return;
    const int icon = _iconAt(index, pos);
    if (!_model->column(index.column()).icons.isEmpty() && icon < 0)
        return;
    // The icon is -1 for a text cell, and the rectangle is in viewport coordinates.
    _onClick({ index.row(), index.column(), icon, visualRect(index) });
}

bool ElecTableView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // Icon cells are handled here because the model has no tooltip for them. Between the icons
        // the tip is hidden, so that the last icon's does not linger; text cells go on to the base
        // class, which asks the model.
        if (index.isValid() && !_model->column(index.column()).icons.isEmpty()) {
            const int icon = _iconAt(index, help->pos());
            if (icon >= 0)
                QToolTip::showText(
                    help->globalPos(), _model->column(index.column()).icons[icon].text, viewport());
            else
                QToolTip::hideText();
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

ElecTableView* elecTableView(QList<ElecColumn> columns, int rows, ElecTableModel::Text text,
    const Tokens& tokens, int lines, bool grid, ElecTableModel::Color color)
{
    // Made without a parent, as the view adopts it at once. The view is returned without one too,
    // so the caller has to place it in a layout or give it a parent.
    auto* model = new ElecTableModel(std::move(columns), rows, std::move(text), std::move(color));
    return new ElecTableView(model, tokens, lines, grid);
}

} // namespace kvq
