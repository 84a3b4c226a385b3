#pragma once

#include "modules/architecture/library/symbol_library.h"

#include <QList>
#include <QPointF>
#include <optional>

namespace kvq {

struct ArchSymbolMatch {
    LibSymbol symbol;
    double score = 0; // chamfer distance of the normalised point sets; smaller is better
};

// The library symbol that one or more strokes depict: the candidate whose drawn outline lies
// nearest the ink after both are centred and scaled to unit size, when it is near enough and
// clearly nearer than the runner-up. Nothing otherwise. Pure; nothing is cached.
std::optional<ArchSymbolMatch> recognizeArchSymbol(
    const QList<QList<QPointF>>& strokes, const QList<LibSymbol>& candidates);

} // namespace kvq
