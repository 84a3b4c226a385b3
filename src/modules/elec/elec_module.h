#pragma once

#include "modules/kept_doc_module.h"

namespace kvq {

class ElecModule : public KeptDocModule<ElecDoc, &Project::elec> {
public:
    QString id() const override { return QStringLiteral("elec"); }
    QString name() const override { return QStringLiteral("电气架构推理"); }
    QString blurb() const override { return QStringLiteral("IO 表 · 电柜清单 · 拓扑 / 简化拓扑"); }
    QString icon() const override { return QStringLiteral("electric_bolt"); }
    Argb accent() const override { return 0xffffb020; }
    QString suffix() const override { return QStringLiteral(".elec.json"); }
    QString enterStatus() const override { return QStringLiteral("电气架构推理 · IO 表 / 电柜清单 / 拓扑"); }
};

} // namespace kvq
