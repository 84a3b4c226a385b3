#pragma once

#include "modules/linkage/domain/linkage_doc.h"

namespace kvq {

// How far a document is from its rules: the largest angle error (radians) over the enabled
// effective constraints and the largest length error (document units) over the bars with a set
// length and the enabled length dimensions. A term that is not a number makes its field so.
struct LinkageViolation {
    double angleError = 0;
    double lengthError = 0;
};

LinkageViolation linkageConstraintViolation(const LinkageDoc& doc);

} // namespace kvq
