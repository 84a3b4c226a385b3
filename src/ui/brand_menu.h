#pragma once

// The first item of the toolbar: the logo and the active module's name; it opens a menu to go
// home, switch modules or open the software settings, and hands the chosen command to the shell.

#include "modules/module_registry.h"

#include <QFrame>

#include <functional>

class QLabel;

namespace kvq {

// The left edge of the menu panel (204 wide) under a button at buttonLeft in an overlay that wide.
int brandMenuLeft(int buttonLeft, int overlayWidth);

class BrandMenuButton : public QFrame {
public:
    using Command = std::function<void(const QString&)>;
    BrandMenuButton(std::function<QList<ModulePtr>()> modules, Command onCommand, QWidget* parent = nullptr);

    // The active module (none on the home page) and the toolbar's compact layout.
    void refresh(const ModulePtr& active, bool compact);
    QString label() const;
    // Shows the menu and hands on the chosen command.
    void open();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<QList<ModulePtr>()> _modules;
    Command _onCommand;
    ModulePtr _active;
    QLabel* _label;
    QLabel* _second;
};

} // namespace kvq
