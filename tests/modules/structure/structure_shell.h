#pragma once

// The application's shell over the registered structure module, for tests that drive it as a user.

#include "modules/sequence/sequence_shell.h"
#include "modules/structure/structure_commands.h"

namespace kvq::test {

struct StructureShell : SequenceShell {
    StructureShell()
        : SequenceShell(
            { QStringLiteral("sequence"), QStringLiteral("structure"), QStringLiteral("linkage") })
    {
    }
    const StructureDoc& doc() const { return *controller->project().structure; }
};

} // namespace kvq::test
