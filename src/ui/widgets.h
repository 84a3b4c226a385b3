#pragma once

// Small widgets the shell's pages share.

#include "model/project.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <functional>

namespace kvq {

// A framed box that runs an action when clicked (pressed and released inside it).
class ClickableFrame : public QFrame {
public:
    explicit ClickableFrame(QWidget* parent = nullptr);
    void setOnClick(std::function<void()> onClick);
    bool clickable() const { return static_cast<bool>(_onClick); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _onClick;
    bool _pressed = false;
};

// A rounded square tinted with a colour at an opacity, holding a Material icon in that colour.
class IconTile : public QWidget {
public:
    IconTile(const QString& icon, Argb color, int size, int iconSize, double tint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _icon;
    Argb _color;
    int _iconSize;
    double _tint;
};

// A vertical scroll bar as tall as a panel, painted again with whatever it lies over (the canvas
// beneath an overlay, a panel laid out anew or resized): on the GUI thread Qt's raster engine
// hands each tall fill of the style to its thread pool in parts and waits for them. It is painted
// on a thread of the pool, where the engine fills them at once.
class TallScrollBar : public QScrollBar {
public:
    TallScrollBar();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A one-line label that cuts its text with an ellipsis to the width it gets.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return _text; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString _text;
};

// A label with a font size, weight and text role of the theme ("", "sub", "dim", "muted").
QLabel* makeLabel(const QString& text, double pixelSize, int weight = 400, const char* role = "",
    QWidget* parent = nullptr);
ElidedLabel* makeElidedLabel(const QString& text, double pixelSize, int weight = 400, const char* role = "",
    QWidget* parent = nullptr);

// The hint an empty canvas shows over its middle: an icon and two lines, letting the pointer
// through; `iconGap` is the room between the icon and the first line.
QWidget* canvasEmptyHint(QWidget* parent, const QString& objectName, const QPixmap& icon, int iconGap,
    const QString& first, const QString& second);

// Draws the widget at an opacity (unavailable modules).
void setOpacity(QWidget* widget, double opacity);

} // namespace kvq
