/*
 * Declares the page widget, the callbacks through which its owner reacts to clicks, and the time
 * format of the recent rows. The page edits the recent list itself but leaves opening, settings,
 * help and updates to the callbacks.
 */
#pragma once

// The start page: a new document of every module, opening a document, the recent documents, and
// the settings, help and update actions.

#include "modules/module_registry.h"
#include "persistence/recent_store.h"

#include <QScrollArea>
#include <functional>

class QVBoxLayout;

namespace kvq {

// Any of these may be left empty; they are tested before the call, and the click then has no
// effect.
struct HomeActions {
    std::function<void(const ModulePtr&)> onStartModule;
    std::function<void()> onOpenDocument;
    std::function<void(const ModulePtr&, const RecentDoc&)> onOpenRecent;
    std::function<void()> onSettings;
    std::function<void()> onHelp;
    std::function<void()> onUpdate;
};

// "2026-03-07 09:05" in local time.
QString recentTimeText(const QDateTime& at);

class HomeView : public QScrollArea {
public:
    HomeView(RecentStore recent, QList<ModulePtr> modules,
        std::function<ModulePtr(const QString&)> moduleById, HomeActions actions, QWidget* parent = nullptr);

    const QList<RecentDoc>& shownRecent() const { return _shown; }
    void removeRecent(const RecentDoc& doc);
    void clearRecent();

private:
    QWidget* header();
    QWidget* sectionTitle(const QString& title, const QString& note, QWidget* trailing = nullptr);
    QWidget* moduleCard(const ModulePtr& module);
    QWidget* openRow();
    QWidget* recentRow(const RecentDoc& doc);
    void showRecent();

    RecentStore _recent;
    QList<ModulePtr> _modules;
    // Must be set; a null result marks a recent document whose module is unknown.
    std::function<ModulePtr(const QString&)> _moduleById;
    HomeActions _actions;
    // The entries on screen, loaded once in the constructor and then changed in step with _recent.
    QList<RecentDoc> _shown;
    QWidget* _clearButton = nullptr;
    QVBoxLayout* _recentList = nullptr;
};

} // namespace kvq
