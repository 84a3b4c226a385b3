#include "child/save_trial.h"
#include "persistence/file_io.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace kvq {
namespace {

// Saves killed at random moments: the document and its ".bak" are each one complete version,
// never missing, cut short or mixed, for the sequence project and the mechanism alike. Children
// run a few at a time, each on a folder of its own.
TEST(SaveUnderKill, DocumentsAndBackupsAreAlwaysOneWholeVersion)
{
    const test::SaveTrialVersion versions[] = { test::saveTrialVersion(0), test::saveTrialVersion(1) };
    const QList<QByteArray> sequences
        = { encodeProject(versions[0].project, false), encodeProject(versions[1].project, false) };
    const QList<QByteArray> mechanisms = { versions[0].mechanism, versions[1].mechanism };

    struct Lane {
        QTemporaryDir root;
        QString sequence = test::trialSequenceFile(root.path());
        QString mechanism = test::trialMechanismFile(root.path());
        QProcess child;
        int killAtMs = 0;
    };
    std::array<Lane, 4> lanes;
    for (Lane& lane : lanes) {
        for (const QString& file : QStringList { lane.sequence, lane.sequence + ".bak" })
            writeFileAtomically(file, sequences[0]);
        for (const QString& file : QStringList { lane.mechanism, lane.mechanism + ".bak" })
            writeFileAtomically(file, mechanisms[0]);
    }

    // A save of both documents takes some tens of milliseconds: the kills fall anywhere in the
    // first few saves of each child.
    QRandomGenerator random(20261214);
    for (int trial = 0; trial < 200; trial += int(lanes.size())) {
        for (Lane& lane : lanes) {
            lane.child.start(KVQ_SAVE_CHILD, { lane.root.path() });
            lane.killAtMs = int(random.bounded(100));
        }
        for (Lane& lane : lanes)
            ASSERT_TRUE(lane.child.waitForReadyRead(20000)) << "trial " << trial;
        std::array<Lane*, lanes.size()> byTime;
        std::transform(lanes.begin(), lanes.end(), byTime.begin(), [](Lane& l) { return &l; });
        std::sort(byTime.begin(), byTime.end(), [](Lane* a, Lane* b) { return a->killAtMs < b->killAtMs; });
        QElapsedTimer clock;
        clock.start();
        for (Lane* lane : byTime) {
            QThread::msleep(std::max<qint64>(0, lane->killAtMs - clock.elapsed()));
            lane->child.kill();
        }
        for (Lane& lane : lanes) {
            ASSERT_TRUE(lane.child.waitForFinished(20000));
            for (const auto& [file, allowed] :
                { std::pair { lane.sequence, sequences }, std::pair { lane.mechanism, mechanisms } }) {
                for (const QString& path : QStringList { file, file + ".bak" }) {
                    ASSERT_TRUE(QFile::exists(path)) << "trial " << trial << ": " << path.toStdString();
                    const QByteArray bytes = readFileBytes(path);
                    EXPECT_TRUE(bytes == allowed[0] || bytes == allowed[1])
                        << "trial " << trial << ": " << path.toStdString() << " holds " << bytes.size()
                        << " bytes";
                }
            }
        }
    }

    // The next save removes what the killed ones left: the lane holds the two documents, their
    // ".bak" copies and the data folder's own files, no temporary and no lock file.
    for (Lane& lane : lanes) {
        lane.child.start(KVQ_SAVE_CHILD, { lane.root.path(), "once" });
        ASSERT_TRUE(lane.child.waitForFinished(20000));
        ASSERT_EQ(lane.child.exitCode(), 0);
        const QString dataFolder = QDir(lane.root.path()).filePath("ZVK");
        const QStringList documents
            = { lane.sequence, lane.sequence + ".bak", lane.mechanism, lane.mechanism + ".bak" };
        QDirIterator it(
            lane.root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir::toNativeSeparators(it.next());
            if (documents.contains(file))
                continue;
            EXPECT_TRUE(file.startsWith(QDir::toNativeSeparators(dataFolder) + QDir::separator())
                && !file.contains(".kvq-save-") && !file.endsWith(".lock"))
                << file.toStdString();
        }
    }
}

} // namespace
} // namespace kvq
