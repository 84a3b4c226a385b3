#pragma once

#include "modules/linkage/domain/linkage_analysis.h"
#include "modules/module_ui.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kvq {

class AppController;

// The answer of the GIF options dialog: the time window in seconds, the frame rate (2 to 30) and
// the frame size in pixels.
struct LinkageGifOptions {
    double start = 0;
    double end = 6;
    double fps = 12;
    int width = 640;
    int height = 420;
};

// One entry of the options dialog's frame size list.
struct LinkageGifFrameSize {
    QString text;
    int width = 0;
    int height = 0;
};

// The frame sizes in the order of the choice list; entry 1 is the default.
const QList<LinkageGifFrameSize>& linkageGifFrameSizes();

// What "导出" of the options dialog makes of the typed texts: a field that does not read counts as
// 0, 6 and 12; an end not after the start or a frame rate of 0 or less keeps the dialog open (none).
// The start is raised to 0 and the frame rate held to 2 .. 30; a size index outside the list
// takes the default size.
std::optional<LinkageGifOptions> linkageGifOptionsFromTexts(
    const QString& start, const QString& end, const QString& fps, int sizeIndex);

// Every frame of a GIF is rendered and encoded while the export waits, and the sampled documents
// are held until it is written: both GIF exports refuse more frames than this.
inline constexpr int maxLinkageGifFrames = 1200;

// The refusal of a GIF of that many frames, or none when it is within the limit.
std::optional<QString> linkageGifFrameLimitError(qsizetype frames);

// The number of frames the GIF export samples for the answer.
qsizetype linkageGifFrameCount(const LinkageGifOptions& options);

// The options dialog "导出 GIF 动画", created with its defaults on every opening; none when cancelled
// or closed by a click beside it or Escape.
std::optional<LinkageGifOptions> askLinkageGifOptions(QWidget* context);

// The save step of every mechanism export: asks for the target (the default name proposed), then
// writes the bytes and reports "已导出 <path>" or "导出失败". A cancelled choice writes nothing.
void saveLinkageBytes(QWidget* view, AppController& controller, const PickFileFn& pickFile,
    const QByteArray& bytes, const QString& defaultName, const QString& suffix);

// Encodes the snapshots as the answer's GIF (its size and its frame rate rounded) in the export
// frame and the theme's palette, and saves it under the project's name followed by `nameEnd`.
// More than maxLinkageGifFrames frames are refused with a message before `snapshots` is called.
void saveLinkageGif(QWidget* view, AppController& controller, const PickFileFn& pickFile,
    const LinkageGifOptions& options, qsizetype frames,
    const std::function<QList<LinkageSnapshot>()>& snapshots, const QString& nameEnd);

// The mechanism exports. `view` is the widget that started the export: once it is gone, the GIF
// and PNG exports stop silently. None of them changes the document.
//
// The motion from the options dialog's window, sampled and encoded as a GIF ("<name>-机构.gif").
void exportLinkageGif(QWidget* view, AppController& controller, const PickFileFn& pickFile);
// The 1920 x 1080 picture of the export frame, or of the whole mechanism ("<name>-机构.png").
void exportLinkagePng(QWidget* view, AppController& controller, const PickFileFn& pickFile);
// The quick displacement table of every point and bar ("<name>-机构测量.csv").
void exportLinkageCsv(QWidget* view, AppController& controller, const PickFileFn& pickFile);

} // namespace kvq
