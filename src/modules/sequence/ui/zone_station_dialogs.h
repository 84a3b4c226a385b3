#pragma once

// The list editors of the phase zones and the stations. Each edits a copy of its list and hands
// the whole list to one controller command on "确定". A row keeps its text fields (and the
// focus) while its own item is edited; after a removal, a move or a reset every row shows the
// item now at its position.

#include "model/project.h"
#include "ui/dialogs/app_dialog.h"

#include <QList>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace kvq {

class AppController;

class ZoneRow : public QWidget {
    Q_OBJECT
public:
    // The callbacks get the row, whose place in the list may have changed since it was made.
    ZoneRow(const PhaseZone& zone, std::function<void(ZoneRow*, const PhaseZone&)> onChange,
        std::function<void(ZoneRow*)> onDelete, QWidget* parent = nullptr);

    // Shows the zone in the fields (after the list changed around the row, never while typing).
    void showZone(const PhaseZone& zone);
    const PhaseZone& zone() const { return _zone; }

    // A whole angle without decimals, any other in its shortest form.
    static QString _fmt(double angle);

private:
    QLineEdit* _field(const QString& objectName, const QString& hint);
    void _emit();

    PhaseZone _zone;
    std::function<void(ZoneRow*, const PhaseZone&)> _onChange;
    QLineEdit* _name;
    QLineEdit* _start;
    QLineEdit* _end;
};

class PhaseZoneDialog : public AppDialog {
public:
    PhaseZoneDialog(QWidget* context, AppController& controller);

    const QList<PhaseZone>& zones() const { return _zones; }

private:
    void _add();
    void _remove(int index);
    void _update(int index, const PhaseZone& zone);
    void _restore();
    void _sync();
    void _save();

    AppController& _controller;
    QList<PhaseZone> _zones;
    QList<ZoneRow*> _rows;
    QVBoxLayout* _list;
    QLabel* _empty;
};

class StationRow : public QWidget {
    Q_OBJECT
public:
    // Each gets the row, whose place in the list may have changed since it was made.
    struct Callbacks {
        std::function<void(StationRow*, const Station&)> changed;
        std::function<void(StationRow*)> moveUp;
        std::function<void(StationRow*)> moveDown;
        std::function<void(StationRow*)> remove;
    };

    StationRow(const Station& station, bool first, bool last, bool removable, Callbacks callbacks,
        QWidget* parent = nullptr);

    // Shows the station and the row's place (after the list changed, never while typing).
    void showStation(const Station& station, bool first, bool last, bool removable);
    const Station& station() const { return _station; }

private:
    void _change(const Station& station);
    void _paintSwatch();

    Station _station;
    Callbacks _callbacks;
    QToolButton* _swatch;
    QLabel* _id;
    QLineEdit* _name;
    QToolButton* _up;
    QToolButton* _down;
    QToolButton* _delete;
};

class StationDialog : public AppDialog {
public:
    StationDialog(QWidget* context, AppController& controller);

    const QList<Station>& stations() const { return _stations; }
    QString _nextId() const;

private:
    void _add();
    void _remove(int index);
    void _move(int index, int step);
    void _update(int index, const Station& station);
    void _sync();
    void _save();

    AppController& _controller;
    QList<Station> _stations;
    QList<StationRow*> _rows;
    QVBoxLayout* _list;
    QLabel* _count;
};

} // namespace kvq
