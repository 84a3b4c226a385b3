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

// Whether the strokes are close enough to be parts of one drawing: each lies no farther from the
// box of all the others than the longer side of the two boxes.
bool archStrokesTogether(const QList<QList<QPointF>>& strokes);

// The library symbol that one or more strokes depict: the candidate whose drawn outline lies
// nearest the ink after both are centred and scaled to unit size, when it is near enough and
// clearly nearer than the runner-up. Nothing otherwise, and nothing for strokes that are not
// together. Pure; nothing is cached.
std::optional<ArchSymbolMatch> recognizeArchSymbol(
    const QList<QList<QPointF>>& strokes, const QList<LibSymbol>& candidates);

} // namespace kvq
