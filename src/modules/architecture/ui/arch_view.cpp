#include "modules/architecture/ui/arch_view.h"

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/render/arch_painter.h"
#include "modules/architecture/ui/arch_text.h"
#include "state/app_controller.h"
#include "theme/qt_theme.h"
#include "ui/canvas_pointer.h"
#include "ui/controller_bridge.h"
#include "ui/icons.h"
#include "ui/widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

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

QWidget* emptyHint(const Tokens& palette, QWidget* parent)
{
    auto* hint = new QWidget(parent);
    hint->setObjectName(QStringLiteral("archEmptyHint"));
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(hint);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(0);
    auto* icon = new QLabel;
    icon->setPixmap(materialPixmap(QStringLiteral("gesture"), qcolor(palette.textMute), 46));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(10);
    QLabel* first = makeLabel(
        QStringLiteral("按住拖动，随手画一个矩形 / 圆 / 箭头 / 折线 / 曲线，松手自动识别"), 13, 400, "dim");
    first->setAlignment(Qt::AlignCenter);
    column->addWidget(first);
    column->addSpacing(6);
    QLabel* second
        = makeLabel(QStringLiteral("文字：双击空白处或图形直接输入；也可以从左侧「图形库」插入"), 12, 400, "muted");
    second->setAlignment(Qt::AlignCenter);
    column->addWidget(second);
    return hint;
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

    _hint = emptyHint(_palette, this);
    _state = std::make_unique<ArchViewState>(controller, ArchCanvasTiming::current(),
        ArchCanvasHooks { .repaint = [this] { _refresh(); },
            .openEditor = [this](const QString& id, const QString& text) { _openEditor(id, text); },
            .controlHeld = [] { return bool(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier); } });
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
    update();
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
    connect(editor, &ArchTextEditor::finished, this, [this](const QString& typed) { _state->commitTextEdit(typed); });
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
    if (const std::optional<ArchTextEditorPlace> place = archTextEditorPlace(_controller.project().arch, *id)) {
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

void ArchView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setClipRect(rect());
    p.fillRect(rect(), qcolor(_palette.canvasBg));
    ArchPainter(_controller.project().arch, _palette, _state->paintOptions()).paint(p, QSizeF(width(), height()));
}

// ---- Input

bool ArchView::event(QEvent* event)
{
    // The canvas's own keys win over the window's bindings of the same keys while it has focus.
    static const QList<int> canvasKeys { Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_F8,
        Qt::Key_F10 };
    return translateCanvasEvent(*this, event, *_state, canvasKeys) || QWidget::event(event);
}

} // namespace kvq
