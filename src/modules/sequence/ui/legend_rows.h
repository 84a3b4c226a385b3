#pragma once

#include "model/project.h"

#include <QList>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace kvq {

// The rows of the circular view's legend, one per action: a colour swatch beside a title and a
// muted detail line, each cut with an ellipsis at the width. One widget paints the rows that show,
// so that a document of thousands of actions costs no widget, layout or text measure per row.
class LegendRows : public QWidget {
    Q_OBJECT

public:
    struct Row {
        Argb color = 0;
        QString title;
        QString detail;
        bool operator==(const Row&) const = default;
    };

    LegendRows();

    void setRows(QList<Row> rows);
    // `count` rows, row i made by make(i) when it is first shown or asked for: a document's
    // thousands of actions are formatted only as far as the legend is scrolled.
    void setRows(qsizetype count, std::function<Row(qsizetype)> make);
    // Every row, made where it was not yet.
    QList<Row> rows() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A row's height and the room between rows.
    int rowHeight() const;
    static constexpr int spacing = 7;

    // A row's texts cut at a width, laid out in their fonts.
    struct Cut {
        QString title;
        QString detail;
        std::shared_ptr<QTextLayout> titleLine;
        std::shared_ptr<QTextLayout> detailLine;
    };
    // Row i's texts cut and laid out at `width`, once for each width: the legend is painted again
    // over every frame of the canvas beneath it, and cutting or laying out a text measures it.
    const Cut& cut(qsizetype i, int width);
    const Row& row(qsizetype i) const;
    // The rows held, made by `make` where empty.
    void reset(QList<std::optional<Row>> rows, std::function<Row(qsizetype)> make);

    mutable QList<std::optional<Row>> _rows;
    std::function<Row(qsizetype)> _make;
    QFont _titleFont;
    QFont _detailFont;
    QList<std::optional<Cut>> _cut; // of each row, at `_cutWidth`
    int _cutWidth = -1;
};

} // namespace kvq
