#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(KVQ_TEST_WIDGETS_APP)
#include <QApplication>
using TestApp = QApplication;
#elif defined(KVQ_TEST_GUI_APP)
#include <QGuiApplication>
using TestApp = QGuiApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    // Every test run keeps its per-user files in a folder of its own.
    QTemporaryDir dataHome;
    qputenv("APPDATA", QDir::toNativeSeparators(dataHome.path()).toUtf8());
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    // The temporary folder too, so that nothing a real run left there is taken or moved.
    QDir(dataHome.path()).mkpath(QStringLiteral("tmp"));
    qputenv("TMPDIR", dataHome.filePath(QStringLiteral("tmp")).toUtf8());
    qputenv("KVQ_TEST_MODE", "true");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
