#pragma once

// The tables of the electrical pages as virtual lists: a model that gives the text of a cell when
// the view asks for it, and a view that paints only the rows on screen. A page of 100,000 rows
// makes no widget per row or cell.

#include "theme/tokens.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QTableView>
#include <functional>
#include <optional>

namespace kvq {

// A compact icon a cell shows in place of text; its text is the tooltip.
struct ElecCellIcon {
    QString icon;
    QString text;
    Argb color = 0;
};

// One column: its header, fixed width and how its cells look. The first line of a cell uses the
// first size, weight and colour; lines after a line break the second size and colour.
struct ElecColumn {
    QString header;
    int width = 100;
    double pixelSize = 11;
    int weight = 400;
    Argb color = 0;
    double secondSize = 0; // 0: as the first line
    Argb secondColor = 0;
    bool underline = false;
    QString tooltip = {}; // the tooltip of every cell; empty: the cell's text
    QList<ElecCellIcon> icons = {}; // a column of icons instead of text
};

class ElecTableModel : public QAbstractTableModel {
public:
    using Text = std::function<QString(int row, int column)>;
    // The colour of one cell when it differs from its column's.
    using Color = std::function<std::optional<Argb>(int row, int column)>;

    ElecTableModel(
        QList<ElecColumn> columns, int rows, Text text, Color color = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const ElecColumn& column(int i) const { return _columns[i]; }
    std::optional<Argb> cellColor(int row, int column) const;

private:
    QList<ElecColumn> _columns;
    int _rows;
    Text _text;
    Color _color;
};

// A click on a cell: its row and column, the icon hit (-1 for none) and the cell's rectangle in
// the view's viewport.
struct ElecCellClick {
    int row = -1;
    int column = -1;
    int icon = -1;
    QRect rect;
};

// The view of an ElecTableModel: fixed column widths, one row height for all rows (tall enough for
// the most lines any cell starts with), no sorting, no selection, lines between rows (and between
// cells with `grid`). Long texts are cut with an ellipsis; their tooltip tells them whole.
class ElecTableView : public QTableView {
public:
    ElecTableView(
        ElecTableModel* model, const Tokens& tokens, int lines, bool grid, QWidget* parent = nullptr);

    // Tapping a row, or a cell of a column, calls back; the cursor shows a hand over it.
    void setOnClick(std::function<void(const ElecCellClick&)> onClick, QList<int> clickableColumns = {});
    // The view is as high as its rows, at most as high as the viewport of the scroll area that
    // holds `content`: a short table shows whole in the page's own scrolling, a long one scrolls
    // by itself.
    void fitHeightWithin(QWidget* content);

    ElecTableModel* tableModel() const { return _model; }
    int rowHeight() const { return _rowHeight; }
    // The rectangle of one icon of a cell, in viewport coordinates.
    QRect iconRect(int row, int column, int icon) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int _iconAt(const QModelIndex& index, const QPoint& pos) const;
    bool _clickable(const QModelIndex& index) const;
    int _contentWidth() const;
    int _contentHeight() const;

    ElecTableModel* _model;
    int _rowHeight;
    std::function<void(const ElecCellClick&)> _onClick;
    QList<int> _clickableColumns;
    QWidget* _scroller = nullptr;
};

// A model and its view in one step; the view owns the model.
ElecTableView* elecTableView(QList<ElecColumn> columns, int rows, ElecTableModel::Text text,
    const Tokens& tokens, int lines = 1, bool grid = false, ElecTableModel::Color color = {});

} // namespace kvq
