#pragma once

#include "model/project.h"
#include "render/paint_kit.h"
#include "render/pool_threads.h"
#include "theme/tokens.h"

#include <QFuture>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kvq {

// What every sequence painter draws from.
struct SequencePaintInput {
    Project project;
    Tokens tokens;
    QSet<QString> criticalIds; // actions on the critical path
    QSet<QString> criticalEdges; // keys fromId "->" toId of the critical dependencies
    QSet<QString> selectedIds;
};

// Whether two projects hold the same sequence document: everything the views derive their
// geometry and texts from, which leaves out the view state and the other modules' documents.
// Lists that share their data compare in constant time, as successive projects mostly do.
bool sameSequenceDocument(const Project& a, const Project& b);

// The box of a dependency route's points and arrow tip, grown by `margin` (its glow and head).
QRectF routeBox(const QList<QPointF>& points, QPointF tip, double margin);

// What a painter derived from a document (layout, routes, label and chip places, texts), kept for
// the next paints of the same document, size, palette and text resolution. Each painter keeps
// its own, per thread; a few entries let the canvas and an export of another size take turns.
// A derivation asked for ahead runs on a thread of Qt's pool while the thread that asked goes on
// (the window updating its panels after a load, say); the paint that needs it takes it from there.
template <typename Derived> class DerivedCache {
public:
    template <typename Build>
    std::shared_ptr<const Derived> get(
        const Project& project, QSizeF size, const Tokens& tokens, int dpi, Build build)
    {
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            const Entry& e = _entries[i];
            if (e.holds(project, size, tokens, dpi)) {
                _entries.move(i, 0);
                // An equal document held apart (loaded again, an edit undone) would be compared
                // item by item on every paint: the entry shares this one's data from now on.
                _entries.first().project = project;
                return _entries.first().derived;
            }
        }
        std::optional<Ahead> ahead = std::exchange(_ahead, std::nullopt);
        const bool taken = ahead && ahead->key.holds(project, size, tokens, dpi);
        _entries.prepend({ project, size, tokens, dpi,
            std::make_shared<const Derived>(taken ? ahead->result.takeResult() : build()) });
        // What is derived for another document is not waited for, nor freed here.
        if (ahead && !taken)
            freeOnPool(std::move(ahead->result));
        // The frame showing the new document need not wait for the oldest to be freed.
        if (_entries.size() > maxEntries)
            freeOnPool(_entries.takeLast());
        return _entries.first().derived;
    }

    // Starts `build` on a thread of Qt's pool for a paint soon after, unless what it derives is
    // kept or already being derived. One derivation runs ahead at a time: changes faster than the
    // paints (a drag) would otherwise leave the pool busy with documents no paint shows.
    // `build` must own all it reads.
    template <typename Build>
    void deriveAhead(const Project& project, QSizeF size, const Tokens& tokens, int dpi, Build build)
    {
        for (const Entry& e : std::as_const(_entries))
            if (e.holds(project, size, tokens, dpi))
                return;
        if (_ahead && (_ahead->key.holds(project, size, tokens, dpi) || !_ahead->result.isFinished()))
            return;
        if (_ahead)
            freeOnPool(std::move(std::exchange(_ahead, std::nullopt)->result));
        _ahead = Ahead { { project, size, tokens, dpi, {} },
            QtConcurrent::run(QThreadPool::globalInstance(), std::move(build)) };
    }

private:
    static constexpr qsizetype maxEntries = 3;
    struct Entry {
        Project project;
        QSizeF size;
        Tokens tokens;
        int dpi;
        std::shared_ptr<const Derived> derived;

        bool holds(const Project& p, QSizeF s, const Tokens& t, int d) const
        {
            return size.width() == s.width() && size.height() == s.height() && dpi == d && tokens == t
                && sameSequenceDocument(project, p);
        }
    };
    struct Ahead {
        Entry key; // without a derivation
        QFuture<Derived> result;
    };
    QList<Entry> _entries;
    std::optional<Ahead> _ahead;
};

// The view without its zoom and pan: a painter's items are made in the layout's units, and hold
// for any place of the view.
inline ViewState unplacedView(ViewState view)
{
    view.zoom = 1;
    view.panX = view.panY = 0;
    return view;
}

// The items of a painter's kept picture, made again only when what they are made from changes:
// a repaint of the same document, marks and view takes them as they are. They are made into the
// memory of the items before: the list is megabytes, and fresh memory costs a page fault every
// few kilobytes.
template <typename Derived, typename Item> class KeptItems {
public:
    struct Key {
        std::shared_ptr<const Derived> derived;
        ViewState view;
        QSet<QString> criticalIds;
        QSet<QString> criticalEdges;
        QSet<QString> selectedIds;
        std::optional<QString> selectedDep;
        QRectF area; // what reaches the device
        QTransform::TransformationType transform;
        bool operator==(const Key&) const = default;
    };

    // `make` appends the items to the empty list it is given.
    template <typename Make> const QList<Item>& get(Key key, Make make)
    {
        if (!_key || !(*_key == key)) {
            _key.reset();
            _items.clear();
            make(_items);
            _key = std::move(key);
        }
        return _items;
    }

    // The same, then `refresh` sets on the items, made or kept, what each paint sets anew (what
    // the key leaves out).
    template <typename Make, typename Refresh> const QList<Item>& get(Key key, Make make, Refresh refresh)
    {
        get(std::move(key), make);
        refresh(_items);
        return _items;
    }

    // Where only the selected actions changed since (a click), sets the kept items anew by
    // `select(items, id, selected)` for each action selected or let go, and takes the key: a
    // selection changes a few of thousands of items, which need not all be made again.
    template <typename Select> void reselect(const Key& key, Select select)
    {
        if (!_key || *_key == key)
            return;
        Key before = *_key;
        before.selectedIds = key.selectedIds;
        before.view.selectedIds = key.view.selectedIds;
        if (!(before == key))
            return;
        for (const QString& id : std::as_const(_key->selectedIds))
            if (!key.selectedIds.contains(id))
                select(_items, id, false);
        for (const QString& id : std::as_const(key.selectedIds))
            if (!_key->selectedIds.contains(id))
                select(_items, id, true);
        _key = key;
    }

private:
    std::optional<Key> _key;
    QList<Item> _items;
};

// Sets each item that `actionOf` gives the action with that id (a pointer to it, or none) to drawn
// selected or not, as its painter makes it: the item's flag and its look's number at `number`.
template <typename Item, typename ActionOf>
void markSelected(QList<Item>& items, const QString& id, bool selected, int number, ActionOf actionOf)
{
    for (Item& item : items)
        if (const Action* action = actionOf(item); action && action->id == id) {
            item.selected = selected;
            item.look.numbers[number] = double(selected);
        }
}

} // namespace kvq
