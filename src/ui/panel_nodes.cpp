/*
 * Turns trees of LinkNode values into widgets and keeps those widgets across refreshes.
 * LinkItem::apply() first updates the item itself in applyOwn(), then matches the children to
 * existing items by key in applyChildren(), which recurses through apply(). Leaves measure and
 * paint their own icon and text, while the other kinds leave sizing to a layout. The stored _node
 * is the last applied description, so every comparison with a new one must happen before it is
 * overwritten. The free functions at the end only build descriptions and touch no widgets.
 */
#include "ui/panel_nodes.h"

#include "render/row_bands.h"
#include "theme/qt_theme.h"
#include "ui/icons.h"
#include "ui/ui_font.h"

#include <QBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

namespace kvq {

namespace {

constexpr int iconGap = 4;

// Line breaks inside ids and labels would break a one-line row.
QString oneLine(QString text)
{
    // Characters are replaced one for one, so the length stays the same.
    for (QChar& ch : text) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator
            || ch == QChar::ParagraphSeparator || ch == QLatin1Char('\t'))
            ch = QLatin1Char(' ');
    }
    return text;
}

// Tells leaves that look or act like a button from plain text. Such a leaf keeps its natural width
// unless it has a stretch, and a column aligns it left instead of widening it.
bool isBoxedLeaf(const LinkNode& n)
{
    return n.kind == LinkNode::Kind::text && (n.fill || n.frame || n.onTap);
}

} // namespace

// Compares what applyOwn() must push to the widget or repaint. The callbacks, the slider value and
// the children are left out because they are handled on every apply, even when this returns true.
// A new visible field has to be added here, or a change of it alone would be ignored.
bool LinkNode::sameLook(const LinkNode& o) const
{
    return kind == o.kind && key == o.key && text == o.text && icon == o.icon && iconSize == o.iconSize
        && iconColor == o.iconColor && size == o.size && weight == o.weight
        && letterSpacing == o.letterSpacing && color == o.color && opacity == o.opacity
        && maxLines == o.maxLines && lineHeight == o.lineHeight && centred == o.centred && fill == o.fill
        && frame == o.frame && radius == o.radius && padding == o.padding && spacing == o.spacing
        && width == o.width && height == o.height && stretch == o.stretch && active == o.active
        && tip == o.tip && steps == o.steps;
}

// ---- LinkItem

LinkItem::LinkItem(const LinkNode& node, QWidget* parent)
    : QFrame(parent)
{
    // The kind is settled for the widget's lifetime, since the layout, slider or editor made here
    // depends on it. applyChildren() therefore makes a new item when the kind changes.
    _node.kind = node.kind;
    switch (node.kind) {
    case LinkNode::Kind::column:
        _layout = new QVBoxLayout(this);
        break;
    case LinkNode::Kind::row:
        _layout = new QHBoxLayout(this);
        break;
    case LinkNode::Kind::flow:
        _layout = new LinkFlowLayout(node.spacing);
        setLayout(_layout);
        break;
    case LinkNode::Kind::slider: {
        _layout = new QHBoxLayout(this);
        _slider = new QSlider(Qt::Horizontal);
        _slider->setObjectName(node.key);
        _layout->addWidget(_slider);
        QObject::connect(_slider, &QSlider::valueChanged, this, [this](int value) {
            // _sliding is set while applyOwn() moves the slider, so only changes made by the user
            // reach onSlide.
            if (_sliding || !_node.onSlide)
                return;
            // Runs a copy, because the callback may lead to a refresh that replaces _node.onSlide
            // while it is still running.
            const std::function<void(int)> fn = _node.onSlide;
            fn(value);
        });
        break;
    }
    case LinkNode::Kind::textBox:
        _layout = new QHBoxLayout(this);
        _textBox = new QTextEdit;
        _textBox->setReadOnly(true);
        _textBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        _textBox->setFrameShape(QFrame::NoFrame);
        _textBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _textBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The node paints the box; the editor only its text.
        _textBox->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:none;}"));
        _textBox->viewport()->setAutoFillBackground(false);
        _layout->addWidget(_textBox);
        break;
    case LinkNode::Kind::text:
        break;
    }
    if (_layout)
        _layout->setContentsMargins(0, 0, 0, 0);
    _node.key = QStringLiteral("\x01"); // differs from every key, so the first apply sets all
    apply(node);
}

