#include "modules/elec/render/elec_painter.h"

#include <QPainter>

namespace kvq {

ElecPainter::ElecPainter(ElecDocPtr doc, Tokens tokens, ElecOutputView view)
    : _doc(std::move(doc))
    , _tokens(tokens)
    , _view(view)
{
}

void ElecPainter::paint(QPainter& painter, QSizeF size) const
{
    painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(_tokens.canvasBg));
}

bool ElecPainter::shouldRepaint(const ElecPainter& old) const
{
    return old._doc != _doc || !(old._tokens == _tokens) || old._view != _view;
}

} // namespace kvq
