#pragma once

#include "modules/architecture/ui/arch_pointer.h"
#include "theme/tokens.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <memory>

namespace kvq {

class AppController;
class ArchTextEditor;
class ControllerBridge;

// The interactive architecture canvas: paints the document with the gesture in progress, turns
// Qt's mouse, tablet, touch, wheel, pinch and key events into the view state's pointer steps,
// records its size for the page fit and floats the in-place text editor over the diagram. Each
// change draws the next frame into a kept image once the events waiting have been handled, and
// only the part of the window where the frame changed is repainted from it.
class ArchView : public QWidget {
    Q_OBJECT
public:
    explicit ArchView(AppController& controller, const Tokens& palette, QWidget* parent = nullptr);
    // Commits the conversions still morphing and stops a playback.
    ~ArchView() override;

    ArchViewState& state() { return *_state; }
    // The open in-place editor, or nullptr.
    ArchTextEditor* textEditor() const { return _editor; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _refresh();
    // Draws the frame, when anything changed since the last one, into the kept image: what of
    // the window it changed.
    QRegion _drawFrame();
    void _openEditor(const QString& id, const QString& text);
    void _syncEditor();

    AppController& _controller;
    Tokens _palette;
    ControllerBridge* _bridge = nullptr;
    QWidget* _hint = nullptr;
    QPointer<ArchTextEditor> _editor;
    bool _focusTaken = false;
    QImage _frame; // the canvas as last drawn, in device pixels
    QImage _spare; // the one before, the next one's buffer
    bool _stale = true; // something changed since the frame was drawn
    bool _frameQueued = false;
    std::unique_ptr<ArchViewState> _state;
};

} // namespace kvq
