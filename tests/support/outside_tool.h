#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>

namespace kvq::test {

// Runs an outside checker on a file named by "{}" in the arguments; its exit code, or -1 when it
// did not end normally. Skipped (0, no output) when the tool is missing.
inline int runToolOnFile(
    const QString& tool, QStringList args, const QString& file, QByteArray* output = nullptr)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return 0;
    args.replaceInStrings("{}", file);
    QProcess proc;
    proc.start(tool, args);
    proc.waitForFinished(60000);
    if (output)
        *output = proc.readAllStandardOutput();
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

// Runs an outside checker on the bytes written to a file; skipped when the tool is missing.
inline int runToolOnBytes(const QString& tool, QStringList args, const QByteArray& bytes,
    const QString& suffix, QByteArray* output = nullptr)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("doc" + suffix);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    return runToolOnFile(tool, std::move(args), file, output);
}

// The same for a text, written as UTF-8.
inline int runTool(const QString& tool, QStringList args, const QString& text, const QString& suffix,
    QByteArray* output = nullptr)
{
    return runToolOnBytes(tool, std::move(args), text.toUtf8(), suffix, output);
}

// A Python that has ezdxf, or none: the system's own first, since a Python earlier on the path
// may lack the package.
inline QString ezdxfPython()
{
    for (const QString& candidate : { QStringLiteral("/usr/bin/python3"), QStringLiteral("python3") }) {
        if (QStandardPaths::findExecutable(candidate).isEmpty() && !QFile::exists(candidate))
            continue;
        QProcess p;
        p.start(candidate, { "-c", "import ezdxf" });
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return candidate;
    }
    return {};
}

} // namespace kvq::test
