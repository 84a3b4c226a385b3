/*
 * A Qt layout whose height depends on its width: hasHeightForWidth() makes Qt ask heightForWidth()
 * how tall the wrapped rows become. It owns the items added to it and deletes the remaining ones
 * when destroyed.
 */
#pragma once

#include <QLayout>
#include <QList>

namespace kvq {

// Places items left to right and wraps into rows, with one spacing between items and rows.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent, int spacing);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    // value() gives null past the end, which is how Qt recognises the end when it walks a layout.
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _gap;
};

} // namespace kvq
