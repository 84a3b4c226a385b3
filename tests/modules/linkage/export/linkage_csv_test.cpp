/*
 * Checks the CSV table of a linkage's motion, first as text and then through an independent
 * reader. The document comes from a template, buildLinkageCsv samples its motion into one row per
 * frame, and the tests count the rows and fields and look at the first and last times.
 */
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/linkage/export/linkage_csv.h"
#include "text/number_format.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kvq {
namespace {

TEST(LinkageCsv, SixSecondsAtThirtyFramesOfEveryPointAndBar)
{
    const LinkageDocPtr doc = buildLinkageTemplate(LinkageTemplate::fourBar, { 100, 50 });
    const QString csv = buildLinkageCsv(doc);
    const QStringList lines = csv.split(QLatin1Char('\n'));
    // Six seconds at 30 frames are 180 intervals and so 181 rows, the one at 0 included. The
    // header and the empty piece after the last line feed make up the rest.
    ASSERT_EQ(lines.size(), 1 + 181 + 1); // the last line feed ends an empty remainder
    EXPECT_EQ(lines.first(),
        QStringLiteral("t(s),P1 X(mm),P1 Y(mm),P2 X(mm),P2 Y(mm),P3 X(mm),P3 Y(mm),P4 X(mm),P4 Y(mm),"
                       "B1 角度(°),B2 角度(°),B3 角度(°)"));
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0.0000,")));
    EXPECT_TRUE(lines[181].startsWith(QStringLiteral("6.0000,")));
    EXPECT_FALSE(csv.contains(QLatin1Char('\r')));
    // The frame point P1 stays at its place, in millimetres.
    EXPECT_EQ(lines[181].section(QLatin1Char(','), 1, 2),
        formatFixed(doc->points[0].x, 6) + QLatin1Char(',') + formatFixed(doc->points[0].y, 6));

    // Without objects the table is a bare header, without the unit and without any time rows.
    EXPECT_EQ(buildLinkageCsv(LinkageDoc::empty()), QStringLiteral("t\n"));
}

TEST(LinkageCsv, PythonsCsvModuleReadsEveryRowWithAllFields)
{
    // A machine without python3 skips the test instead of failing it.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const LinkageDocPtr doc = buildLinkageTemplate(LinkageTemplate::sliderCrank, {});
    const QByteArray bytes = buildLinkageCsv(doc).toUtf8();
    // A byte order mark would become part of the first header field for a reader that opens the
    // file as plain utf-8, as the script below does.
    ASSERT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("table.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes; the other process could otherwise read a short file.
    file.close();
    QProcess proc;
    proc.start(python,
        { QStringLiteral("-c"),
            QStringLiteral("import csv,sys\n"
                           "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
                           "print(len(rows), sorted(set(len(r) for r in rows)))"),
            file.fileName() });
    ASSERT_TRUE(proc.waitForFinished(60000));
    // The script prints the row count and the set of distinct row lengths, so a single number in
    // the brackets means that no row is short or long. 182 is the header plus 181 samples.
    const int fields = 1 + 2 * int(doc->points.size()) + int(doc->bars.size());
    EXPECT_EQ(
        QString::fromUtf8(proc.readAllStandardOutput()).trimmed(), QStringLiteral("182 [%1]").arg(fields));
}

} // namespace
} // namespace kvq
