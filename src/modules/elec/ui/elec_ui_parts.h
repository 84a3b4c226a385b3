#pragma once

// Pieces shared by the electrical workspace pages and dialogs.

#include "modules/elec/domain/elec_models.h"
#include "theme/tokens.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QStringList>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kvq {

class ElidedLabel;

// The document's IO point table, kept while the lists it comes from stay the same: the side panels
// and the status bar count and preview it after every change, each step of a pan or zoom among them.
const QList<ElecIoRow>& elecKeptIoRows(const ElecDoc& doc);

// A label at a pixel size and weight in one colour of the palette.
QLabel* elecLabel(const QString& text, double pixelSize, int weight, Argb color);
// The same on one line, cut with an ellipsis to the width it gets.
ElidedLabel* elecElidedLabel(const QString& text, double pixelSize, int weight, Argb color);
// Recolours a label made by elecLabel.
void setElecLabelColor(QLabel* label, Argb color);

// An outlined button with a Material icon in the accent colour.
QPushButton* elecOutlinedButton(
    const QString& text, const QString& icon, const Tokens& tokens, std::function<void()> onClick);
// A plain text button: a small label in a thin bordered, rounded box.
QPushButton* elecSmallButton(const QString& text, const Tokens& tokens, std::function<void()> onClick);
// A compact icon button; the text is its tooltip and accessible name.
QPushButton* elecIconButton(
    const QString& icon, const QString& text, Argb color, std::function<void()> onClick);

// A one-line text field with an object name for finding it and a hint.
QLineEdit* elecField(const QString& objectName, const QString& hint = {});
// The bold label above an input, as one column.
QWidget* elecLabelled(const QString& label, QWidget* input, const Tokens& tokens);
// A small rounded chip; a checkable one is drawn in the accent colour while ticked.
QPushButton* elecChip(const QString& text, bool checkable);

// A rounded box with a 1-pixel border on a background, found by its object name.
QFrame* elecBox(const QString& objectName, Argb background, Argb border, int radius);
void setElecBoxBorder(QFrame* box, Argb background, Argb border, int radius);

// A strip on the panel colour whose items wrap onto further lines.
QWidget* elecHeaderStrip(const Tokens& tokens, const QList<QWidget*>& items, const QMargins& margins);
// Gives the page a vertically scrolling column with free space around it; the layout takes the
// content.
QVBoxLayout* elecScrollingColumn(QWidget* page, int margin);
// Items that wrap, in a widget of their own.
QWidget* elecWrapRow(const QList<QWidget*>& items, int gap);
// A page on the page colour.
QWidget* elecPageBackground(const Tokens& tokens, QWidget* parent = nullptr);
// Four IO counts joined by "/".
QString elecIoSlash(qint64 di, qint64 dout, qint64 ai, qint64 aout);
// The number of cabinets a document has: its cabinet list when it has one, else its groups of
// topology components. The status bar and both panels count them alike.
qsizetype elecCabinetCount(const ElecDoc& doc);
// The sum of a cabinet's four IO counts.
qint64 elecIoTotal(const ElecCabinetSpec& cabinet);

// A frameless vertical scroll area around content, on the colour of what lies below.
QScrollArea* elecScroll(QWidget* content);

} // namespace kvq
