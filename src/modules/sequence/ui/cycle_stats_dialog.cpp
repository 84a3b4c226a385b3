#include "modules/sequence/ui/sequence_dialogs.h"

namespace kvq {

void openCycleStatsDialog(QWidget*, AppController&) { }

} // namespace kvq
