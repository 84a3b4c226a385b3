/*
 * Places and runs the text field that floats over the canvas while a shape's text or a connector's
 * label is edited. archTextEditorPlace turns the element's document rectangle into canvas pixels,
 * and the view passes the result to place() again as zoom and pan change. The editor filters the
 * events of its inner field to claim editing keys and to notice the end of the edit. The _ended
 * flag is shared by _finish() and abandon(), so whichever comes first decides whether the text is
 * handed over.
 */
#include "modules/architecture/ui/arch_text.h"

#include "modules/architecture/domain/arch_connectors.h"
#include "theme/qt_theme.h"
#include "ui/ui_font.h"

#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

namespace {

// The keys that edit text: while the field has the focus they are the field's, not the window's.
bool isEditingKey(const QKeyEvent& e)
{
    // Delete and Backspace count with any modifiers held, so Ctrl+Backspace also stays with the
    // field. The standard keys below match their whole key combination.
    if (e.key() == Qt::Key_Delete || e.key() == Qt::Key_Backspace)
        return true;
    for (const QKeySequence::StandardKey key : { QKeySequence::SelectAll, QKeySequence::Undo, QKeySequence::Redo,
             QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste })
        if (e.matches(key))
            return true;
    return false;
}

bool isSubmitKey(const QKeyEvent& e)
{
    // Enter without Ctrl is not a submit key, so it still starts a new line in the field.
    return (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) && (e.modifiers() & Qt::ControlModifier);
}

} // namespace

std::optional<ArchTextEditorPlace> archTextEditorPlace(const ArchDocPtr& doc, const QString& id)
{
    QRectF r;
    if (const ArchShape* shape = doc->shapeById(id)) {
        r = shape->rect;
    } else if (const ArchConnector* connector = doc->connectorById(id)) {
        const QPointF label = archConnectorGeometry(*doc, *connector).labelPoint;
        // Half of 170 by 34 is subtracted, which centres the box on the label point.
        r = QRectF(label.x() - 85, label.y() - 17, 170, 34);
    } else {
        return std::nullopt;
    }
    const double z = doc->zoom;
    // The minimum size is applied after scaling and keeps the top left corner. With zoom 0.5 and
    // panX 20, a shape at left 100 and 60 wide gives left 70 and a width of 30, raised to 90. The
    // font is then 12 * 0.8 = 9.6.
    return ArchTextEditorPlace { QRectF(r.left() * z + doc->panX, r.top() * z + doc->panY,
                                     std::max(90.0, r.width() * z), std::max(30.0, r.height() * z)),
        12 * std::clamp(z, 0.8, 1.4) };
}

ArchTextEditor::ArchTextEditor(const QString& text, const Tokens& palette, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("archTextEditor"));
    setStyleSheet(QStringLiteral("#archTextEditor{background:%1;border-radius:6px;}").arg(cssColor(palette.surface)));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(9);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    _field = new QTextEdit(this);
    _field->setObjectName(QStringLiteral("archTextField"));
    // Pasted formatting is dropped, in keeping with text(), which returns plain text.
    _field->setAcceptRichText(false);
    _field->setFrameShape(QFrame::NoFrame);
    _field->setStyleSheet(QStringLiteral("QTextEdit{background:transparent;border:none;color:%1;}")
                              .arg(cssColor(palette.text)));
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->document()->setDocumentMargin(0);
    QTextOption option = _field->document()->defaultTextOption();
    option.setAlignment(Qt::AlignHCenter);
    _field->document()->setDefaultTextOption(option);
    _field->setPlainText(text);
    _field->moveCursor(QTextCursor::End);
    // Keys and focus changes go to the field, not to this frame, so they have to be caught by a
    // filter.
    _field->installEventFilter(this);
    layout->addWidget(_field);
}

void ArchTextEditor::place(const ArchTextEditorPlace& place)
{
    setGeometry(place.rect.toRect());
    QFont font;
    font.setFamilies(uiFontFamilies());
    font.setPixelSize(std::max(1, qRound(place.fontSize)));
    font.setWeight(QFont::DemiBold);
    // The view calls place() on its refreshes, so the font is set just when the zoom has really
    // changed it.
    if (_field->font() != font)
        _field->setFont(font);
}

QString ArchTextEditor::text() const
{
    return _field->toPlainText();
}

bool ArchTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _field)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    // Accepting the override makes Qt deliver the key to the field as a normal press instead of
    // firing a shortcut.
    case QEvent::ShortcutOverride:
        if (isEditingKey(*static_cast<QKeyEvent*>(event)) || isSubmitKey(*static_cast<QKeyEvent*>(event)))
            event->accept();
        return false;
    case QEvent::KeyPress:
        if (isSubmitKey(*static_cast<QKeyEvent*>(event))) {
            _finish();
            // The press is consumed, so Ctrl+Enter does not reach the field as input.
            return true;
        }
        return false;
    case QEvent::FocusOut: {
        // A menu of the field or a switch to another window leaves the edit open.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            _finish();
        return false;
    }
    default:
        return false;
    }
}

void ArchTextEditor::_finish()
{
    if (_ended)
        return;
    // Set before the signal: the receiver may hide the editor, and the loss of focus that follows
    // would otherwise call this again and emit twice.
    _ended = true;
    Q_EMIT finished(text());
}

} // namespace kvq