void LinkItem::apply(const LinkNode& node)
{
    applyOwn(node);
    // Sliders and text boxes have a layout too, but it holds the Qt control and not child items. A
    // rebuild in applyChildren() would empty it.
    if (_layout && node.kind != LinkNode::Kind::slider && node.kind != LinkNode::Kind::textBox)
        applyChildren(node.children);
}

void LinkItem::applyOwn(const LinkNode& node)
{
    // Callbacks cannot be compared, so they are replaced even when the look is the same. Otherwise
    // a tap would run an action with values captured by an older description.
    const bool same = _node.sameLook(node);
    _node.onTap = node.onTap;
    _node.onContext = node.onContext;
    _node.onSlide = node.onSlide;
    // A slider being dragged keeps the user's position; the value is taken over by a later apply
    // after its release.
    if (_slider && _slider->value() != node.value && !_slider->isSliderDown()) {
        _sliding = true;
        _slider->setValue(node.value);
        _sliding = false;
    }
    _node.value = node.value;
    const bool clickable = bool(node.onTap);
    if (clickable != (cursor().shape() == Qt::PointingHandCursor))
        setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (same)
        return;
    // Collects the changes that call for measuring again and a new layout pass. A change of colour
    // alone does not, and ends in a repaint only.
    const bool geometry = _node.text != node.text || _node.size != node.size || _node.weight != node.weight
        || _node.padding != node.padding || _node.icon.isEmpty() != node.icon.isEmpty()
        || _node.iconSize != node.iconSize || _node.maxLines != node.maxLines || _node.width != node.width
        || _node.height != node.height || _node.spacing != node.spacing || _node.stretch != node.stretch
        || _node.letterSpacing != node.letterSpacing || _node.lineHeight != node.lineHeight
        || _node.key == QStringLiteral("\x01");
    if (_node.key != node.key)
        setObjectName(node.key);
    if (_node.tip != node.tip)
        setToolTip(node.tip);
    // The value is set again after the range because the earlier setValue() was clamped to the old
    // one. A new QSlider runs from 0 to 99: for value 150 of 200 steps the first call gives 99,
    // and only this one gives 150.
    if (_slider && _slider->maximum() != node.steps) {
        _sliding = true;
        _slider->setRange(0, node.steps);
        _slider->setValue(node.value);
        _sliding = false;
    }
    const bool wraps = node.kind == LinkNode::Kind::text && node.maxLines != 1;
    // A stretching item ignores its hint, so it can shrink below its text and take the free width.
    // One-line text has a fixed height, while wrapping text gets its height from its width.
    QSizePolicy policy(node.stretch > 0 ? QSizePolicy::Ignored : QSizePolicy::Preferred,
        node.kind == LinkNode::Kind::text && !wraps ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    if (isBoxedLeaf(node) && node.stretch == 0)
        policy.setHorizontalPolicy(QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    if (policy != sizePolicy())
        setSizePolicy(policy);
    // setFixedWidth() sets both the minimum and the maximum, so going back to 0 must release both.
    // _node still holds the old width here. The height below works the same way.
    if (node.width > 0)
        setFixedWidth(node.width);
    else if (_node.width > 0)
        setMinimumWidth(0), setMaximumWidth(QWIDGETSIZE_MAX);
    if (node.height > 0)
        setFixedHeight(node.height);
    else if (_node.height > 0)
        setMinimumHeight(0), setMaximumHeight(QWIDGETSIZE_MAX);
    if (_layout) {
        // The frame line takes one pixel on each side, so the children are moved in by it: a
        // framed card with padding 10, 8 gets margins 11, 9.
        const int frame = node.frame ? 1 : 0;
        _layout->setContentsMargins(node.padding.left() + frame, node.padding.top() + frame,
            node.padding.right() + frame, node.padding.bottom() + frame);
        // The flow layout uses the gap passed to its constructor, not QLayout's spacing.
        if (node.kind != LinkNode::Kind::flow)
            _layout->setSpacing(node.spacing);
    }
    if (_textBox)
        applyTextBox(node);
    // From here on _node is the new description, which the measuring below reads. The children are
    // dropped because the items in _items hold their own nodes.
    _node = node;
    _node.children.clear();
    if (geometry) {
        _font = uiFont(_node.size, _node.weight);
        if (_node.letterSpacing != 0)
            _font.setLetterSpacing(QFont::AbsoluteSpacing, _node.letterSpacing);
        // Measured on the same single-line form that lines() shows, with one pixel of slack.
        _textWidth
            = _node.text.isEmpty() ? 0 : QFontMetrics(_font).horizontalAdvance(oneLine(_node.text)) + 1;
        // An invalid size makes sizeHint() compute afresh when the parent layout asks next.
        _hint = QSize();
        updateGeometry();
    }
    update();
}

void LinkItem::applyTextBox(const LinkNode& node)
{
    const bool look
        = _node.size != node.size || _node.color != node.color || _node.key == QStringLiteral("\x01");
    if (look) {
        _textBox->setFont(uiMonoFont(node.size));
        QPalette palette = _textBox->palette();
        palette.setColor(QPalette::Text, QColor::fromRgba(node.color));
        _textBox->setPalette(palette);
    }
    // A new text only: the reader's selection and scroll position outlive a refresh.
    if (!look && _node.text == node.text && _node.lineHeight == node.lineHeight)
        return;
    // Replacing the text also discards the block formats, so the line height is merged in
    // afterwards. A lineHeight of 1.5 becomes 150 percent.
    _textBox->setPlainText(node.text);
    if (node.lineHeight > 0) {
        QTextCursor all(_textBox->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spacing;
        spacing.setLineHeight(node.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        all.mergeBlockFormat(spacing);
    }
}

// Keys must be unique among siblings, since the hash holds one widget for each slot. The order of
// the steps matters: reuse or create, retire what is left in the hash, then rebuild the layout
// only if the sequence of widgets changed.
void LinkItem::applyChildren(const QList<LinkNode>& nodes)
{
    // The widgets stand in the order of the description; a key not described any more loses its
    // widget, a new key gets one.
    QHash<QString, LinkItem*> byKey;
    for (int i = 0; i < _items.size(); ++i)
        byKey.insert(_items[i]->property("slot").toString(), _items[i]);
    QList<LinkItem*> next;
    next.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i) {
        const LinkNode& n = nodes[i];
        // A node without a key is matched by position, as "#0", "#1" and so on. Inserting one in
        // front makes the following unkeyed nodes take over their neighbours' widgets, so nodes
        // that must keep their state need a key.
        const QString slot = n.key.isEmpty() ? QStringLiteral("#%1").arg(i) : n.key;
        LinkItem* item = byKey.take(slot);
        if (item && item->_node.kind != n.kind) {
            // A widget of the wrong kind cannot be converted. It goes back into the hash under a
            // changed name so that the loop below removes it; otherwise it would stay on screen as
            // a child.
            byKey.insert(slot + QStringLiteral("\x02"), item);
            item = nullptr;
        }
        if (item) {
            item->apply(n);
        } else {
            item = new LinkItem(n, this);
            item->setProperty("slot", slot);
        }
        next.append(item);
    }
    for (LinkItem* gone : std::as_const(byKey)) {
        _layout->removeWidget(gone);
        // Deletion waits for the event loop, so the widget is hidden at once.
        gone->hide();
        gone->deleteLater(); // it may be the widget whose tap is being handled
    }
    // When the same widgets stand in the same places, the layout is left untouched and a refresh
    // causes no relayout here.
    bool order = next.size() == _items.size();
    for (int i = 0; order && i < next.size(); ++i)
        order = next[i] == _items[i] && _layout->itemAt(i) && _layout->itemAt(i)->widget() == next[i];
    if (!order) {
        // This deletes only the layout items. The widgets belong to this item as their parent and
        // are added again below.
        while (_layout->count() > 0)
            delete _layout->takeAt(0);
        auto* box = qobject_cast<QBoxLayout*>(_layout);
        bool stretches = false;
        for (int i = 0; i < next.size(); ++i) {
            const LinkNode& n = nodes[i];
            if (box) {
                const bool left = _node.kind == LinkNode::Kind::column && isBoxedLeaf(n);
                box->addWidget(next[i], n.stretch, left ? Qt::AlignLeft : Qt::Alignment());
                // Remembered because a row with a stretching child gets no trailing stretch, which
                // would take part of the free width from that child.
                stretches = stretches || n.stretch > 0;
            } else {
                _layout->addWidget(next[i]);
            }
            // A widget created under a parent that is already visible starts hidden.
            next[i]->show();
        }
        // Rows keep their items at the left, columns at the top, whatever room they get.
        if (box && (_node.kind == LinkNode::Kind::column || !stretches))
            box->addStretch(1);
    }
    _items = next;
}

// Goes depth first: each child is tested before its own descendants, and this item itself is not
// tested.
LinkItem* LinkItem::find(const QString& key) const
{
    for (LinkItem* item : _items) {
        if (item->_node.key == key)
            return item;
        if (LinkItem* below = item->find(key))
            return below;
    }
    return nullptr;
}

QList<LinkItem*> LinkItem::findText(const QString& text) const
{
    QList<LinkItem*> found;
    for (LinkItem* item : _items) {
        // Only text leaves count; a text box with the same content is not reported.
        if (item->_node.kind == LinkNode::Kind::text && item->_node.text == text)
            found.append(item);
        found += item->findText(text);
    }
    return found;
}

void LinkItem::tap()
{
    if (!_node.onTap)
        return;
    const std::function<void()> fn = _node.onTap; // a refresh may replace the item's own action
    fn();
}

// Hides QWidget::font(), so that measuring and painting both use the node's font and not the
// widget's.
QFont LinkItem::font() const
{
    return _font;
}

int LinkItem::lineStep() const
{
    const QFontMetrics fm(font());
    // The factor applies to the pixel size, not to the font's natural height: pixel size 11 with
    // lineHeight 1.5 gives 16.5, rounded to 17.
    return _node.lineHeight > 0 ? qRound(font().pixelSize() * _node.lineHeight) : fm.height();
}

int LinkItem::iconRoom() const
{
    // The gap counts only between an icon and a text. An icon of 15 takes 19 with text and 15
    // alone; without an icon the room is 0.
    return _node.icon.isEmpty() ? 0 : qRound(_node.iconSize) + (_node.text.isEmpty() ? 0 : iconGap);
}

// Measuring and painting both go through this function, so the number of lines reserved agrees
// with the number drawn at the same width.
QStringList LinkItem::lines(int width) const
{
    const QString text = oneLine(_node.text);
    const QFontMetrics fm(font());
    width = qMax(1, width);
    if (_node.maxLines == 1)
        return { fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width) };
    QStringList out;
    QTextLayout layout(text, font());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text and elides it, so what was cut off
        // shows as an ellipsis. With maxLines 2 this happens once one line is stored; with 0 it
        // never does.
        if (_node.maxLines > 0 && out.size() == _node.maxLines - 1) {
            out.append(fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return out;
}

int LinkItem::textHeight(int width) const
{
    if (_node.text.isEmpty())
        return 0;
    // One-line text needs no layout pass, since its count is known.
    const int count = _node.maxLines == 1 ? 1 : static_cast<int>(lines(width).size());
    return qMax(1, count) * lineStep();
}

QSize LinkItem::sizeHint() const
{
    if (_layout)
        return QFrame::sizeHint();
    if (_hint.isValid())
        return _hint;
    const QMargins& pad = _node.padding;
    const int frame = _node.frame ? 2 : 0;
    // Sums both paddings, both frame lines, the icon room and the text. Padding 8 on each side, a
    // frame and a 40 pixel text give 16 + 2 + 40 = 58.
    int w = pad.left() + pad.right() + frame + iconRoom() + _textWidth;
    // Wrapping text would otherwise ask for the width of its whole text on one line. The height is
    // then worked out for the capped width, and heightForWidth() corrects it for the real one.
    if (_node.maxLines != 1)
        w = qMin(w, 260);
    const int inner = w - pad.left() - pad.right() - frame - iconRoom();
    const int h = pad.top() + pad.bottom() + frame
        + qMax(_node.icon.isEmpty() ? 0 : qRound(_node.iconSize), textHeight(inner));
    _hint = QSize(_node.width > 0 ? _node.width : w, _node.height > 0 ? _node.height : h);
    return _hint;
}

QSize LinkItem::minimumSizeHint() const
{
    if (_layout)
        return QFrame::minimumSizeHint();
    const QSize hint = sizeHint();
    // Plain, wrapping and stretching leaves may shrink to their icon, padding and 12 pixels, where
    // the text elides or wraps. One-line boxed leaves fall through and keep their full hint.
    if (_node.stretch > 0 || _node.maxLines != 1 || !isBoxedLeaf(_node))
        return { qMin(hint.width(), iconRoom() + _node.padding.left() + _node.padding.right() + 12),
            hint.height() };
    return hint;
}

bool LinkItem::hasHeightForWidth() const
{
    if (_layout)
        return QFrame::hasHeightForWidth();
    return _node.maxLines != 1;
}

int LinkItem::heightForWidth(int width) const
{
    if (_layout)
        return QFrame::heightForWidth(width);
    // Must subtract and add the same parts as sizeHint() and paintEvent(), or wrapped lines would
    // not fit the height reserved for them.
    const QMargins& pad = _node.padding;
    const int frame = _node.frame ? 2 : 0;
    const int inner = width - pad.left() - pad.right() - frame - iconRoom();
    return pad.top() + pad.bottom() + frame
        + qMax(_node.icon.isEmpty() ? 0 : qRound(_node.iconSize), textHeight(inner));
}

void LinkItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_node.fill || _node.frame) {
        // The half pixel inset puts the one pixel pen on the centre of the edge pixels; with
        // antialiasing it would otherwise blur over two.
        const QRectF edge = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath box;
        box.addRoundedRect(edge, _node.radius, _node.radius);
        // In bands of rows: the raster engine hands the row runs of a tall card to its thread pool.
        inRowBands(
            p, rect(),
            [&] {
                if (_node.fill)
                    p.fillPath(box, QColor::fromRgba(_node.fill));
                if (_node.frame) {
                    p.setPen(QPen(QColor::fromRgba(_node.frame), 1));
                    p.drawPath(box);
                }
            },
            roundedBandRows);
    }
    if (_layout)
        return;
    const int frame = _node.frame ? 1 : 0;
    QRect inner = rect().marginsRemoved(_node.padding).adjusted(frame, frame, -frame, -frame);
    const QStringList shown = _node.text.isEmpty() ? QStringList() : lines(inner.width() - iconRoom());
    const int step = lineStep();
    const int block = static_cast<int>(shown.size()) * step;
    int textLeft = inner.left() + iconRoom();
    if (_node.centred) {
        int widest = 0;
        const QFontMetrics fm(font());
        for (const QString& line : shown)
            widest = qMax(widest, fm.horizontalAdvance(line));
        // Icon and text are centred as one group. With an inner width of 100, an icon room of 19
        // and a widest line of 41, the group starts at (100 - 19 - 41) / 2 = 20 and the text at
        // 39.
        textLeft = inner.left() + (inner.width() - iconRoom() - widest) / 2 + iconRoom();
    }
    if (!_node.icon.isEmpty()) {
        const int s = qRound(_node.iconSize);
        // Beside several lines the icon stays at the top; with one line or none it is centred
        // vertically.
        const int top = shown.size() > 1 ? inner.top() : inner.top() + (inner.height() - s) / 2;
        paintMaterialIcon(p, QRectF(textLeft - iconRoom(), top, s, s), _node.icon,
            QColor::fromRgba(_node.iconColor ? _node.iconColor : _node.color), _node.iconSize);
    }
    if (shown.isEmpty())
        return;
    p.setFont(font());
    QColor color = QColor::fromRgba(_node.color);
    // The opacity multiplies the colour's own alpha and affects the text only, as the icon and box
    // are already painted.
    color.setAlphaF(color.alphaF() * _node.opacity);
    p.setPen(color);
    // A block taller than the room starts at the top edge instead of above it, so its first line
    // stays visible.
    int top = inner.top() + qMax(0, (inner.height() - block) / 2);
    for (const QString& line : shown) {
        p.drawText(
            QRect(textLeft, top, inner.right() - textLeft + 1, step), Qt::AlignLeft | Qt::AlignVCenter, line);
        top += step;
    }
}

void LinkItem::mousePressEvent(QMouseEvent* event)
{
    // Returning without the base call keeps the event accepted, so an enclosing item does not open
    // its own context action as well.
    if (event->button() == Qt::RightButton && _node.onContext) {
        const std::function<void(QPoint)> fn = _node.onContext;
        fn(event->globalPosition().toPoint());
        return;
    }
    _pressed = event->button() == Qt::LeftButton && _node.onTap;
    // The base class ignores the event, which passes it to the parent widget. That is how a press
    // on plain text inside a tappable card reaches the card.
    if (!_pressed)
        QFrame::mousePressEvent(event);
}

void LinkItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs both press and release on this item; dragging off it before the release cancels
    // the tap.
    const bool click
        = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, since the action may start a refresh or further event
    // handling.
    _pressed = false;
    if (click)
        tap();
    else
        QFrame::mouseReleaseEvent(event);
}

// ---- LinkFlowLayout

LinkFlowLayout::LinkFlowLayout(int spacing)
    : _gap(spacing)
{
}

LinkFlowLayout::~LinkFlowLayout()
{
    // The layout owns its items, and takeAt() returns nullptr once the list is empty, which ends
    // the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void LinkFlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

QLayoutItem* LinkFlowLayout::itemAt(int index) const
{
    // QLayout requires nullptr past the end, because Qt walks layouts by index until it gets one.
    return index >= 0 && index < _items.size() ? _items[index] : nullptr;
}

QLayoutItem* LinkFlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int LinkFlowLayout::heightForWidth(int width) const
{
    // A dry run of the same placement that setGeometry() performs, so the height promised matches
    // the rows laid out.
    return place(QRect(0, 0, width, 0), false);
}

void LinkFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

QSize LinkFlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize LinkFlowLayout::minimumSize() const
{
    // Large enough for the widest and the tallest single item plus the margins. The height of
    // several rows comes from heightForWidth().
    QSize size;
    for (const QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Fills rows from the left and returns the total height with margins. With width 100, gap 4 and
// items 40, 40 and 30 wide and 20 high, the third would end at 88 + 30 = 118, so it moves to y =
// 24 and the result is 44.
int LinkFlowLayout::place(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is cut to its width. The test of x below keeps the first
        // item of a row from wrapping, so no empty row appears.
        QSize hint = item->sizeHint().boundedTo(QSize(qMax(1, area.width()), QWIDGETSIZE_MAX));
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _gap;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

void linkLater(QObject* guard, std::function<void()> fn)
{
    QTimer::singleShot(0, guard, std::move(fn));
}

// ---- Nodes

LinkNode linkChip(
    const Tokens& t, const QString& label, std::function<void()> onTap, bool active, const QString& tip)
{
    LinkNode n;
    n.text = label;
    n.size = 10.5;
    // The heavier weight can change the text's width, so switching a chip also measures it again.
    n.weight = active ? 600 : 400;
    n.color = active ? t.accent : t.textDim;
    n.fill = active ? linkTint(t.accent, 0.16) : t.surface;
    n.frame = active ? t.accent : t.borderStrong;
    n.radius = 10;
    n.padding = QMargins(8, 3, 8, 3);
    n.active = active;
    n.tip = tip;
    n.onTap = std::move(onTap);
    return n;
}

LinkNode linkSec(const Tokens& t, const QString& title)
{
    LinkNode n = linkText(title, 11.5, t.textSub, 600);
    n.letterSpacing = 1.1;
    n.padding = QMargins(0, 4, 0, 2);
    return n;
}

LinkNode linkMini(const Tokens& t, const QString& text, std::function<void()> onTap, bool danger)
{
    LinkNode n;
    n.text = text;
    n.size = 10.5;
    n.color = danger ? t.danger : t.textDim;
    n.frame = danger ? t.danger : t.border;
    n.fill = danger ? linkTint(t.danger, 0.12) : 0;
    n.radius = 6;
    n.padding = QMargins(8, 3, 8, 3);
    n.onTap = std::move(onTap);
    return n;
}

LinkNode linkText(const QString& text, double size, Argb color, int weight, int maxLines)
{
    LinkNode n;
    n.text = text;
    n.size = size;
    n.color = color;
    n.weight = weight;
    n.maxLines = maxLines;
    return n;
}

LinkNode linkLink(const QString& text, Argb color, std::function<void()> onTap, double size)
{
    // The action makes this a boxed leaf, so in a column the tappable area is only as wide as the
    // text.
    LinkNode n = linkText(text, size, color);
    n.onTap = std::move(onTap);
    return n;
}

LinkNode linkCard(const Tokens& t, QList<LinkNode> children, const QString& key)
{
    LinkNode n = linkColumn(std::move(children), 6, key);
    n.fill = t.surfaceAlt;
    n.frame = t.border;
    n.radius = 8;
    n.padding = QMargins(10, 8, 10, 8);
    return n;
}

LinkNode linkStat(const Tokens& t, const QString& label, const QString& value)
{
    LinkNode l = linkText(label, 11, t.textMute);
    // The label takes the free width, which pushes the value to the right edge.
    l.stretch = 1;
    return linkRow({ l, linkText(value, 11, t.text, 600) });
}

LinkNode linkRow(QList<LinkNode> children, int spacing, const QString& key)
{
    LinkNode n;
    n.kind = LinkNode::Kind::row;
    n.children = std::move(children);
    n.spacing = spacing;
    n.key = key;
    return n;
}

LinkNode linkColumn(QList<LinkNode> children, int spacing, const QString& key)
{
    LinkNode n = linkRow(std::move(children), spacing, key);
    n.kind = LinkNode::Kind::column;
    return n;
}

LinkNode linkFlow(QList<LinkNode> children, int spacing, const QString& key)
{
    LinkNode n = linkRow(std::move(children), spacing, key);
    n.kind = LinkNode::Kind::flow;
    return n;
}

LinkNode linkFill()
{
    LinkNode n;
    n.stretch = 1;
    return n;
}

LinkNode keyed(LinkNode node, const QString& key)
{
    node.key = key;
    return node;
}

Argb linkTint(Argb color, double alpha)
{
    // Replaces the colour's alpha instead of multiplying it; `alpha` must lie between 0 and 1. For
    // 0.16, 40.8 rounds to 41, so 0xFF112233 becomes 0x29112233.
    return (static_cast<Argb>(qRound(alpha * 255)) << 24) | (color & 0xFFFFFF);
}

LinkNode linkWideButton(const Tokens& t, const QString& text, std::function<void()> onTap, bool primary,
    const QString& key, int maxLines)
{
    // Without an action every colour is dimmed. The primary fill combines both factors: 0.16 *
    // 0.45 = 0.072, an alpha of 18 out of 255.
    const double alpha = onTap ? 1.0 : 0.45;
    LinkNode n;
    n.text = text;
    n.size = 11;
    n.weight = 600;
    n.centred = true;
    n.color = linkTint(primary ? t.accent : t.text, alpha);
    n.fill = primary ? linkTint(t.accent, 0.16 * alpha) : linkTint(t.surfaceAlt, alpha);
    n.frame = linkTint(primary ? t.accent : t.border, alpha);
    n.radius = 8;
    n.padding = QMargins(10, 7, 10, 7);
    n.maxLines = maxLines;
    n.stretch = 1;
    // Must be read before onTap is moved from on the next line.
    n.active = bool(onTap);
    n.onTap = std::move(onTap);
    // A row lets the button take the column's whole width.
    return linkRow({ n }, 0, key);
}

LinkNode linkToolButton(
    const Tokens& t, const QString& icon, const QString& text, std::function<void()> onTap)
{
    LinkNode n;
    // The text is part of the identity, so a changed text gets a new widget instead of updating
    // the old one.
    n.key = QStringLiteral("tool:") + text;
    n.text = text;
    n.icon = icon;
    n.iconSize = 15;
    n.iconColor = t.accent;
    n.size = 11;
    n.weight = 600;
    n.color = t.accent;
    n.fill = linkTint(t.accent, 0.15);
    n.frame = t.accent;
    // Half of the height of 34, which makes the ends fully round.
    n.radius = 17;
    n.height = 34;
    n.padding = QMargins(12, 0, 12, 0);
    n.onTap = std::move(onTap);
    return n;
}

} // namespace kvq
