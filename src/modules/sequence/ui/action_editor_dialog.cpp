#include "model/project.h"
#include "modules/sequence/ui/sequence_dialogs.h"

namespace kvq {

void openActionEditor(QWidget*, AppController&, const Action&) { }

void openDependencyEditor(QWidget*, AppController&, const Action&, const std::optional<Dependency>&) { }

} // namespace kvq
