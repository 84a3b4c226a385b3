#pragma once

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/linkage_draft.h"
#include "theme/tokens.h"

#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <optional>

class QPainter;

namespace kvq {

// What the mechanism canvas draws over the document while the user works on it. Image exports
// and diagram blocks pass none of it.
struct LinkageOverlays {
    std::optional<QPointF> dimensionSnap {}; // world point the dimension tools would take
    std::optional<LinkageDraft> draft {};
    std::optional<QPointF> hoverWorld {}; // pointer, for the rubber band of a pending bar
    std::optional<QRectF> marquee {}; // world rectangle of a marquee selection
    std::optional<QString> pendingBarStart {}; // first end picked for a new bar
    bool preview = false; // read-only: no background, selection or pending marks

    bool operator==(const LinkageOverlays&) const = default;
};

// Draws one mechanism document with its own view (zoom and pan) on the canvas, in the diagram's
// mechanism blocks and in the image exports. Builds everything it draws anew on every paint.
class LinkagePainter {
public:
    LinkagePainter(LinkageDocPtr doc, LinkIdSet selected, Tokens tokens, LinkageOverlays overlays = {});

    // The whole picture into (0, 0)-(size); nothing is clipped here.
    void paint(QPainter& painter, QSizeF size) const;
    // The two parts of the picture, drawn one after the other: the background (canvas fill,
    // grid, origin cross and marquee, none in preview form) and the document's content with
    // the overlays.
    void paintBackground(QPainter& painter, QSizeF size) const;
    // `needed`: the device pixels that must come out right, the others may take anything drawn
    // near them; none: those within the painter's clip.
    void paintContent(QPainter& painter, std::optional<QRegion> needed = std::nullopt) const;
    // The document's content fitted into the rectangle in preview form, clipped to it; nothing
    // for a rectangle 2 or less wide or high.
    void paintIntoRect(QPainter& painter, const QRectF& rect) const;
    // Whether a canvas holding `old` must repaint for this painter.
    bool shouldRepaint(const LinkagePainter& old) const;

    const LinkageDocPtr& doc() const { return _doc; }

private:
    LinkageDocPtr _doc;
    LinkIdSet _selected;
    Tokens _tokens;
    LinkageOverlays _overlays;
};

} // namespace kvq
