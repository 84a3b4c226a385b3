/*
 * Describes the mechanism module to the application through fixed texts, an icon and a colour, and
 * declares the four document operations. These work on the controller passed in, so the class adds
 * no fields.
 */
#pragma once

#include "modules/module.h"

namespace kvq {

// The mechanism module: its document is the project's linkage document, written as
// ".linkage.json" by the controller's mechanism commands.
class LinkageModule : public ZvkModule {
public:
    QString id() const override { return QStringLiteral("linkage"); }
    QString name() const override { return QStringLiteral("机构仿真"); }
    QString blurb() const override { return QStringLiteral("四杆 · 齿轮 · 凸轮 · 运动仿真"); }
    QString icon() const override { return QStringLiteral("precision_manufacturing_outlined"); }
    // Alpha comes first: ff is opaque, followed by red ff, green 8a and blue 5c.
    Argb accent() const override { return 0xffff8a5c; }
    // Holds two dots, so taking just the last extension would give .json.
    QString suffix() const override { return QStringLiteral(".linkage.json"); }
    QString enterStatus() const override { return QStringLiteral("机构仿真 · 机架 / 杆件 / 滑块 / 原动件"); }

    void newDocument(AppController& controller) const override;
    void loadDocument(AppController& controller, const QByteArray& text, const QString& path) const override;
    void saveTo(AppController& controller, const QString& path) const override;
    std::optional<QString> filePath(const AppController& controller) const override;
};

} // namespace kvq
