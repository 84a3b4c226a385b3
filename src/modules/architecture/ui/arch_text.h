#pragma once

#include "modules/architecture/domain/arch_models.h"
#include "theme/tokens.h"

#include <QFrame>
#include <QRectF>
#include <QString>
#include <optional>

class QTextEdit;

namespace kvq {

// Where the in-place editor floats over the canvas: the shape's rectangle, or a 170 by 34 box on a
// connector's label point, in canvas pixels (at least 90 by 30), and its font size (12 times the
// zoom held to 0.8 .. 1.4).
struct ArchTextEditorPlace {
    QRectF rect;
    double fontSize = 12;
};
// Nothing when the id names neither a shape nor a connector.
std::optional<ArchTextEditorPlace> archTextEditorPlace(const ArchDocPtr& doc, const QString& id);

// The in-place text field over a shape or a connector label: a raised card holding a borderless,
// centred, multi-line field. It ends once, when it loses the focus or on Ctrl+Enter, and then
// hands its text over. While it has the focus, the editing keys reach it before any shortcut of
// the window (Delete deletes text, Ctrl+A selects the text).
class ArchTextEditor : public QFrame {
    Q_OBJECT
public:
    ArchTextEditor(const QString& text, const Tokens& palette, QWidget* parent);

    void place(const ArchTextEditorPlace& place);
    QTextEdit* field() const { return _field; }
    QString text() const;
    bool ended() const { return _ended; }
    // Ends the edit without handing the text over.
    void abandon() { _ended = true; }

Q_SIGNALS:
    void finished(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _finish();

    QTextEdit* _field = nullptr;
    bool _ended = false;
};

} // namespace kvq
