#include "modules/sequence/ui/sequence_dialogs.h"

namespace kvq {

void showLaneSlotMenu(QWidget*, AppController&, QPoint, int) { }

} // namespace kvq
