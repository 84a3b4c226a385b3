#pragma once

#include "modules/kept_doc_module.h"

namespace kvq {

class StructureModule : public KeptDocModule<StructureDoc, &Project::structure> {
public:
    QString id() const override { return QStringLiteral("structure"); }
    QString name() const override { return QStringLiteral("结构推理"); }
    QString blurb() const override { return QStringLiteral("结构树 · 装配层级 · 连接 / 冲突"); }
    QString icon() const override { return QStringLiteral("account_tree_outlined"); }
    Argb accent() const override { return 0xffa78bfa; }
    QString suffix() const override { return QStringLiteral(".struct.json"); }
    QString enterStatus() const override { return QStringLiteral("结构推理 · 从架构图生成结构树"); }
};

} // namespace kvq
