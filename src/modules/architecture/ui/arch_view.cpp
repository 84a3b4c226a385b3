#include "modules/architecture/ui/arch_view.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/render/arch_painter.h"
#include "modules/architecture/ui/arch_text.h"
#include "render/paint_kit.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/canvas_pointer.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/widgets.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <cstring>
#include <utility>

namespace kvq {

namespace {

Qt::CursorShape cursorShape(ArchCursor c)
{
    switch (c) {
    case ArchCursor::crosshair:
        return Qt::CrossCursor;
    case ArchCursor::grab:
        return Qt::OpenHandCursor;
    case ArchCursor::grabbing:
        return Qt::ClosedHandCursor;
    case ArchCursor::arrow:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

ArchView::ArchView(AppController& controller, const Tokens& palette, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _palette(palette)
{
    setObjectName(QStringLiteral("archCanvas"));
    setMouseTracking(true);
    setTabletTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);

    _hint = canvasEmptyHint(this, QStringLiteral("archEmptyHint"),
        materialPixmap(QStringLiteral("gesture"), qcolor(_palette.textMute), 46), 10,
        QStringLiteral("按住拖动，随手画一个矩形 / 圆 / 箭头 / 折线 / 曲线，松手自动识别"),
        QStringLiteral("文字：双击空白处或图形直接输入；也可以从左侧「图形库」插入"));
    _state = std::make_unique<ArchViewState>(controller, ArchCanvasTiming::current(),
        ArchCanvasHooks { .repaint = [this] { _refresh(); },
            .openEditor = [this](const QString& id, const QString& text) { _openEditor(id, text); },
            .controlHeld
            = [] { return bool(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier); } });
    _bridge = new ControllerBridge(controller, this);
    connect(_bridge, &ControllerBridge::changed, this, [this] { _refresh(); });
    _refresh();
}

ArchView::~ArchView()
{
    delete _bridge;
    // Text typed into a field that is still open is kept, as its loss of focus would keep it.
    if (_editor && !_editor->ended()) {
        const QString text = _editor->text();
        _editor->abandon();
        _state->commitTextEdit(text);
    }
    _state.reset();
}

// ---- Refresh

void ArchView::_refresh()
{
    _stale = true;
    // Every change of one pass of the event loop makes one frame.
    if (!std::exchange(_frameQueued, true))
        QTimer::singleShot(0, this, [this] {
            _frameQueued = false;
            if (_stale && isVisible())
                update(_drawFrame());
        });
    _hint->setVisible(_state->showEmptyHint());
    const Qt::CursorShape shape = cursorShape(_state->cursor());
    if (cursor().shape() != shape)
        setCursor(shape);
    _syncEditor();
}

void ArchView::_openEditor(const QString& id, const QString& text)
{
    if (_editor) {
        _editor->abandon();
        _editor->deleteLater();
    }
    auto* editor = new ArchTextEditor(text, _palette, this);
    _editor = editor;
    connect(editor, &ArchTextEditor::finished, this,
        [this](const QString& typed) { _state->commitTextEdit(typed); });
    if (const std::optional<ArchTextEditorPlace> place = archTextEditorPlace(_controller.project().arch, id))
        editor->place(*place);
    editor->show();
    // The field takes the focus once the canvas has drawn it.
    QTimer::singleShot(0, editor, [editor] { editor->field()->setFocus(Qt::OtherFocusReason); });
}

void ArchView::_syncEditor()
{
    if (!_editor)
        return;
    const std::optional<QString>& id = _state->editId();
    if (!id || _editor->ended()) {
        ArchTextEditor* closing = _editor;
        _editor = nullptr;
        closing->abandon();
        closing->hide();
        closing->deleteLater();
        return;
    }
    if (const std::optional<ArchTextEditorPlace> place
        = archTextEditorPlace(_controller.project().arch, *id)) {
        _editor->place(*place);
        return;
    }
    // The element went away under the field: hiding it ends the edit, which stores nothing.
    _editor->hide();
}

// ---- Layout and painting

void ArchView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _hint->setGeometry(rect());
    _controller.architecture().setArchViewport(QSizeF(width(), height()));
    // A fit made by the size is notified once the layout pass is over, never inside it.
    QTimer::singleShot(0, this, [this] { _controller.architecture().afterArchLayout(); });
    _syncEditor();
}

void ArchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!std::exchange(_focusTaken, true))
        setFocus(Qt::OtherFocusReason);
}

namespace {

// The tiles (device pixels) where two frames of one size and format differ.
QRegion changedTiles(const QImage& before, const QImage& after)
{
    constexpr int side = 64;
    const int width = after.width();
    const int columns = (width + side - 1) / side;
    const int depth = after.depth() / 8;
    QRegion out;
    QList<bool> differs(columns);
    for (int top = 0; top < after.height(); top += side) {
        const int rows = std::min(side, after.height() - top);
        differs.fill(false);
        for (int y = top; y < top + rows; ++y) {
            const uchar* a = before.constScanLine(y);
            const uchar* b = after.constScanLine(y);
            if (std::memcmp(a, b, size_t(width) * depth) == 0)
                continue;
            for (int c = 0; c < columns; ++c)
                differs[c] = differs[c]
                    || std::memcmp(a + size_t(c) * side * depth, b + size_t(c) * side * depth,
                           size_t(std::min(side, width - c * side)) * depth)
                        != 0;
        }
        // Neighbouring tiles of a band as one rectangle.
        for (int c = 0; c < columns; ++c) {
            if (!differs[c])
                continue;
            int end = c;
            while (end + 1 < columns && differs[end + 1])
                ++end;
            out += QRect(c * side, top, std::min((end + 1) * side, width) - c * side, rows);
            c = end;
        }
    }
    return out;
}

} // namespace

QRegion ArchView::_drawFrame()
{
    _stale = false;
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (_spare.size() != pixels || _spare.devicePixelRatio() != ratio) {
        _spare = QImage(pixels, QImage::Format_RGB32);
        _spare.setDevicePixelRatio(ratio);
        _spare.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
        _spare.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    }
    if (_spare.isNull())
        return rect();
    {
        QPainter p(&_spare);
        p.fillRect(rect(), qcolor(_palette.canvasBg));
        p.setClipRect(rect());
        ArchPainter(_controller.project().arch, _palette, _state->paintOptions())
            .paint(p, QSizeF(width(), height()));
    }
    const bool comparable = _frame.size() == _spare.size() && _frame.devicePixelRatio() == ratio;
    const QRegion changed = comparable ? changedTiles(_frame, _spare) : QRegion(QRect(QPoint(), pixels));
    std::swap(_frame, _spare);
    return logicalRegion(changed, ratio);
}

void ArchView::paintEvent(QPaintEvent* event)
{
    const double ratio = devicePixelRatioF();
    if (_stale || _frame.devicePixelRatio() != ratio || _frame.size() != (QSizeF(size()) * ratio).toSize()) {
        // A frame asked for before the one queued (a resize, a grab) is drawn now; what it
        // changed beyond this repaint is repainted next.
        const QRegion rest = _drawFrame() - event->region();
        if (!rest.isEmpty())
            update(rest);
    }
    // Copied pixel for pixel, rectangle by rectangle: the raster engine copies an opaque image
    // within a rectangular clip row by row.
    const QImage pixels(
        _frame.constBits(), _frame.width(), _frame.height(), _frame.bytesPerLine(), _frame.format());
    QPainter p(this);
    p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    for (const QRect& r : event->region()) {
        p.setClipRect(QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect());
        p.drawImage(QPoint(0, 0), pixels);
    }
}

// ---- Input

bool ArchView::event(QEvent* event)
{
    // The canvas's own keys win over the window's bindings of the same keys while it has focus.
    static const QList<int> canvasKeys { Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_F8,
        Qt::Key_F10 };
    // Setting the widget up sends events before the state exists, and ending it after it is gone.
    if (!_state)
        return QWidget::event(event);
    return translateCanvasEvent(*this, event, *_state, canvasKeys) || QWidget::event(event);
}

} // namespace kvq
