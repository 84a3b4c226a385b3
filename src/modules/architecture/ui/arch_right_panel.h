#pragma once

#include "modules/module_ui.h"
#include "theme/tokens.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace kvq {

class AppController;
class ArchLayersSection;
class ArchSlot;
struct ArchShape;

// The architecture module's right panel body: the card of the selection, the layers and the
// statistics. The card is built anew only when what it shows changes; its buttons look their
// element up again when tapped, so they always act on the current record.
class ArchRightBody : public QWidget {
public:
    explicit ArchRightBody(const ModuleUiContext& ctx);
    void refresh();

private:
    QWidget* _emptyCard();
    QWidget* _shapeCard(const ArchShape& shape);
    QWidget* _connectorCard(const QString& id);
    QWidget* _inkCard(const QString& id);
    QWidget* _multipleCard(int count);
    void _editText(const QString& id);
    void _editConnLabel(const QString& id);

    AppController& _c;
    Tokens _t;
    QPointer<QWidget> _context;
    ArchSlot* _selection;
    ArchLayersSection* _layers;
    QLabel* _stats;
};

} // namespace kvq
