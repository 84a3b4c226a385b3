#pragma once

#include "modules/kept_doc_module.h"

namespace kvq {

class ArchitectureModule : public KeptDocModule<ArchDoc, &Project::arch> {
public:
    QString id() const override { return QStringLiteral("architecture"); }
    QString name() const override { return QStringLiteral("架构图"); }
    QString blurb() const override { return QStringLiteral("手绘识别 · 图形库 · 机构块"); }
    QString icon() const override { return QStringLiteral("schema_outlined"); }
    Argb accent() const override { return 0xff34d399; }
    QString suffix() const override { return QStringLiteral(".arch.json"); }
    QString enterStatus() const override { return QStringLiteral("架构图设计 · 手绘识别"); }
};

} // namespace kvq
