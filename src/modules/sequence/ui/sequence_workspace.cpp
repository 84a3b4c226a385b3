#include "modules/sequence/ui/sequence_screens.h"

namespace kvq {

QWidget* buildSequenceWorkspace(const ModuleUiContext&)
{
    return nullptr;
}

} // namespace kvq
