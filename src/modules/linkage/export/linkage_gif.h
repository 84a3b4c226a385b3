#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <memory>
#include <stdexcept>

namespace kvq {

// An image export could not be made; the message is for the user.
class LinkageExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One frame reduced to at most 256 colours: a palette and one palette index per pixel.
struct IndexedFrame {
    QList<QRgb> palette;
    QSize size;
    QByteArray indices; // row after row
};

// Reduces an opaque picture to its own palette of at most 256 colours. A picture of 256 colours
// or fewer keeps them exactly; otherwise the palette comes from a weighted median cut of the
// picture's colours and the pixels are dithered by Floyd–Steinberg error diffusion.
IndexedFrame quantizeFrame(const QImage& image);

// The frame delay of a frame rate, in hundredths of a second: round(100 / fps), fps taken as at
// least 1, held within 2..200.
int linkageGifDelay(int fps);

// Writes an endlessly looping animated GIF frame by frame, so that a long animation never holds
// more than one frame.
class GifWriter {
public:
    GifWriter(QSize size, int delayHundredths);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // The picture is drawn at the top left of the screen; throws LinkageExportError.
    void addFrame(const QImage& image);
    // The finished file; empty when no frame was added. Throws LinkageExportError.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

// An animated GIF of the frames (all of the first frame's size) at the frame rate; empty for
// no frames. Throws LinkageExportError.
QByteArray encodeLinkageGif(int fps, const QList<QImage>& frames);

} // namespace kvq
