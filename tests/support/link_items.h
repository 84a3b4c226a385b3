#pragma once

#include "ui/panel_nodes.h"

#include <QStringList>

namespace kvq::test {

// Every text of the items below `root`, depth first.
inline QStringList allTexts(const LinkItem* root)
{
    QStringList out;
    for (const LinkItem* item : root->items()) {
        if (!item->text().isEmpty())
            out.append(item->text());
        out += allTexts(item);
    }
    return out;
}

// The first item with that text below `root`, or null.
inline LinkItem* byText(const LinkItem* root, const QString& text)
{
    const QList<LinkItem*> found = root->findText(text);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace kvq::test
