#pragma once

// The model tree of the mechanism right panel: every element grouped by kind, with selection,
// visibility, deletion and the edit dialog. Its open flag, collapse-all generation, group expansion
// (by title) and scroll position live as long as the tree tab is shown.

#include "modules/linkage/ui/linkage_panel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace kvq {

// One group of the tree: its title, icon, number of rows and, while it is expanded, the rows.
struct LinkTreeGroup {
    QString title;
    QString icon;
    int count = 0;
    QList<LinkNode> rows;
};

class LinkageModelTreePanel : public QWidget {
public:
    explicit LinkageModelTreePanel(const LinkagePanelEnv& env);

    void refresh();
    bool isOpen() const { return _open; }
    int collapseGeneration() const { return _collapseGeneration; }
    LinkItem* header() const { return _header; }
    LinkItem* list() const { return _list; }
    QScrollArea* scrollArea() const { return _scroll; }

    // The groups of the controller's document, in the tree's order; empty groups left out.
    QList<LinkTreeGroup> _modelTree() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The list is as high as the window less 220 px, held to 260 .. 1200, and follows its resizes.
    void _fitListHeight();
    LinkNode _treeGroup(const LinkTreeGroup& group) const;
    LinkNode _treeRow(
        const QString& icon, const QString& id, const QString& title, const QString& sub = {}) const;
    void _treeContextMenu(const QString& id, QPoint position);
    LinkNode _headerNode() const;
    void _toggleOpen();
    void _collapseAll();

    LinkagePanelEnv _env;
    bool _open = true;
    int _collapseGeneration = 0;
    QHash<QString, bool> _expanded;
    LinkItem* _header = nullptr;
    LinkItem* _list = nullptr;
    QScrollArea* _scroll = nullptr;
    QPointer<QWidget> _window; // whose resizes the list height follows
};

} // namespace kvq
