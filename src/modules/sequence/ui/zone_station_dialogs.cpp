#include "modules/sequence/ui/sequence_dialogs.h"

namespace kvq {

void openPhaseZoneDialog(QWidget*, AppController&) { }

void openStationDialog(QWidget*, AppController&) { }

} // namespace kvq
