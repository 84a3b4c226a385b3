/*
 * Composes the batch and shell scripts that swap the installed program for the unpacked one. Both
 * are built as a list of lines in the order they run: wait, copy, remove the old name, start,
 * delete the script.
 */
#include "update/install_script.h"

#include <QStringList>

namespace kvq {

QByteArray windowsInstallScript(const QString& newProgram)
{
    QStringList lines = {
        QStringLiteral("@echo off"),
        QStringLiteral("set \"SRC=%~1\""),
        QStringLiteral("set \"DST=%~2\""),
        QStringLiteral(":wait"),
    };
    for (const QString& name : { QStringLiteral("Tessaly.exe"), QStringLiteral("Brevanta.exe") }) {
        // find sets errorlevel 0 when the name is listed, so the loop repeats while that program
        // runs. Each program's block jumps back to the first check.
        lines << QStringLiteral("tasklist /FI \"IMAGENAME eq %1\" | find /I \"%1\" >nul").arg(name)
              << QStringLiteral("if not errorlevel 1 (")
              << QStringLiteral("  ping 127.0.0.1 -n 1 -w 600 >nul") << QStringLiteral("  goto wait")
              << QStringLiteral(")");
    }
    lines << QStringLiteral("xcopy \"%SRC%\" \"%DST%\" /e /i /y /q");
    if (newProgram == QLatin1String("Tessaly.exe")) {
        lines << QStringLiteral("if exist \"%DST%\\Brevanta.exe\" del /f /q \"%DST%\\Brevanta.exe\"")
              << QStringLiteral(
                     "if exist \"%DST%\\Brevanta.exe.manifest\" del /f /q \"%DST%\\Brevanta.exe.manifest\"");
    }
    // start takes its first quoted argument as a window title, hence the empty one before the
    // path.
    lines << QStringLiteral("start \"\" \"%DST%\\%1\"").arg(newProgram) << QStringLiteral("del \"%~f0\"");
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QByteArray shellInstallScript(const QString& newProgram)
{
    QStringList lines = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("src=\"$1\""),
        QStringLiteral("dst=\"$2\""),
        QStringLiteral("pid=\"$3\""),
        QStringLiteral("while kill -0 \"$pid\" 2>/dev/null; do sleep 0.6; done"),
        QStringLiteral("cp -R \"$src/.\" \"$dst/\" || exit 1"),
    };
    if (newProgram == QLatin1String("Tessaly"))
        lines << QStringLiteral("rm -f \"$dst/Brevanta\"");
    lines << QStringLiteral("chmod +x \"$dst/%1\"").arg(newProgram)
          << QStringLiteral("nohup \"$dst/%1\" >/dev/null 2>&1 &").arg(newProgram)
          << QStringLiteral("rm -f \"$0\"");
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace kvq
