#pragma once

// The mechanism and structure panels describe their whole content as a tree of LinkNode values on
// every notification; LinkItem applies such a description to the widgets it already has. An item keeps
// its widget while a node of the same kind and key stands in its place, so a refresh that changes
// only texts repaints texts, a held slider stays held and an unchanged description does nothing.

#include "theme/tokens.h"

#include <QFrame>
#include <QLayout>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QString>
#include <functional>

class QSlider;
class QTextEdit;

namespace kvq {

struct LinkNode {
    enum class Kind {
        column, // children top to bottom
        row, // children left to right
        flow, // children left to right, wrapping
        text, // a leaf: optional icon and text
        slider, // a horizontal slider over whole steps
        textBox, // monospaced text that can be selected, scrolling inside the node's height
    };

    Kind kind = Kind::text;
    QString key; // identity across refreshes, also the widget's object name
    QString text; // line breaks show as blanks
    QString icon; // Material icon name
    double iconSize = 13;
    Argb iconColor = 0;
    double size = 10.5; // text pixel size
    int weight = 400;
    double letterSpacing = 0;
    Argb color = 0;
    double opacity = 1; // of the text
    int maxLines = 1; // wrapped up to this many lines, the last one elided; 0 = no limit
    double lineHeight = 0; // multiple of the font height; 0 = the font's own
    bool centred = false;
    Argb fill = 0; // 0 = none
    Argb frame = 0; // 0 = none
    double radius = 6;
    QMargins padding;
    int spacing = 4;
    int width = 0; // fixed width when above 0
    int height = 0; // fixed height when above 0
    int stretch = 0; // share of the free width in a row
    bool active = false; // the chip's or button's highlighted state, for readers
    QString tip;
    // Slider: whole steps from 0 to `steps`.
    int steps = 0;
    int value = 0;
    std::function<void()> onTap;
    std::function<void(QPoint)> onContext; // global position of a secondary click
    std::function<void(int)> onSlide;
    QList<LinkNode> children;

    bool sameLook(const LinkNode& o) const;
};

class LinkFlowLayout;

// The widget of one LinkNode: a box painted with the node's fill and frame, holding either its
// icon and text or the widgets of its children.
class LinkItem : public QFrame {
public:
    explicit LinkItem(const LinkNode& node, QWidget* parent = nullptr);

    // Applies a description of the same kind and key; the children are matched by key.
    void apply(const LinkNode& node);
    const LinkNode& node() const { return _node; }
    QString text() const { return _node.text; }
    QList<LinkItem*> items() const { return _items; }
    // The first item below this one whose key is `key`, or nullptr.
    LinkItem* find(const QString& key) const;
    // The items below this one whose text is `text`, depth first.
    QList<LinkItem*> findText(const QString& text) const;
    QSlider* slider() const { return _slider; }
    QTextEdit* textBox() const { return _textBox; }
    // Runs the tap action as a click would.
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyOwn(const LinkNode& node);
    void applyTextBox(const LinkNode& node);
    void applyChildren(const QList<LinkNode>& nodes);
    QFont font() const;
    // Lines of the text laid out in the width.
    QStringList lines(int width) const;
    int textHeight(int width) const;
    int lineStep() const;
    int iconRoom() const;

    LinkNode _node; // without children
    QFont _font; // of the node's text size, weight and spacing
    int _textWidth = 0; // of the text on one line
    mutable QSize _hint; // the size hint, while the look stays
    QList<LinkItem*> _items;
    QLayout* _layout = nullptr;
    QSlider* _slider = nullptr;
    QTextEdit* _textBox = nullptr;
    bool _pressed = false;
    bool _sliding = false;
};

// A wrapping left-to-right layout.
class LinkFlowLayout : public QLayout {
public:
    explicit LinkFlowLayout(int spacing);
    ~LinkFlowLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    void insertWidgetAt(int index, QWidget* widget);
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int place(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> _items;
    int _gap;
};

// Runs `fn` once the current event is over, unless `guard` is gone by then: taps that open dialogs
// or replace the widget they came from leave the widget's own event first.
void linkLater(QObject* guard, std::function<void()> fn);

// ---- The small controls of the mechanism panels, as nodes.

// The colour at an opacity, as the fills of active chips and selected rows.
Argb linkTint(Argb color, double alpha);
// A button as wide as its column, dimmed without an action; `primary` carries the accent colour.
LinkNode linkWideButton(const Tokens& t, const QString& text, std::function<void()> onTap, bool primary,
    const QString& key, int maxLines = 1);
// The accent pill of a module toolbar's centre: an icon and a text, keyed "tool:" and the text.
LinkNode linkToolButton(const Tokens& t, const QString& icon, const QString& text, std::function<void()> onTap);
// A small rounded tappable label; active chips carry the accent colour.
LinkNode linkChip(const Tokens& t, const QString& label, std::function<void()> onTap, bool active = false,
    const QString& tip = {});
// A section heading.
LinkNode linkSec(const Tokens& t, const QString& title);
// The small action button; `danger` marks delete actions.
LinkNode linkMini(const Tokens& t, const QString& text, std::function<void()> onTap, bool danger = false);
// A text line of a size, weight and colour.
LinkNode linkText(const QString& text, double size, Argb color, int weight = 400, int maxLines = 1);
// A tappable text in a colour (the links of the cards).
LinkNode linkLink(const QString& text, Argb color, std::function<void()> onTap, double size = 10.5);
// A framed rounded card holding the children in a column.
LinkNode linkCard(const Tokens& t, QList<LinkNode> children, const QString& key = {});
// A label at the left and a value at the right.
LinkNode linkStat(const Tokens& t, const QString& label, const QString& value);
LinkNode linkRow(QList<LinkNode> children, int spacing = 6, const QString& key = {});
LinkNode linkColumn(QList<LinkNode> children, int spacing = 4, const QString& key = {});
LinkNode linkFlow(QList<LinkNode> children, int spacing = 4, const QString& key = {});
// An empty node that takes the free width of a row.
LinkNode linkFill();
// The same node with a key.
LinkNode keyed(LinkNode node, const QString& key);

} // namespace kvq
