/*
 * Provides a frameless dialog with a title, a body and a button row, plus ready-made message and
 * text prompts built on it. Callers construct an AppDialog, set the title, fill body(), add
 * buttons and then call run(), which sizes, centres and blocks until the dialog closes. Buttons
 * only run their callbacks, so a callback has to call accept() or reject() to close it. The
 * dialogScale functions and scaledDialogBox separately enlarge a fixed-size body on large windows.
 */
#include "ui/dialogs/app_dialog.h"

#include "ui/ui_font.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

namespace kvq {

// The parent becomes the context's top-level window, which is also what run() centres on; with no
// context the dialog has no parent.
AppDialog::AppDialog(QWidget* parent, Dismiss dismiss)
    : QDialog(parent ? parent->window() : nullptr)
{
    // A popup closes on a click anywhere outside it; the press is not handed on to what lies below.
    setWindowFlags(dismiss == Dismiss::outsideClickOrEscape ? Qt::Popup | Qt::FramelessWindowHint
                                                            : Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName(QStringLiteral("appDialog"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    // Hidden until setTitle gets a non-empty text, so an untitled dialog has no blank row.
    _title->hide();
    layout->addWidget(_title);
    _body = new QVBoxLayout;
    _body->setSpacing(8);
    layout->addLayout(_body, 1);
    _buttons = new QHBoxLayout;
    _buttons->setSpacing(8);
    // The leading stretch pushes the buttons added later to the right.
    _buttons->addStretch(1);
    layout->addLayout(_buttons);
}

void AppDialog::setTitle(const QString& title, int pixelSize)
{
    _title->setText(title);
    _title->setFont(uiFont(pixelSize, 700));
    _title->setVisible(!title.isEmpty());
    setWindowTitle(title);
}

QPushButton* AppDialog::addButton(const QString& text, ButtonKind kind, std::function<void()> onClick)
{
    auto* button = new QPushButton(text, this);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would click one.
    // A caller that wants this calls setDefault on the returned button.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    setRole(button,
        kind == ButtonKind::filled         ? "filled"
            : kind == ButtonKind::outlined ? "outlined"
                                           : "text");
    // onClick must hold a function: calling an empty std::function throws.
    connect(button, &QPushButton::clicked, this, [onClick = std::move(onClick)] { onClick(); });
    _buttons->addWidget(button);
    return button;
}

int AppDialog::run()
{
    // Must come before the move, which uses the final size. For a window centre at (960, 540) and
    // a dialog of 400 by 200, rect().center() is (199, 99) and the dialog goes to (761, 441).
    adjustSize();
    if (const QWidget* window = parentWidget()) {
        const QPoint centre = window->mapToGlobal(window->rect().center());
        move(centre - rect().center());
    }
    return exec();
}

void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("role", QString::fromLatin1(role));
    // Style sheet rules that select on a property are not matched again when it changes; polishing
    // anew applies the rules for the new role.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void showMessage(QWidget* context, const QString& title, const QString& message)
{
    AppDialog dialog(context);
    dialog.setTitle(title);
    auto* text = new QLabel(message, &dialog);
    // Markup in the message is shown as typed instead of being rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMaximumWidth(560);
    dialog.body()->addWidget(text);
    // A message offers nothing to choose: Enter closes it as "确定" does.
    dialog.addButton(QStringLiteral("确定"), ButtonKind::filled, [&dialog] { dialog.accept(); })
        ->setDefault(true);
    dialog.run();
}

namespace {

// A plain text field that starts one line high and grows with its text up to four lines.
class GrowingTextEdit : public QPlainTextEdit {
public:
    explicit GrowingTextEdit(QWidget* parent)
        : QPlainTextEdit(parent)
    {
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextEdit::fit);
        // Sets the first height, as textChanged has not fired yet.
        fit();
    }

private:
    void fit()
    {
        // An empty text still gets one line; with seven lines the height stays at four and the
        // rest scrolls.
        const int lines = std::clamp(document()->lineCount(), 1, 4);
        const int margins = contentsMargins().top() + contentsMargins().bottom()
            + static_cast<int>(document()->documentMargin() * 2);
        setFixedHeight(fontMetrics().lineSpacing() * lines + margins + 2);
    }
};

} // namespace

// Gives no value when the dialog is cancelled or dismissed, and the field's text when confirmed,
// which may be an empty string. Callers can thus tell a cleared text from a cancelled edit.
std::optional<QString> showTextEditDialog(QWidget* context, const QString& initial, const QString& title)
{
    AppDialog dialog(context);
    dialog.setTitle(title, 15);
    auto* field = new GrowingTextEdit(&dialog);
    field->setObjectName(QStringLiteral("textEditField"));
    field->setPlainText(initial);
    field->setPlaceholderText(QStringLiteral("输入文字（可多行）"));
    field->setFixedWidth(380);
    // setPlainText leaves the cursor at the start.
    field->moveCursor(QTextCursor::End);
    dialog.body()->addWidget(field);
    std::optional<QString> result;
    dialog.addButton(QStringLiteral("取消"), ButtonKind::text, [&dialog] { dialog.reject(); });
    dialog.addButton(QStringLiteral("确定"), ButtonKind::filled, [&] {
        result = field->toPlainText();
        dialog.accept();
    });
    field->setFocus();
    dialog.run();
    return result;
}

// The tighter side decides: 2560 by 1440 gives 1.33, 3840 by 1080 stays at 1, and 3840 by 2160
// would give 2 but is held to 1.75. Smaller windows never shrink a dialog.
double dialogScale(QSize window)
{
    if (window.width() <= 0 || window.height() <= 0)
        return 1;
    return std::clamp(std::min(window.width() / 1920.0, window.height() / 1080.0), 1.0, 1.75);
}

double dialogScale(const QWidget* context)
{
    return context ? dialogScale(context->window()->size()) : 1.0;
}

// Returns the widget to put into a layout: the body itself at scale 1, otherwise a view that shows
// it enlarged. The body must have no parent, since a scene embeds only top-level widgets. The view
// then owns the scene, and the scene owns the body.
QWidget* scaledDialogBox(QWidget* context, QWidget* body, int baseWidth, int baseHeight)
{
    const double factor = dialogScale(context);
    body->setFixedSize(baseWidth, baseHeight);
    if (factor <= 1.0001)
        return body;
    auto* view = new QGraphicsView;
    view->setObjectName(QStringLiteral("scaledDialogBox"));
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    auto* scene = new QGraphicsScene(view);
    scene->addWidget(body);
    // The scene rectangle matches the body exactly, so once scaled it fills the view: 400 by 300
    // at 1.5 needs the 600 by 450 set below.
    scene->setSceneRect(0, 0, baseWidth, baseHeight);
    view->setScene(scene);
    view->setTransform(QTransform::fromScale(factor, factor));
    view->setFixedSize(qRound(baseWidth * factor), qRound(baseHeight * factor));
    return view;
}

} // namespace kvq
