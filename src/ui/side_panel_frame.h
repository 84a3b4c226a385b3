#pragma once

#include "modules/module_ui.h"
#include "theme/tokens.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace kvq {

// How a module's side panel is framed.
struct SidePanelLook {
    QString name; // object name of the frame
    QString title;
    QString titleName; // object name of the title label
    bool scrolls = true; // the body scrolls vertically inside the frame
    int shadowWidth = 10; // of a floating panel, towards the workspace
    QColor shadow; // where the shadow starts; it fades to nothing
    Argb floatingBorder = 0;
};

// A side panel: its title and the shell's panel controls above the body. Docked, a dividing line
// on its inner edge; floating, a frame all round and a shadow towards the workspace.
class SidePanelFrame : public QWidget {
public:
    SidePanelFrame(const ModuleUiContext& ctx, bool left, bool floating, SidePanelLook look, QWidget* body);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tokens _tokens;
    bool _left;
    bool _floating;
    SidePanelLook _look;
};

} // namespace kvq
