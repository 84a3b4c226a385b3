#pragma once

#include "theme/tokens.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace kvq {

struct LinkageDoc;

// The small glyph of the world axes in the canvas's bottom-left corner.
class WorldAxesOverlay : public QWidget {
public:
    static constexpr QSize boxSize { 62, 56 };
    explicit WorldAxesOverlay(QWidget* parent = nullptr);
    void setTokens(const Tokens& tokens);
    static void paintAxes(QPainter& painter, QSizeF size, const Tokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tokens _tokens = Tokens::light;
};

// The chip that states the gravity setting; no size while gravity is off.
class GravityIndicator : public QWidget {
public:
    explicit GravityIndicator(QWidget* parent = nullptr);
    void setDoc(const LinkageDoc& doc, const Tokens& tokens);
    const QString& text() const { return _text; }
    // "向下", "向上", "向左", "向右" near an axis (within 1 degree), else the angle and "°".
    static QString directionLabel(double angle);
    // "g 9.81 m/s² · 向下 90°".
    static QString chipText(double gravity, double angle);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text; // empty while gravity is off
    double _angle = 90;
    Tokens _tokens = Tokens::light;
};

// The export region over the canvas: the frame being dragged, else the stored region.
struct LinkageExportFrameView {
    double panX = 0;
    double panY = 0;
    double zoom = 1;
    std::optional<QRectF> rect; // world
    bool dragging = false;

    bool operator==(const LinkageExportFrameView&) const = default;
    // The frame on the screen; none when there is no frame or it is empty.
    std::optional<QRectF> screenRect() const;
};

class LinkageExportFrame : public QWidget {
public:
    static constexpr Argb frameColor = 0xFFFF4D4F;
    explicit LinkageExportFrame(QWidget* parent = nullptr);
    // stored: the controller's export region; drawn: the frame being dragged.
    void setFrame(const LinkageDoc& doc, std::optional<QRectF> stored, std::optional<QRectF> drawn,
        const Tokens& tokens);
    static void paintFrame(QPainter& painter, const LinkageExportFrameView& view, const Tokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LinkageExportFrameView _view;
    Tokens _tokens = Tokens::light;
};

} // namespace kvq
