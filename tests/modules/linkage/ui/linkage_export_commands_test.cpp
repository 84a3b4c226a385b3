/*
 * Tests the export of a mechanism to GIF, PNG and CSV, from the texts typed in the GIF options
 * dialog to the bytes on disk. The first two tests call plain helper functions; the rest drive the
 * export commands through the fixture's controller, view and recording file chooser. There,
 * nextPick and the answer to a dialog are set up before the export is called, because the outcome
 * is checked as soon as that call returns. An outcome is read from the status text, the recorded
 * picks and the files: a finished export names its path in the status, while a cancelled, refused
 * or failed one leaves the status alone.
 */
#include "modules/linkage/export/linkage_gif.h"
#include "modules/linkage/ui/linkage_export_commands.h"
#include "modules/linkage/ui/linkage_export_fixture.h"
#include "persistence/file_io.h"
#include "support/outside_tool.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

namespace kvq::testing {
namespace {

// A text that is not a finite number falls back to 0, 6 or 12 for start, end and rate, and the
// checks run on the values after that. So "7" with "x" becomes 7 to 6 and is refused, while "3"
// with "x" becomes 3 to 6 and is accepted.
TEST(LinkageGifOptionsDialog, TypedTextsGiveTheAnswerOrKeepTheDialogOpen)
{
    struct Row {
        const char* start;
        const char* end;
        const char* fps;
        // Index in the list of picture sizes: 0 is 480 x 320, 1 is 640 x 420 and 2 is 800 x 520.
        int size;
        // Empty when the texts are refused, which keeps the dialog open.
        std::optional<LinkageGifOptions> answer;
    };
    // Positive frame rates are clamped to 2 to 30, so 60 gives 30 and 1 gives 2, but 0 and -5 are
    // refused instead of being raised to 2.
    const Row rows[] = {
        { "0", "6", "12", 1, LinkageGifOptions { 0, 6, 12, 640, 420 } },
        { " -2 ", "3", "12", 0, LinkageGifOptions { 0, 3, 12, 480, 320 } }, // start raised to 0
        { "0", "6", "60", 2, LinkageGifOptions { 0, 6, 30, 800, 520 } },
        { "0", "6", "1", 1, LinkageGifOptions { 0, 6, 2, 640, 420 } },
        { "abc", "x", "fast", 1, LinkageGifOptions { 0, 6, 12, 640, 420 } }, // the fallbacks
        { "nan", "1e999", "inf", 1, LinkageGifOptions { 0, 6, 12, 640, 420 } },
        { "1.5", "2.5", "10", 7, LinkageGifOptions { 1.5, 2.5, 10, 640, 420 } }, // unknown size: default
        { "2", "2", "12", 1, std::nullopt }, // the end must come after the start
        { "3", "x", "12", 1, LinkageGifOptions { 3, 6, 12, 640, 420 } },
        { "7", "x", "12", 1, std::nullopt },
        { "0", "6", "0", 1, std::nullopt }, // a frame rate of 0 or less
        { "0", "6", "-5", 1, std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.start) + " / " + row.end + " / " + row.fps);
        const auto got = linkageGifOptionsFromTexts(QString::fromLatin1(row.start),
            QString::fromLatin1(row.end), QString::fromLatin1(row.fps), row.size);
        // Has to stop the test on a mismatch, since the checks below dereference both optionals.
        ASSERT_EQ(got.has_value(), row.answer.has_value());
        if (!got)
            continue;
        EXPECT_DOUBLE_EQ(got->start, row.answer->start);
        EXPECT_DOUBLE_EQ(got->end, row.answer->end);
        EXPECT_DOUBLE_EQ(got->fps, row.answer->fps);
        EXPECT_EQ(got->width, row.answer->width);
        EXPECT_EQ(got->height, row.answer->height);
    }
}

// The count is the steps plus the opening frame: 6 s at 12 per second is 72 steps and 73 frames.
// The 0.01 s span at 2 per second is only 0.02 of a step, yet still gives a first and a last
// frame.
TEST(LinkageGifOptionsDialog, FrameCountAndTheLimit)
{
    EXPECT_EQ(linkageGifFrameCount({ 0, 6, 12, 640, 420 }), 73);
    EXPECT_EQ(linkageGifFrameCount({ 2, 2.01, 2, 640, 420 }), 2); // at least one step
    EXPECT_EQ(linkageGifFrameCount({ 0, 3600, 30, 640, 420 }), 108001);
    // The limit itself is still allowed; an empty result means no error.
    EXPECT_FALSE(linkageGifFrameLimitError(maxLinkageGifFrames));
    const std::optional<QString> refusal = linkageGifFrameLimitError(108001);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->contains(QString::number(maxLinkageGifFrames))) << refusal->toStdString();
    EXPECT_TRUE(refusal->contains(QStringLiteral("108001"))) << refusal->toStdString();
}

