#pragma once

// The small pieces of the sequence left panel and the view switch. Each keeps what it shows and
// changes its look only when a setter gets something new.

#include "theme/tokens.h"
#include "ui/widgets.h"

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QPainter;

namespace kvq {

struct DisplayOption;
struct StationLoad;

// A rounded box inside rect: fill and a border of the given width.
void paintBox(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border,
    double borderWidth, double radius);
// Sets a label's text colour (the theme's style sheet would override a palette colour).
void setTextColor(QLabel* label, const QColor& color);

// A one-line semibold section title, slightly letter-spaced.
ElidedLabel* sectionLabel(const QString& text, const Tokens& t);

// An entry to a dialog: icon, label, an optional count badge and a chevron. A disabled entry is
// muted, ignores taps and tells why.
class EntryRow : public ClickableFrame {
public:
    EntryRow(const Tokens& t, const QString& icon, const QString& label, std::function<void()> action);
    void setState(bool enabled, std::optional<int> badge = std::nullopt);
    bool isActive() const { return _enabled; }
    QString badgeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    Tokens _t;
    QString _iconName;
    std::function<void()> _action;
    bool _enabled = true;
    std::optional<int> _badge;
    QLabel* _icon;
    ElidedLabel* _label;
    QLabel* _badgeLabel;
};

// A small coloured button; without an action it is drawn faded and ignores taps.
class HeaderButton : public ClickableFrame {
public:
    HeaderButton(const QString& icon, const QString& label, Argb background, Argb foreground);
    void setAction(std::function<void()> action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Argb _background;
    QGraphicsOpacityEffect* _fade;
};

// One choice of a view-mode control. The chosen one is tinted with the accent colour.
class ChoiceButton : public ClickableFrame {
public:
    // A segment of the toolbar switch is transparent when not chosen and semibold when chosen; a
    // panel button keeps the container fill and its weight.
    enum class Kind { panel, segment };

    ChoiceButton(
        const Tokens& t, const QString& label, Kind kind, double fontSize, std::function<void()> action);
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    Tokens _t;
    Kind _kind;
    double _fontSize;
    bool _selected = false;
    ElidedLabel* _label;
};

// A check box and a label; a tap anywhere on the row switches the option.
class OptionRow : public ClickableFrame {
public:
    OptionRow(const Tokens& t, std::function<void()> action);
    void setOption(const DisplayOption& option);
    QString label() const;
    bool isOn() const { return _on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tokens _t;
    bool _on = false;
    ElidedLabel* _label;
};

// A station's name, its load as text and a thin bar filled by its share of the cycle.
class LoadRow : public QWidget {
public:
    explicit LoadRow(const Tokens& t);
    void setLoad(const StationLoad& load);
    QString label() const;
    QString value() const;
    double fill() const { return _fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tokens _t;
    double _fill = 0;
    ElidedLabel* _label;
    QLabel* _value;
};

} // namespace kvq
