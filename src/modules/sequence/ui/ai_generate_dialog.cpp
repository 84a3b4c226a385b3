#include "modules/sequence/ui/sequence_dialogs.h"

namespace kvq {

void openAiGenerateDialog(QWidget*, AppController&) { }

} // namespace kvq
