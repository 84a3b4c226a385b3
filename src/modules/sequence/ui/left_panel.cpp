#include "modules/sequence/ui/sequence_screens.h"

namespace kvq {

QWidget* buildSequenceLeftPanel(const ModuleUiContext&, bool)
{
    return nullptr;
}

QWidget* buildViewModeSwitch(const ModuleUiContext&, bool)
{
    return nullptr;
}

} // namespace kvq
