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

    // The texts it shows outside its tables, in order, as plain text: headings, paragraphs, quotes,
    // list markers and items, code blocks and their captions.
    QStringList texts() const;
};

} // namespace kvq
