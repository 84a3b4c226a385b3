#pragma once

// The pages of the electrical workspace, one per output view. Each page is built once while the
// module is shown and refreshes in place: it rebuilds its content only when what it shows
// changed (the document, the selected cabinet), keeping its scroll positions, so a notification
// that changes nothing it shows leaves an open menu or a pressed button alone.

#include "modules/elec/domain/elec_models.h"
#include "theme/tokens.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace kvq {

class AppController;
class Clock;

// The clock whose date the report previews print.
const Clock& elecUiClock();

// The cabinet the cabinet views show: the first cabinet record with the selected code, else the
// first record, else none.
const ElecCabinetSpec* elecShownCabinet(const ElecDoc& doc, const std::optional<QString>& selected);

// What a page needs to build itself: the controller, the palette, the window to open dialogs over,
// and the page its content is made in (none: made apart). Made where it shows, a report's hundreds
// of widgets are styled once; moved there afterwards, each is styled again.
struct ElecPageContext {
    AppController& controller;
    Tokens tokens;
    QWidget* context = nullptr;
    QWidget* host = nullptr;
};

// A page that rebuilds its content from the controller when its inputs change.
class ElecPage : public QWidget {
public:
    using Build = std::function<QWidget*(const ElecPageContext&)>;
    ElecPage(ElecPageContext ctx, Build build, QWidget* parent = nullptr);

    // Rebuilds when the document or the selected cabinet changed since the last build.
    void refresh();
    int builds() const { return _builds; }

private:
    ElecPageContext _ctx;
    Build _build;
    QVBoxLayout* _root;
    QWidget* _content = nullptr;
    // Held, not only compared: a document freed while the page shows it could give its address
    // to a later one, which would then pass for unchanged.
    ElecDocPtr _builtDoc;
    std::optional<QString> _builtCabinet;
    int _builds = 0;
};

// ---- Page bodies, each a fresh widget for the current document

QWidget* buildElecDevicePage(const ElecPageContext& ctx);
QWidget* buildElecMechanismPage(const ElecPageContext& ctx);
QWidget* buildElecZonePage(const ElecPageContext& ctx);
QWidget* buildElecCabinetListPage(const ElecPageContext& ctx);
QWidget* buildElecCabinetLayoutView(const ElecPageContext& ctx);
QWidget* buildElecCabinetSelectionView(const ElecPageContext& ctx);
QWidget* buildElecSizingPage(const ElecPageContext& ctx);
QWidget* buildElecInstallationPage(const ElecPageContext& ctx);
QWidget* buildElecIoPage(const ElecPageContext& ctx);
// A report preview with a header: on a sheet of paper or plain.
QWidget* buildElecMarkdownPage(const Tokens& tokens, const QString& title, const QString& markdown,
    const QList<QWidget*>& actions, bool paper, QWidget* host = nullptr);
// The cabinet layout of one cabinet, plain or as the installation drawing.
QWidget* buildElecCabinetLayoutPage(
    const ElecPageContext& ctx, const ElecCabinetSpec& cabinet, bool installation);

// The drop-down "切换柜 <code> ▼" that selects another cabinet and keeps the view.
QWidget* elecCabinetSwitcher(const ElecPageContext& ctx, const ElecCabinetSpec& shown);

// Opens the device dialog and stores its device: added when there was no `existing`, else updated.
void openElecDevice(const ElecPageContext& ctx, const std::optional<ElecDeviceSpec>& existing);

} // namespace kvq
