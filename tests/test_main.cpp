#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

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
    qputenv("KVQ_TEST_MODE", "true");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
