/*
 * Measures and places wrapped rows with the same function, place(): setGeometry() lets it move the
 * items while heightForWidth() only takes the resulting height, so both agree on where rows break.
 */
#include "ui/flow_layout.h"

#include <QWidget>

namespace kvq {

WrapLayout::WrapLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , _gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void WrapLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

QLayoutItem* WrapLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

QSize WrapLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

int WrapLayout::place(const QRect& rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem* item : _items) {
        const QSize hint = item->sizeHint();
        // right() + 1 is the true edge, as QRect::right() is x + width - 1. At width 100 and gap
        // 10, two items of 45 share a row because 55 + 45 is 100. The first test keeps an item
        // wider than the row from leaving an empty row above it.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + _gap;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _gap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y();
}

} // namespace kvq
