#pragma once

#include "modules/module.h"
#include "state/app_controller.h"
#include "text/json_io.h"

namespace kvq {

// The document operations of a module whose document is one member of the Project, written in
// its own JSON format. A module's own command family takes these over when it lands.
template <class Doc, std::shared_ptr<const Doc> Project::*member> class KeptDocModule : public ZvkModule {
public:
    void newDocument(AppController& c) const override { install(c, Doc::empty(), std::nullopt, true); }
    void loadDocument(AppController& c, const QByteArray& text, const QString& path) const override
    {
        install(c, Doc::fromJson(parseJson(text)), path, false);
    }
    void saveTo(AppController& c, const QString& path) const override
    {
        c.saveDocumentFile(id(), path, (c.project().*member)->encode());
    }
    std::optional<QString> filePath(const AppController& c) const override { return c.filePath(id()); }

private:
    void install(
        AppController& c, std::shared_ptr<const Doc> doc, std::optional<QString> path, bool dirty) const
    {
        Project next = c.project();
        next.*member = std::move(doc);
        c.clearHistory();
        c.replaceProject(std::move(next));
        c.setFilePath(id(), std::move(path));
        c.setDirty(id(), dirty);
        c.notify();
    }
};

} // namespace kvq
