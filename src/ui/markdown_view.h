#pragma once

#include "theme/tokens.h"

#include <QMargins>
#include <QScrollArea>

namespace kvq {

// A read-only view of Markdown text as a scrolling column of styled blocks, in the colours of the
// given palette. Its owner makes it anew when it rebuilds.
class MarkdownView : public QScrollArea {
public:
    MarkdownView(
        const QString& markdown, const QMargins& insets, const Tokens& tokens, QWidget* parent = nullptr);
};

} // namespace kvq
