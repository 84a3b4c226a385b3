#pragma once

#include "persistence/storage.h"
#include "platform/user_folders.h"

#include <QTemporaryDir>

namespace kvq::test {

// A Storage on a fresh temporary data root, initialised.
struct TempStorage {
    QTemporaryDir root;
    FixedUserFolders folders { root.path() };
    Storage storage { folders };

    TempStorage() { storage.init(); }
    QString path(const QString& name) const { return joinPath(root.path(), name); }
};

} // namespace kvq::test