// Fills the next GIF options dialog and presses the button.
void answerGifOptions(const QString& start, const QString& end, const QString& fps, int size,
    const QString& button = QStringLiteral("导出"))
{
    // The arguments are captured by value because the lambda runs when the dialog opens, after
    // this function has returned.
    onNextDialog([=](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("gifStart"))->setText(start);
        dialog->findChild<QLineEdit*>(QStringLiteral("gifEnd"))->setText(end);
        dialog->findChild<QLineEdit*>(QStringLiteral("gifFps"))->setText(fps);
        dialog->findChild<QComboBox*>(QStringLiteral("gifSize"))->setCurrentIndex(size);
        buttonNamed(dialog, button)->click();
    });
}

using LinkageExports = LinkageExportTest;

TEST_F(LinkageExports, GifPngAndCsvReachTheirFilesUnderTheProjectName)
{
    // Kept to compare pointers later: even an equal copy of the document would count as a change.
    const LinkageDocPtr before = c->project().linkage;
    const QString gif = ts.path(QStringLiteral("out.gif"));
    const QString png = ts.path(QStringLiteral("out.png"));
    const QString csv = ts.path(QStringLiteral("out.csv"));

    // The options dialog comes before the file chooser, so both answers must be ready before the
    // call.
    nextPick = gif;
    answerGifOptions(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("10"), 0);
    exportLinkageGif(view.get(), *c, pickFile);
    EXPECT_EQ(c->status(), QStringLiteral("已导出 ") + gif);
    // PNG and CSV go straight to the file chooser, with no options to answer.
    nextPick = png;
    exportLinkagePng(view.get(), *c, pickFile);
    EXPECT_EQ(c->status(), QStringLiteral("已导出 ") + png);
    nextPick = csv;
    exportLinkageCsv(view.get(), *c, pickFile);
    EXPECT_EQ(c->status(), QStringLiteral("已导出 ") + csv);

    ASSERT_EQ(picks.size(), 3);
    EXPECT_EQ(picks[0].defaultName, QStringLiteral("泵站-机构.gif"));
    EXPECT_EQ(picks[0].suffix, QStringLiteral(".gif"));
    EXPECT_EQ(picks[1].defaultName, QStringLiteral("泵站-机构.png"));
    EXPECT_EQ(picks[2].defaultName, QStringLiteral("泵站-机构测量.csv"));
    EXPECT_EQ(c->project().linkage, before); // nothing changes the document
    EXPECT_FALSE(c->canUndo());

    // 0 to 1 s at 10 frames per second: 11 frames of 480 x 320, each shown for 10 hundredths,
    // looping for ever.
    QByteArray out;
    // The contents are checked only if the tool ran with exit code 0 and printed something, so the
    // test does not depend on it.
    if (runToolOnFile(QStringLiteral("giftext"), { QStringLiteral("{}") }, gif, &out) == 0
        && !out.isEmpty()) {
        const QString text = QString::fromUtf8(out);
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Image #\\d+"))), 11) << out.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("DelayTime: 10\n")), 11) << out.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Width = 480, Height = 320"))) << out.toStdString();
        // The application block carries the looping and belongs to the whole file, so it appears
        // once and not once per frame.
        EXPECT_EQ(text.count(QStringLiteral("application block")), 1);
    }
    // Emptied so that the text of the previous tool cannot pass for the output of this one.
    out.clear();
    if (runToolOnFile(QStringLiteral("pngcheck"), { QStringLiteral("{}") }, png, &out) == 0
        && !out.isEmpty()) {
        // The picture size does not follow the view, which the fixture makes 1200 x 860.
        EXPECT_TRUE(out.contains("1920x1080") && out.contains("OK")) << out.toStdString();
    }

    // Python's csv reader: a header of time, the five points as X and Y and the three bars; 181
    // rows after it.
    const char* script = "import csv,sys\n"
                         "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8',newline='')))\n"
                         "print(len(rows)-1, len(rows[0]), rows[0][0], rows[0][1], rows[-1][0])\n";
    out.clear();
    if (runToolOnFile(QStringLiteral("python3"),
            { QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("{}") }, csv, &out)
        == 0) {
        // The 14 columns are 1 for time, 5 x 2 for the points and 3 for the bars. "P1 X(mm)" is a
        // single header with a space in it.
        EXPECT_EQ(QString::fromUtf8(out).trimmed(), QStringLiteral("181 14 t(s) P1 X(mm) 6.0000"));
    }
    const QByteArray bytes = readFileBytes(csv);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")); // no byte-order mark
}

