#pragma once

#include "model/project.h"
#include "render/paint_kit.h"
#include "theme/tokens.h"

#include <QSet>
#include <QString>

namespace kvq {

// What every sequence painter draws from.
struct SequencePaintInput {
    Project project;
    Tokens tokens;
    QSet<QString> criticalIds; // actions on the critical path
    QSet<QString> criticalEdges; // keys fromId "->" toId of the critical dependencies
    QSet<QString> selectedIds;
};

} // namespace kvq
