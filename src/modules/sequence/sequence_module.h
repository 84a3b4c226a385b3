#pragma once

#include "modules/module.h"

namespace kvq {

// The sequence project: its document is the whole project.
class SequenceModule : public ZvkModule {
public:
    QString id() const override { return QStringLiteral("sequence"); }
    QString name() const override { return QStringLiteral("时序图"); }
    QString blurb() const override { return QStringLiteral("PLC 节拍 · 三视图"); }
    QString icon() const override { return QStringLiteral("waterfall_chart"); }
    Argb accent() const override { return 0xff4cc9f0; }
    QString suffix() const override { return QStringLiteral(".seq.json"); }

    void newDocument(AppController& controller) const override;
    void loadDocument(AppController& controller, const QByteArray& text, const QString& path) const override;
    void saveTo(AppController& controller, const QString& path) const override;
    std::optional<QString> filePath(const AppController& controller) const override;
    // True while the flow chart is shown.
    bool isReadOnly(const AppController& controller) const override;

    // The Delete key: deletes the selected action unless the view is read-only.
    void deleteKey(AppController& controller) const;
};

} // namespace kvq
