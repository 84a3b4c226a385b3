#pragma once

// Pieces shared by the sequence editor's item, zone, station and statistics dialogs.

#include "model/project.h"
#include "modules/sequence/sequence_commands.h"

#include <QAbstractButton>
#include <array>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;

namespace kvq {

// "#4CC9F0": red, green and blue in upper-case hexadecimal.
QString paletteColorText(Argb color);

// A rounded colour square; outlined in the strongest foreground colour while chosen.
class ColorSquare : public QAbstractButton {
    Q_OBJECT
public:
    ColorSquare(Argb color, int size, QWidget* parent = nullptr);
    Argb color() const { return _color; }
    void setColor(Argb color);
    void setChosen(bool chosen);
    bool chosen() const { return _chosen; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Argb _color;
    bool _chosen = false;
};

// A one-line text field of the dialogs, with a hint and an object name for finding it.
QLineEdit* dialogField(const QString& objectName, const QString& text, const QString& hint = {});
// A drop-down drawn like the text fields.
QComboBox* dialogComboBox(const QString& objectName);
// The label above the field, as one column.
QLayout* labelledField(const QString& label, QWidget* field);
// A label in the muted text colour; inside a dialog the dialog's own label colour would win over
// the theme's role.
QLabel* mutedLabel(const QString& text, double pixelSize);
// A thin horizontal line in the divider colour at an opacity.
QWidget* dialogDivider(double opacity = 1);

} // namespace kvq
