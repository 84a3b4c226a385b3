#pragma once

// The frame shared by the application's small modal dialogs: a title, a body and a row of buttons
// on the dialog colour, centred over the window. By default a click outside the dialog or the
// Escape key closes it without a value.

#include <QDialog>
#include <QSize>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kvq {

enum class ButtonKind { text, outlined, filled };

class AppDialog : public QDialog {
public:
    enum class Dismiss { outsideClickOrEscape, escapeOnly };

    explicit AppDialog(QWidget* parent, Dismiss dismiss = Dismiss::outsideClickOrEscape);

    // The title above the body; hidden while empty.
    void setTitle(const QString& title, int pixelSize = 16);
    QVBoxLayout* body() const { return _body; }
    // Adds a button at the right end of the button row; Enter never presses a button by itself.
    QPushButton* addButton(const QString& text, ButtonKind kind, std::function<void()> onClick);
    // Shows the dialog modally over its window and returns the QDialog result.
    int run();

private:
    QLabel* _title;
    QVBoxLayout* _body;
    QHBoxLayout* _buttons;
};

// Marks a widget for the theme's style sheet ("muted", "danger", "dim", ...).
void setRole(QWidget* widget, const char* role);

// A message box with one button "确定".
void showMessage(QWidget* context, const QString& title, const QString& message);

// A multi-line text editor; gives the text ("确定", possibly empty) or nothing when cancelled.
std::optional<QString> showTextEditDialog(QWidget* context, const QString& initial, const QString& title);

// The growth of large dialogs with the window: min(w / 1920, h / 1080) clamped to 1 .. 1.75; 1 for
// a window without area.
double dialogScale(QSize window);
double dialogScale(const QWidget* context);

// Lays body out at the base size and, when the window's dialog scale is above 1.0001, stretches it
// uniformly (text included) to the scaled size. Takes ownership of body.
QWidget* scaledDialogBox(QWidget* context, QWidget* body, int baseWidth, int baseHeight);

} // namespace kvq
