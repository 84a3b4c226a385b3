#include "modules/sequence/ui/canvas_view.h"

namespace kvq {

CanvasView::CanvasView(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
{
}

} // namespace kvq
