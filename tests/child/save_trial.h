#pragma once

#include "bench_projects.h"
#include "model/project_json.h"
#include "platform/user_folders.h"

#include <QByteArray>
#include <QString>

namespace kvq::test {

// One of the two versions a killed-save trial alternates between: a sequence project of 3,000
// actions and a mechanism of about 3,000 elements, told apart in many places.
struct SaveTrialVersion {
    Project project;
    QByteArray mechanism;
};

inline SaveTrialVersion saveTrialVersion(int version)
{
    SaveTrialVersion v;
    v.project = bench::largeSequenceProject(3000, 12, 1500);
    v.project.name = QStringLiteral("版本 %1").arg(version);
    for (Action& a : v.project.actions)
        a.durationAngle += version;
    v.mechanism = bench::fourBarChain(428 + version).doc->encode();
    return v;
}

inline QString trialSequenceFile(const QString& root)
{
    return joinPath(root, QStringLiteral("line.seq.json"));
}
inline QString trialMechanismFile(const QString& root)
{
    return joinPath(root, QStringLiteral("press.linkage.json"));
}

} // namespace kvq::test
