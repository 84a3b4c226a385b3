/*
 * Names a document after the controller's current project by default, and makes a planned module
 * refuse to load.
 */
#include "modules/module.h"

#include "state/app_controller.h"
#include "text/json_io.h"

namespace kvq {

QString ZvkModule::documentName(const AppController& controller) const
{
    return controller.project().name;
}

PlannedModule::PlannedModule(
    QString id, QString name, QString icon, Argb accent, QString suffix, QString blurb)
    : _id(std::move(id))
    , _name(std::move(name))
    , _icon(std::move(icon))
    , _accent(accent)
    , _suffix(std::move(suffix))
    , _blurb(std::move(blurb))
{
}

void PlannedModule::loadDocument(AppController&, const QByteArray&, const QString&) const
{
    // Uses the decoder's exception type, so a caller of loadDocument handles this refusal like an
    // unreadable file.
    throw JsonError(_name + QStringLiteral("尚不可用"));
}

} // namespace kvq
