#pragma once

class QWidget;

namespace kvq {

// Draws the widget's own painting over it band by band of at most `rows` device rows, each band on
// a picture of its own that the widget draws into as into itself: within a band no fill of the
// style makes as many row runs as Qt's raster engine hands to its thread pool (a clip would not
// lessen them). Each picture starts from the pixels already drawn beneath the widget, so a
// translucent widget blends onto the same pixels as it would on the window and every pixel comes
// out as the widget paints it; where those pixels cannot be read (a grab into a pixmap) the widget
// is drawn straight onto the window. The widget keeps its input and state; a cover over it takes
// its paint events and draws its background (a style sheet's) with the rest. Children made after
// the cover lie above it.
void coverWithBands(QWidget* widget, int rows = 64);

} // namespace kvq
