#pragma once

#include "theme/tokens.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace kvq {

class AppController;
class ArchSlot;

// The layers section of the architecture right panel: the title with "新建", then one row per
// layer (visibility, lock, colour dot, name, delete). The rows are built anew only when a layer,
// the active layer or the number of layers changes. A row's tap makes its layer active, a double
// tap renames it; the colour dot opens the layer colour dialog.
class ArchLayersSection : public QWidget {
public:
    ArchLayersSection(AppController& controller, const Tokens& t, QWidget* dialogContext);
    void refresh();

private:
    QWidget* _rows();
    QWidget* _layerRow(const QString& id, int index);
    void _renameLayer(const QString& id);
    void _pickLayerColor(const QString& id);

    AppController& _c;
    Tokens _t;
    QPointer<QWidget> _context;
    ArchSlot* _slot;
};

// The modal "图层颜色" dialog: the palette's colours as circles, the current one ringed; the chosen
// colour, or nothing for "取消".
std::optional<Argb> askArchLayerColor(QWidget* context, const Tokens& t, Argb current);

} // namespace kvq
