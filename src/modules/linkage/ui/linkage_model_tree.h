#pragma once

// The model tree of the mechanism right panel: every element grouped by kind, with selection,
// visibility, deletion and the edit dialog. Its open flag, collapse-all generation, group expansion
// (by title) and scroll position live as long as the tree tab is shown. The groups and rows are a
// virtual list: only the entries on screen are described and drawn, so a group of ten thousand
// elements opens at once.

#include "modules/linkage/ui/linkage_panel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QAbstractScrollArea;
class QListView;

namespace kvq {

// The kinds of the tree's groups, in the tree's order.
enum class LinkTreeKind {
    points,
    bars,
    gears,
    cams,
    eccentrics,
    springs,
    dampers,
    dimensions,
    constraints,
    motors,
    meshes,
    lines
};

// One group of the tree: its kind, title, icon and number of rows.
struct LinkTreeGroup {
    LinkTreeKind kind = LinkTreeKind::points;
    QString title;
    QString icon;
    int count = 0;
};

// One row: the element's icon, id, title and second line (empty for none).
struct LinkTreeRow {
    QString icon;
    QString id;
    QString title;
    QString sub;
};

// The groups of the document, in the tree's order; empty groups left out.
QList<LinkTreeGroup> linkageTreeGroups(const LinkageDoc& doc);
// Row `index` of the group of that kind.
LinkTreeRow linkageTreeRow(const LinkageDoc& doc, LinkTreeKind kind, int index);

// The entries of the open tree, one list item each: the group headers, the rows of the expanded
// groups, or the line of an empty document. Texts are described when the view asks for them.
class LinkageTreeModel : public QAbstractListModel {
public:
    enum class Entry { group, row, empty };
    enum Role {
        keyRole = Qt::UserRole + 1, // the entry's stable identity: "tree-group-" + title, "tree-" + id
        subRole, // a row's second line
        iconRole,
        idRole, // a row's element id, a group's title
        entryRole, // Entry
        selectedRole,
        hiddenRole,
        expandedRole, // a group's
        groupEndRole, // the last entry of its group's card
        lastGroupRole, // the entry belongs to the last group
        twoLinesRole, // a row with a second line
    };

    // Shows the document's groups, the rows of the expanded ones. An unchanged list of entries only
    // repaints; a changed one is laid out anew, and then show() returns true.
    bool show(const LinkageDocPtr& doc, const QStringList& selection, const QHash<QString, bool>& expanded);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The entry with that key, or an invalid index.
    QModelIndex indexOfKey(const QString& key) const;

private:
    struct Item {
        Entry entry = Entry::empty;
        int group = 0;
        int index = 0; // the row's place in its group
        bool groupEnd = false;
        bool operator==(const Item&) const = default;
    };
    const LinkTreeRow& _row(int at) const;

    LinkageDocPtr _doc;
    QSet<QString> _selected;
    QHash<QString, bool> _expanded;
    QList<LinkTreeGroup> _groups;
    QList<Item> _items;
    mutable QHash<int, LinkTreeRow> _rows; // described rows by item, until the document changes
};

class LinkageModelTreePanel : public QWidget {
public:
    explicit LinkageModelTreePanel(const LinkagePanelEnv& env);

    void refresh();
    bool isOpen() const { return _open; }
    int collapseGeneration() const { return _collapseGeneration; }
    LinkItem* header() const { return _header; }
    QListView* view() const { return _view; }
    LinkageTreeModel* model() const { return _model; }
    QAbstractScrollArea* scrollArea() const;
    // Where the entry with that key, or the eye ("tree-eye-" + id) or delete ("tree-del-" + id)
    // button of a row, stands in the list's viewport once scrolled into sight; empty when there is
    // none.
    QRect showItem(const QString& key);

    // The groups of the controller's document, in the tree's order; empty groups left out.
    QList<LinkTreeGroup> _modelTree() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The list is as high as the window less 220 px, held to 260 .. 1200, and follows its resizes.
    void _fitListHeight();
    void _treeContextMenu(const QString& id, QPoint position);
    void _tap(const QModelIndex& index, QPoint at);
    LinkNode _headerNode() const;
    void _toggleOpen();
    void _collapseAll();

    LinkagePanelEnv _env;
    bool _open = true;
    int _collapseGeneration = 0;
    int _shownGeneration = 0;
    QHash<QString, bool> _expanded;
    LinkItem* _header = nullptr;
    QListView* _view = nullptr;
    LinkageTreeModel* _model = nullptr;
    QPointer<QWidget> _window; // whose resizes the list height follows
};

} // namespace kvq
