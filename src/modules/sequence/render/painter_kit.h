#pragma once

#include "model/project.h"
#include "render/paint_kit.h"
#include "render/pool_threads.h"
#include "theme/tokens.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>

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
template <typename Derived> class DerivedCache {
public:
    template <typename Build>
    std::shared_ptr<const Derived> get(
        const Project& project, QSizeF size, const Tokens& tokens, int dpi, Build build)
    {
        for (qsizetype i = 0; i < _entries.size(); ++i) {
            const Entry& e = _entries[i];
            if (e.size.width() == size.width() && e.size.height() == size.height() && e.dpi == dpi
                && e.tokens == tokens && sameSequenceDocument(e.project, project)) {
                _entries.move(i, 0);
                // An equal document held apart (loaded again, an edit undone) would be compared
                // item by item on every paint: the entry shares this one's data from now on.
                _entries.first().project = project;
                return _entries.first().derived;
            }
        }
        _entries.prepend({ project, size, tokens, dpi, std::make_shared<const Derived>(build()) });
        // The frame showing the new document need not wait for the oldest to be freed.
        if (_entries.size() > maxEntries)
            freeOnPool(_entries.takeLast());
        return _entries.first().derived;
    }

private:
    static constexpr qsizetype maxEntries = 3;
    struct Entry {
        Project project;
        QSizeF size;
        Tokens tokens;
        int dpi;
        std::shared_ptr<const Derived> derived;
    };
    QList<Entry> _entries;
};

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
