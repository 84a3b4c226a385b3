#pragma once

#include "modules/sequence/ui/lane_list_model.h"
#include "theme/tokens.h"
#include "ui/widgets.h"

#include <QFrame>
#include <QLabel>
#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace kvq {

class AppController;

// A label that wraps its text over at most maxLines lines and cuts the last one with an ellipsis.
class LineClampLabel : public QLabel {
public:
    LineClampLabel();
    void setContent(const QString& text, int maxLines);
    const QString& fullText() const { return _text; }
    int maxLines() const { return _maxLines; }
    // The lines shown at that width.
    QStringList linesAt(int width) const;

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    // Forgets the lines and the width measured for the text and font before.
    void forgetMeasures();

    QString _text;
    int _maxLines = 1;
    // A layout asks for the lines at one width several times; a lane's text can be long.
    mutable int _linesWidth = -1;
    mutable QStringList _lines;
    // The width of the widest of those lines, and the width they were cut at.
    mutable int _advance = 0;
    mutable int _advanceWidth = -1;
};

// The slot count of a lane; a tap opens the lane's slot menu.
class SlotChip : public ClickableFrame {
public:
    explicit SlotChip(const Tokens& t);
    void setLane(int lane, int slots);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tokens _t;
    int _slots = 0;
    QLabel* _label;
};

// What the rows ask of the list.
struct LaneRowActions {
    std::function<void(const QString& id, bool toggle)> select;
    std::function<void(const QString& id)> edit;
    std::function<void(const QString& id)> remove;
    std::function<void(int lane, QPoint globalPos)> slotMenu;
};

// One row of the lane list: an empty lane, a lane with one action or a lane with several.
class LaneRow : public QFrame {
public:
    LaneRow(const Tokens& t, const LaneRowActions& actions);
    void setModel(const LaneRowModel& model);
    const LaneRowModel& model() const { return _m; }

    LineClampLabel* title() const { return _title; }
    SlotChip* chip() const { return _chip; }
    QToolButton* editButton() const { return _edit; }
    QToolButton* deleteButton() const { return _delete; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Tokens _t;
    const LaneRowActions& _actions;
    LaneRowModel _m;
    bool _shown = false;
    bool _pressed = false;
    QWidget* _badge;
    LineClampLabel* _title;
    ElidedLabel* _subtitle;
    QLabel* _rightTop;
    QLabel* _rightBottom;
    SlotChip* _chip;
    QToolButton* _edit;
    QToolButton* _delete;
};

// One row per lane the diagram draws. A refresh updates the rows in place; rows are shown or
// hidden only when the number of lanes changes.
class LaneList : public QWidget {
public:
    LaneList(const Tokens& t, AppController& controller, QWidget* dialogContext);
    void refresh(const Project& project, bool barView);
    QList<LaneRow*> rows() const { return _rows; }

private:
    Tokens _t;
    LaneRowActions _actions;
    QVBoxLayout* _column;
    QList<LaneRow*> _rows;
    // Hidden rows below the shown ones; the last of them is the first below.
    QList<LaneRow*> _spareRows;
    // The document the rows show, with only the view's mode and selection: a zoom or pan step
    // leaves the rows alone without making their models again.
    std::optional<Project> _shown;
    bool _shownBar = false;
};

} // namespace kvq
