#pragma once

#include "modules/kept_doc_module.h"

namespace kvq {

class LinkageModule : public KeptDocModule<LinkageDoc, &Project::linkage> {
public:
    QString id() const override { return QStringLiteral("linkage"); }
    QString name() const override { return QStringLiteral("机构仿真"); }
    QString blurb() const override { return QStringLiteral("四杆 · 齿轮 · 凸轮 · 运动仿真"); }
    QString icon() const override { return QStringLiteral("precision_manufacturing_outlined"); }
    Argb accent() const override { return 0xffff8a5c; }
    QString suffix() const override { return QStringLiteral(".linkage.json"); }
    QString enterStatus() const override { return QStringLiteral("机构仿真 · 机架 / 杆件 / 滑块 / 原动件"); }
};

} // namespace kvq
