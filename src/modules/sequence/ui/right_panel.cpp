#include "modules/sequence/ui/sequence_screens.h"

namespace kvq {

QWidget* buildSequenceRightPanel(const ModuleUiContext&, bool)
{
    return nullptr;
}

} // namespace kvq
