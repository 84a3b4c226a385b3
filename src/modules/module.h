#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kvq {

class AppController;

// One design module as the shell and the controller see it: identity and document operations.
// Its screen builders are the module's ModuleUi (modules/module_ui.h), found by the same id.
class ZvkModule {
public:
    virtual ~ZvkModule() = default;

    virtual QString id() const = 0;
    virtual QString name() const = 0;
    // One line on the module's card.
    virtual QString blurb() const = 0;
    // The Material Design icon's name ("waterfall_chart").
    virtual QString icon() const = 0;
    virtual Argb accent() const = 0;
    // The file extension with its leading point.
    virtual QString suffix() const = 0;
    virtual QString enterStatus() const { return name() + QStringLiteral("设计"); }
    virtual bool available() const { return true; }
    virtual bool hasLeftPanel() const { return true; }
    virtual bool hasRightPanel() const { return true; }

    // Creates a new document of the module and makes it current.
    virtual void newDocument(AppController& controller) const = 0;
    // Decodes the file text as the module's document and installs it with the path; throws the
    // decoder's JsonError.
    virtual void loadDocument(
        AppController& controller, const QByteArray& text, const QString& path) const = 0;
    // Writes the module's document to the path; throws FileError or JsonError.
    virtual void saveTo(AppController& controller, const QString& path) const = 0;
    virtual std::optional<QString> filePath(const AppController& controller) const = 0;
    // Proposed, with the suffix, as the name of a document without a file.
    virtual QString documentName(const AppController& controller) const;
    // The current view cannot be edited; undo and redo are then disabled.
    virtual bool isReadOnly(const AppController& controller) const { return false; }
};

// A module that is listed but cannot be started.
class PlannedModule : public ZvkModule {
public:
    PlannedModule(QString id, QString name, QString icon, Argb accent, QString suffix, QString blurb);

    QString id() const override { return _id; }
    QString name() const override { return _name; }
    QString blurb() const override { return _blurb; }
    QString icon() const override { return _icon; }
    Argb accent() const override { return _accent; }
    QString suffix() const override { return _suffix; }
    bool available() const override { return false; }

    // Reached only through a hand-edited recent list: nothing is created, opening is refused and
    // saving writes nothing.
    void newDocument(AppController&) const override { }
    void loadDocument(AppController&, const QByteArray&, const QString&) const override;
    void saveTo(AppController&, const QString&) const override { }
    std::optional<QString> filePath(const AppController&) const override { return std::nullopt; }

private:
    QString _id;
    QString _name;
    QString _icon;
    Argb _accent;
    QString _suffix;
    QString _blurb;
};

} // namespace kvq
