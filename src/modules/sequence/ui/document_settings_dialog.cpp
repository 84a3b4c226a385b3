#include "modules/sequence/ui/sequence_dialogs.h"

namespace kvq {

void openDocumentSettings(QWidget*, AppController&) { }

} // namespace kvq
