#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq::testing {

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text equals the golden file under the test data folder (KVQ_UPDATE_GOLDEN=1 rewrites it).
inline void expectGoldenFile(const QString& text, const QString& relativePath)
{
    const QString path = QStringLiteral(KVQ_TEST_DATA_DIR "/") + relativePath;
    if (qEnvironmentVariableIsSet("KVQ_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    EXPECT_EQ(text.toUtf8(), readFile(path)) << relativePath.toStdString();
}

// Runs an outside checker on the text written to a file; skipped when the tool is missing.
inline int runTool(const QString& tool, QStringList args, const QString& text, const QString& suffix,
    QByteArray* output = nullptr)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return 0;
    QTemporaryDir dir;
    const QString file = dir.filePath("doc" + suffix);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    f.close();
    args.replaceInStrings("{}", file);
    QProcess proc;
    proc.start(tool, args);
    proc.waitForFinished(60000);
    if (output)
        *output = proc.readAllStandardOutput();
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

} // namespace kvq::testing
