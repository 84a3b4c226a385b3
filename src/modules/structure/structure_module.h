#pragma once

#include "modules/module.h"

namespace kvq {

// The structure module: its document is the project's structure document, written as
// ".struct.json" by the controller's structure commands.
class StructureModule : public ZvkModule {
public:
    QString id() const override { return QStringLiteral("structure"); }
    QString name() const override { return QStringLiteral("结构推理"); }
    QString blurb() const override { return QStringLiteral("结构树 · 装配层级 · 连接 / 冲突"); }
    QString icon() const override { return QStringLiteral("account_tree_outlined"); }
    Argb accent() const override { return 0xffa78bfa; }
    QString suffix() const override { return QStringLiteral(".struct.json"); }
    QString enterStatus() const override { return QStringLiteral("结构推理 · 从架构图生成结构树"); }

    void newDocument(AppController& controller) const override;
    // A text that is not a structure document fails before anything changes.
    void loadDocument(AppController& controller, const QByteArray& text, const QString& path) const override;
    void saveTo(AppController& controller, const QString& path) const override;
    std::optional<QString> filePath(const AppController& controller) const override;
};

} // namespace kvq
