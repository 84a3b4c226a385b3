#pragma once

// What the mechanism panel files share: number prompts that apply their answer through a command,
// the texts of element kinds and the palette roles the panels paint with.

#include "modules/linkage/domain/linkage_doc.h"
#include "modules/linkage/ui/linkage_dialogs.h"
#include "modules/linkage/ui/linkage_panel.h"
#include "text/number_format.h"
#include "ui/panel_nodes.h"

#include <functional>

namespace kvq {

// Runs `open` once the tap that asked for it is over, while the panel's context still exists. The
// dialogs are modal: the panel may refresh behind them, so `open` captures ids and values only.
void linkOpenLater(const LinkagePanelEnv& env, std::function<void(QWidget* context)> open);

// The number prompt; a returned number goes to `apply`, a cancelled prompt does nothing.
void linkPromptNumber(const LinkagePanelEnv& env, const QString& title, double initial,
    const LinkageNumberTexts& texts, std::function<void(double)> apply);

// A muted hint that wraps.
LinkNode linkHint(const Tokens& t, const QString& text, double size = 11, double lineHeight = 1.5);
// A framed card with a semibold title above the children.
LinkNode linkTitledCard(const Tokens& t, const QString& title, QList<LinkNode> children, const QString& key);
// A tappable icon.
LinkNode linkIconTap(
    const QString& icon, Argb color, std::function<void()> onTap, const QString& key = {}, double size = 16);

inline QString fmt(double value, int decimals)
{
    return formatFixed(value, decimals);
}

// Degrees of a stored angle in radians.
double linkDegrees(double radians);

QString linkDimensionUnit(const LinkDimension& dimension);

// The property editor card of the element with that id (the first kind holding it), or nothing for
// lines, meshes and ids that name nothing.
std::optional<LinkNode> linkageEditorFor(const LinkagePanelEnv& env, const Tokens& t, const QString& id);
// The cards of every selected element, kind by kind.
QList<LinkNode> linkageSelectedEditors(const LinkagePanelEnv& env, const Tokens& t);
// The modal dialog around one element's card, rebuilt on every notification until it is closed.
void openLinkageEditDialog(const LinkagePanelEnv& env, const QString& id);

} // namespace kvq
