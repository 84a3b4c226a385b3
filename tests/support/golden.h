#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

} // namespace kvq::testing
