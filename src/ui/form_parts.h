#pragma once

// Pieces shared by the modules' dialogs: labelled fields, chips and a scrolled body.

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace kvq {

// A one-line field with an object name for finding it.
QLineEdit* formField(const QString& objectName, const QString& text);
// The label above the field, the unit at the field's right end and the help line under it, each
// only when not empty.
QWidget* labelledFormField(
    const QString& label, QLineEdit* field, const QString& unit = {}, const QString& help = {});
// Two widgets side by side at equal widths.
QWidget* formPair(QWidget* left, QWidget* right);
QCheckBox* formCheck(const QString& text, bool checked);
// A small rounded chip button.
QPushButton* formChip(const QString& text, std::function<void()> onClick, double pixelSize = 10.5);
// A small wrapped note in the secondary text colour.
QLabel* formNote(const QString& text, double pixelSize = 11);
// A frameless vertical scroll area over content, on the colour of what lies below.
QScrollArea* transparentScrollArea(QWidget* content);
// content in a scroll area of that width; the height grows to the content up to maxHeight.
QWidget* scrolledForm(QWidget* content, int width, int maxHeight);

} // namespace kvq
