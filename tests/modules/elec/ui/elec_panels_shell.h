#pragma once

// The application's shell with the electrical module started from its home card, and readers of
// the node panels, the toolbar and the status bar it shows.

#include "ai/ai_config.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "modules/elec/elec_commands.h"
#include "modules/elec/ui/elec_left_panel.h"
#include "modules/sequence/sequence_shell.h"
#include "support/link_items.h"
#include "ui/widgets.h"

namespace kvq::test {

// Sets an AI key for the process's settings while it lives; the key is removed again after.
struct ScopedAiKey {
    explicit ScopedAiKey(const QString& key) { AiConfig::instance().save(key); }
    ~ScopedAiKey() { AiConfig::instance().clearApiKey(); }
};

struct ElecPanelsShell : SequenceShell {
    ElecPanelsShell()
        : SequenceShell({ QStringLiteral("sequence"), QStringLiteral("elec") })
    {
        rules.load();
        controller->elec().setRuleConfig(rules);
        QTest::mouseClick(withAccessibleName(shell, QStringLiteral("moduleCard"), QStringLiteral("elec")),
            Qt::LeftButton);
        settle();
    }

    AppController& c() const { return *controller; }
    const ElecDoc& doc() const { return *controller->project().elec; }
    // Installs the document as an opened one would be, and lets the views settle.
    void setDoc(const ElecDocPtr& d)
    {
        c().elec().loadElecDoc(d, QString());
        settle();
    }
    ElecPanelBody* body(bool left) const
    {
        return named<ElecPanelBody>(shell, left ? QStringLiteral("elecLeftBody") : QStringLiteral("elecRightBody"));
    }
    QStringList texts(bool left) const
    {
        QStringList out;
        if (ElecPanelBody* b = body(left))
            for (const LinkItem* part : b->parts())
                out += allTexts(part);
        return out;
    }
    // The first item of a panel with that text.
    LinkItem* item(bool left, const QString& text) const
    {
        if (ElecPanelBody* b = body(left))
            for (const LinkItem* part : b->parts())
                if (const QList<LinkItem*> found = part->findText(text); !found.isEmpty())
                    return found.first();
        return nullptr;
    }
    // The value of the statistic row whose label is `label`, or "<none>".
    QString stat(bool left, const QString& label) const
    {
        const QStringList all = texts(left);
        const qsizetype at = all.indexOf(label);
        return at >= 0 && at + 1 < all.size() ? all[at + 1] : QStringLiteral("<none>");
    }
    // Taps the item with that text and lets its action run.
    void tap(bool left, const QString& text)
    {
        LinkItem* found = item(left, text);
        ASSERT_TRUE(found) << text.toStdString();
        found->tap();
        settle();
        settle();
    }
    QStringList statusFields() const
    {
        QStringList out;
        if (QWidget* bar = named<QWidget>(shell, QStringLiteral("elecStatusBar")))
            for (const ElidedLabel* field : bar->findChildren<ElidedLabel*>(QStringLiteral("statusItem")))
                out.append(field->fullText());
        return out;
    }

    ElecRuleConfig rules { ts.storage };
};

} // namespace kvq::test
