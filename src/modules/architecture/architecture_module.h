/*
 * Describes the architecture module to its host: fixed texts, an icon name, an accent colour and a
 * file suffix are answered inline, while the document operations receive the controller as an
 * argument. The overrides are const and the class declares no fields of its own.
 */
#pragma once

#include "modules/module.h"

namespace kvq {

// The architecture module: its document is the project's architecture diagram, written as
// ".arch.json" by the controller's architecture commands.
class ArchitectureModule : public ZvkModule {
public:
    QString id() const override { return QStringLiteral("architecture"); }
    QString name() const override { return QStringLiteral("架构图"); }
    QString blurb() const override { return QStringLiteral("手绘识别 · 图形库 · 机构块"); }
    QString icon() const override { return QStringLiteral("schema_outlined"); }
    Argb accent() const override { return 0xff34d399; }
    // A suffix of two parts: QFileInfo::suffix() yields just "json" for such a file name, so
    // comparisons need the end of the whole name.
    QString suffix() const override { return QStringLiteral(".arch.json"); }
    QString enterStatus() const override { return QStringLiteral("架构图设计 · 手绘识别"); }

    void newDocument(AppController& controller) const override;
    void loadDocument(AppController& controller, const QByteArray& text, const QString& path) const override;
    void saveTo(AppController& controller, const QString& path) const override;
    std::optional<QString> filePath(const AppController& controller) const override;
};

} // namespace kvq
