#pragma once

#include "modules/module.h"

namespace kvq {

// The electrical module: its document is the project's electrical document, written as
// ".elec.json" by the controller's electrical commands.
class ElecModule : public ZvkModule {
public:
    QString id() const override { return QStringLiteral("elec"); }
    QString name() const override { return QStringLiteral("电气架构推理"); }
    QString blurb() const override { return QStringLiteral("IO 表 · 电柜清单 · 拓扑 / 简化拓扑"); }
    QString icon() const override { return QStringLiteral("electric_bolt"); }
    Argb accent() const override { return 0xffffb020; }
    QString suffix() const override { return QStringLiteral(".elec.json"); }
    QString enterStatus() const override { return QStringLiteral("电气架构推理 · IO 表 / 电柜清单 / 拓扑"); }

    void newDocument(AppController& controller) const override;
    // A text that does not decode throws before the controller is touched.
    void loadDocument(AppController& controller, const QByteArray& text, const QString& path) const override;
    void saveTo(AppController& controller, const QString& path) const override;
    std::optional<QString> filePath(const AppController& controller) const override;
};

} // namespace kvq
