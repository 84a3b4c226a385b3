#include "main/app_entry.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>

#include <cstring>

namespace {

int answer(void* context, const char* method, const char* utf8Argument)
{
    auto* window = static_cast<QMainWindow*>(context);
    if (std::strcmp(method, "setTitle") != 0)
        return 1;
    if (window && utf8Argument)
        window->setWindowTitle(QString::fromUtf8(utf8Argument));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    QLibrary library(QDir(dataDir).filePath(QStringLiteral("kvqapp")));
    const auto start = reinterpret_cast<KvqStartFunction>(library.resolve("kvqStart"));
    if (!start) {
        QMessageBox::critical(nullptr, QStringLiteral("KVQTessaly"),
                              QStringLiteral("无法加载应用程序：%1").arg(library.errorString()));
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("KVQTessaly"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(10, 10, qRound(screen.width() * 0.94), qRound(screen.height() * 0.94));
    if (start(&window, KvqWindowChannel { &window, &answer }) != 0)
        return 1;
    window.show();
    return app.exec();
}
