#pragma once

class QWidget;

namespace kvq {

// Draws the widget's own painting over it band by band of rows, each band on a picture of its own
// that the widget draws into as into itself: within a band no fill of the style makes as many row
// runs as Qt's raster engine hands to its thread pool (a clip would not lessen them). For a widget
// that paints every pixel opaque (a scroll bar), each pixel comes out as the widget paints it; a
// translucent one would be blended twice over. The widget keeps its input and state; a cover over
// it takes its paint events.
void coverWithBands(QWidget* widget);

} // namespace kvq
