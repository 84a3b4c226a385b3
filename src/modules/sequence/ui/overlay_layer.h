#pragma once

#include <QObject>
#include <QSize>
#include <memory>

class QWidget;

namespace kvq {

class AppController;
struct Project;

// The overlays of the sequence canvas: the title, the legend column of the circular view, the
// statistics button, the edit tools and the preview card of the other timing view. They are
// children of the workspace stacked above the canvas rather than of one full-size layer, so that
// the pointer reaches the canvas wherever no overlay control is; the title and the legend cards
// let it through. Which overlays show follows the view mode and the workspace size, refreshed in
// place on every controller notification and resize.
class CanvasOverlays : public QObject {
public:
    // The width of the shell's folded-panel rails the overlays keep clear of.
    static constexpr int railInset = 22;

    CanvasOverlays(AppController& controller, QWidget* workspace, int leftInset, int rightInset);
    ~CanvasOverlays() override;

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parts;

    AppController& _controller;
    QWidget* _workspace;
    int _left;
    int _right;
    std::unique_ptr<Parts> _parts;
    // What the last refresh showed; an equal project and size change nothing.
    std::shared_ptr<const Project> _shown;
    QSize _shownSize;
};

} // namespace kvq
