#pragma once

// The editors of one action and of one dependency. Both work on the texts of their fields and
// change the project only on confirm, through one controller command.

#include "model/project.h"
#include "ui/dialogs/app_dialog.h"

#include <QList>
#include <optional>

class QComboBox;
class QLineEdit;

namespace kvq {

class AppController;
class ColorSquare;

class ActionEditorDialog : public AppDialog {
public:
    // The cycle duration and the units are those of the opening for the dialog's whole life.
    ActionEditorDialog(QWidget* context, AppController& controller, const Action& action);

    const QString& station() const { return _station; }
    Argb color() const { return _color; }

private:
    // Time and angle convert only over a cycle of positive length.
    bool _converts() const;
    QString _fmtMs(double ms) const;
    void _angleChanged(const QLineEdit* angle, QLineEdit* time);
    void _timeChanged(const QLineEdit* time, QLineEdit* angle);
    // Writes the twin of the field being typed in without echoing back.
    void _write(QLineEdit* field, const QString& text);
    void _chooseColor(Argb color);
    void _confirm();

    AppController& _controller;
    QString _id;
    double _cycleMs;
    UnitSettings _units;
    QLineEdit* _name;
    QLineEdit* _driver;
    QLineEdit* _start;
    QLineEdit* _duration;
    QLineEdit* _startTime;
    QLineEdit* _durationTime;
    QList<ColorSquare*> _squares;
    QString _station;
    Argb _color;
    bool _syncing = false;
};

class DependencyEditorDialog : public AppDialog {
public:
    // Adds a dependency into successor, or edits dependency when one is given.
    DependencyEditorDialog(QWidget* context, AppController& controller, const Action& successor,
        const std::optional<Dependency>& dependency = std::nullopt);

    const std::optional<QString>& fromId() const { return _fromId; }
    DepType type() const { return _type; }

private:
    void _confirm();

    AppController& _controller;
    QString _successorId;
    std::optional<Dependency> _dependency;
    double _cycleMs;
    UnitSettings _units;
    std::optional<QString> _fromId;
    DepType _type;
    QLineEdit* _offset;
};

} // namespace kvq
