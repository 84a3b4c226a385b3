#pragma once

// The small controls of the architecture panels. Each keeps what it shows and repaints only when
// a setter gets something new, so the panels refresh in place on every notification.

#include "theme/tokens.h"
#include "ui/widgets.h"

#include <QString>
#include <functional>

class QVBoxLayout;

namespace kvq {

// Runs fn once the current event is over, unless guard is gone by then: a tap that opens a modal
// dialog leaves its own event first.
void archLater(QObject* guard, std::function<void()> fn);

// The panels' section title: 12 px, semibold, letter spacing 1.2, one line cut with an ellipsis.
ElidedLabel* archSectionTitle(const Tokens& t, const QString& text);
// The items left to right, wrapping into rows.
QWidget* archFlow(const QList<QWidget*>& items, int spacing);
// A text in a colour; `wrap` lets it take several lines.
QLabel* archText(const QString& text, double size, Argb color, int weight = 400, bool wrap = true);
// Sets a label's colour through its style sheet (the theme's sheet would win over a palette).
void setArchTextColor(QLabel* label, Argb color);

// A tappable control drawn by kind:
// - chip: a small rounded choice; the active one in the accent colour and semibold;
// - mini: a small text button, in the danger colour when marked so;
// - tile: a library tile, icon over label, 82 x 56;
// - swatch: a colour circle of `size`; the active one with a 2.5 wide accent ring;
// - icon: a glyph of `size` with room around it and a tooltip (alignment and layer buttons);
// - wide: a full-width text button with an icon.
class ArchTap : public ClickableFrame {
public:
    enum class Kind { chip, mini, tile, swatch, icon, wide };

    ArchTap(
        const Tokens& t, Kind kind, const QString& label, const QString& icon, std::function<void()> action);

    void setActive(bool active);
    bool isActive() const { return _active; }
    // The swatch's colour, or the colour of a mini button's, icon's or wide button's text.
    void setColor(Argb color);
    Argb color() const { return _color; }
    void setIcon(const QString& icon);
    QString icon() const { return _icon; }
    void setSize(int size);
    QString label() const { return _label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont _font() const;

    Tokens _t;
    Kind _kind;
    QString _label;
    QString _icon;
    Argb _color;
    int _size;
    bool _active = false;
};

// A row with an optional icon, a label and a switch at its right end; a tap anywhere switches.
class ArchSwitchRow : public ClickableFrame {
public:
    ArchSwitchRow(
        const Tokens& t, const QString& icon, const QString& label, std::function<void(bool)> onChange);
    void setOn(bool on);
    bool isOn() const { return _on; }
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tokens _t;
    QString _icon;
    QString _label;
    bool _on = false;
};

// A full-width framed card around a column.
class ArchCard : public QFrame {
public:
    explicit ArchCard(const Tokens& t, int spacing = 6);
    QVBoxLayout* column() const { return _column; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tokens _t;
    QVBoxLayout* _column;
};

// A place whose content is built anew only when its key changes. The replaced content is deleted
// once the current event is over, so a tap may replace the control it came from.
class ArchSlot : public QWidget {
public:
    ArchSlot();
    void setContent(const QString& key, const std::function<QWidget*()>& build);
    QWidget* content() const { return _content; }

private:
    QString _key;
    bool _built = false;
    QWidget* _content = nullptr;
};

} // namespace kvq
