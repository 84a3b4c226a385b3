#pragma once

#include "ui/dialogs/app_dialog.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QStackedWidget;

namespace kvq {

struct HelpItem {
    QString title;
    QString body;
};

struct HelpSection {
    QString name;
    QList<HelpItem> items; // empty for the About page
};

// The eight sections of the help centre; the last is the About page.
const QList<HelpSection>& helpSections();

// The maker's web site that the About page opens, and the name it shows for it.
QUrl makerSiteUrl();
QString makerSiteName();

// The help centre: a navigation column and the selected section's page. Every page stays built
// while the dialog is open, so each keeps its scroll position.
class HelpDialog : public AppDialog {
public:
    // `openUrl` opens a web address with the system's handler; it is only ever given the maker's site.
    explicit HelpDialog(QWidget* context, std::function<void(const QUrl&)> openUrl = {});

    int selected() const { return _selected; }
    void select(int index);
    QWidget* page(int index) const;

private:
    void refreshNav();

    std::function<void(const QUrl&)> _openUrl;
    QList<QWidget*> _navItems;
    QStackedWidget* _pages;
    int _selected = 0;
};

void showHelpCentre(QWidget* context);

} // namespace kvq
