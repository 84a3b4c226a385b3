#include "modules/sequence/ui/sequence_screens.h"

namespace kvq {

QList<QWidget*> buildSequenceToolbarCenter(const ModuleUiContext&, bool)
{
    return {};
}

QList<QWidget*> buildSequenceToolbarRight(const ModuleUiContext&)
{
    return {};
}

QWidget* buildSequenceStatusBar(const ModuleUiContext&)
{
    return nullptr;
}

} // namespace kvq
