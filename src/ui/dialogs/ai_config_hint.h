#pragma once

class QWidget;

namespace kvq {

// The floating notice that no AI key is set, at the bottom of the context's window; it replaces
// a notice that is showing and goes after a few seconds.
void showAiConfigHint(QWidget* context);

} // namespace kvq
