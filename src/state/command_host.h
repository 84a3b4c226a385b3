#pragma once

#include "model/project.h"

#include <QString>
#include <optional>

namespace kvq {

// What a module's command family may do to the controller. Each family is a class in its module
// folder (modules/sequence/sequence_commands ...), holds its own editing state and reaches the
// core only through this.
class CommandHost {
public:
    virtual ~CommandHost() = default;

    virtual const Project& project() const = 0;
    virtual std::optional<QString> moduleId() const = 0;
    // Set once the controller is disposed: frames and deferred notifications stop then.
    virtual bool disposed() const = 0;

    // The undoable replacement of the whole project: undo entry, redo cleared, lane floor, the
    // changed documents marked unsaved, status when given, critical path, one notification.
    virtual void _mutate(Project next, std::optional<QString> status = std::nullopt) = 0;
    // Replaces the project without an undo entry, without the dirty flag and without notifying
    // (view, tool and selection state, simulation frames).
    virtual void replaceProject(Project next) = 0;
    // Pushes the current project onto the undo list by the mutation step's rule and clears the
    // redo list, without notifying (the start of an eraser drag).
    virtual void pushUndo() = 0;
    // Clears both whole-project lists (a module creates or opens its document).
    virtual void clearHistory() = 0;

    // Marks or clears the unsaved changes of one module's document ("sequence", "architecture",
    // "linkage", "structure", "elec").
    virtual void setDirty(const QString& moduleId, bool dirty) = 0;
    // Sets the status text without notifying; the command ends with notify().
    virtual void setStatusText(const QString& text) = 0;
    virtual void notify() = 0;

    virtual std::optional<QString> filePath(const QString& moduleId) const = 0;
    virtual void setFilePath(const QString& moduleId, std::optional<QString> path) = 0;

    // A module document's explicit save: ".bak" copy, the bytes written, the module's path set,
    // its unsaved mark cleared, the save time noted, status "已保存 <name>（含 .bak 备份）", the
    // snapshot recorded (clean when nothing else is unsaved), one notification. Throws FileError, leaving
    // everything as it was.
    virtual void saveDocumentFile(const QString& moduleId, const QString& path, const QByteArray& bytes) = 0;

    // The mechanism simulation's running flag, kept by the core so that leaving the mechanism
    // module stops it; set here without notifying.
    virtual bool linkageRunning() const = 0;
    virtual void setLinkageRunningFlag(bool running) = 0;
    // The drawing colour that new mechanism and architecture elements take.
    virtual Argb drawColor() const = 0;
};

} // namespace kvq