TEST_F(LinkageExports, CancellingWritesNothingAndKeepsTheStatus)
{
    // A known text, so that any write to the status shows up at the end.
    c->setStatus(QStringLiteral("之前"));
    nextPick = std::nullopt;
    exportLinkagePng(view.get(), *c, pickFile);
    exportLinkageCsv(view.get(), *c, pickFile);
    EXPECT_EQ(picks.size(), 2);

    // A usable path: if a cancelled export went on by mistake, it would leave this file for the
    // check below to find.
    nextPick = ts.path(QStringLiteral("never.gif"));
    answerGifOptions(
        QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("10"), 0, QStringLiteral("取消"));
    exportLinkageGif(view.get(), *c, pickFile);
    // Start and end equal: "导出" keeps the dialog open, then it is cancelled.
    onNextDialog([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("gifEnd"))->setText(QStringLiteral("0"));
        buttonNamed(dialog, QStringLiteral("导出"))->click();
        // The refused answer must leave the dialog up, or there would be nothing left to cancel.
        EXPECT_TRUE(dialog->isVisible());
        buttonNamed(dialog, QStringLiteral("取消"))->click();
    });
    exportLinkageGif(view.get(), *c, pickFile);
    // Escape, and a click beside the options, cancel them too.
    view->show();
    onNextDialog([](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    exportLinkageGif(view.get(), *c, pickFile);
    onNextDialog([this](QWidget* dialog) {
        ASSERT_TRUE(dialog && dialog->isVisible());
        // The click goes to the window of the view, which exists because the view was shown above;
        // (2, 2) is in its corner, clear of the options.
        QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    });
    exportLinkageGif(view.get(), *c, pickFile);
    // Still the two picks of PNG and CSV: none of the four cancelled dialogs got as far as the
    // file chooser.
    EXPECT_EQ(picks.size(), 2);
    EXPECT_FALSE(QFile::exists(*nextPick));
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
}

TEST_F(LinkageExports, AGifOverTheFrameLimitIsRefusedBeforeSampling)
{
    c->setStatus(QStringLiteral("之前"));
    nextPick = ts.path(QStringLiteral("long.gif"));
    MessageCatcher message;
    answerGifOptions(QStringLiteral("0"), QStringLiteral("3600"), QStringLiteral("30"), 1);
    // Two dialogs follow each other here, the options and then the message. The zero timer puts
    // off arming the catcher until events are processed, so it is not already waiting when the
    // export is called.
    QTimer::singleShot(0, [&message] { message.arm(); });
    exportLinkageGif(view.get(), *c, pickFile);
    // The title and the body of the message.
    ASSERT_EQ(message.texts.size(), 2);
    EXPECT_EQ(message.texts[0], QStringLiteral("导出失败"));
    EXPECT_TRUE(message.texts[1].contains(QString::number(maxLinkageGifFrames)));
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
}

TEST_F(LinkageExports, AFailureWhileSamplingOrEncodingIsReported)
{
    c->setStatus(QStringLiteral("之前"));
    nextPick = ts.path(QStringLiteral("never.gif"));
    MessageCatcher message;
    message.arm();
    // Goes round the options dialog and passes a sampling function that throws, so the failure
    // happens where the snapshots would be made.
    saveLinkageGif(
        view.get(), *c, pickFile, LinkageGifOptions {}, 73,
        []() -> QList<LinkageSnapshot> { throw LinkageExportError("GIF 编码失败"); },
        QStringLiteral("-机构.gif"));
    EXPECT_EQ(message.texts, QStringList({ "导出失败", "GIF 编码失败" }));
    // No pick was made, so sampling runs before the user is asked for a file name.
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_FALSE(QFile::exists(*nextPick));
    EXPECT_EQ(c->status(), QStringLiteral("之前"));
}

TEST_F(LinkageExports, AFailedWriteReportsAndLeavesTheOldFile)
{
    // A name one byte short of the file system's limit exists; the temporary file beside it
    // cannot, so writing over it fails before the old content is touched.
    const QString existing = ts.path(QString(247, QLatin1Char('a')) + QStringLiteral(".csv"));
    {
        // The inner block closes the file, so the old content is on disk before the export tries
        // to replace it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old table");
    }
    for (const QString& target : { existing, ts.path(QStringLiteral("no-such-folder/x.csv")) }) {
        SCOPED_TRACE(target.toStdString());
        c->setStatus(QStringLiteral("之前"));
        nextPick = target;
        // A new catcher for each target, so that its texts hold the message of this round alone.
        MessageCatcher message;
        message.arm();
        exportLinkageCsv(view.get(), *c, pickFile);
        ASSERT_EQ(message.texts.size(), 2);
        EXPECT_EQ(message.texts[0], QStringLiteral("导出失败"));
        EXPECT_EQ(c->status(), QStringLiteral("之前"));
    }
    EXPECT_EQ(readFileBytes(existing), "old table");
}

TEST_F(LinkageExports, AnExportWhoseViewHasGoneStopsSilently)
{
    // A child of the view; deleting it by hand also takes it off its parent, so the view does not
    // delete it again.
    auto* gone = new QWidget(view.get());
    nextPick = ts.path(QStringLiteral("gone.gif"));
    onNextDialog([gone](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        delete gone; // the panel was rebuilt while the options were open
        buttonNamed(dialog, QStringLiteral("导出"))->click();
    });
    exportLinkageGif(gone, *c, pickFile);
    // The options were valid and confirmed, so only the missing view can have stopped the export
    // before the file chooser.
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_FALSE(QFile::exists(*nextPick));
}

} // namespace
} // namespace kvq::testing
