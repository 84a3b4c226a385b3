#pragma once

#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextDocumentFragment>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kvq::testing {

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every visible label text below the widget, in widget order.
inline QStringList visibleTexts(const QWidget* root)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        out.append(rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text());
    }
    return out;
}

// The visible button below the widget with that text or tooltip.
inline QAbstractButton* findButton(const QWidget* root, const QString& text, int index = 0)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(root) && (b->text() == text || b->toolTip() == text) && index-- == 0)
            return b;
    return nullptr;
}

// A controller on a temporary data folder with the electrical module active and a window to
// open dialogs and pages over.
class ElecUiTest : public ::testing::Test {
protected:
    ElecUiTest()
    {
        c = std::make_unique<AppController>(
            ts.storage, std::make_unique<test::ManualTicker>(), std::make_unique<test::ManualClock>());
        c->setModuleId(ModuleIds::elec, QString());
        host.resize(1280, 860);
        host.show();
    }

    // Installs the document with one notification, and lets the views settle.
    void setDoc(const ElecDocPtr& doc)
    {
        Project p = c->project();
        p.elec = doc;
        c->replaceProject(p);
        c->notify();
        settle();
    }
    const ElecDoc& doc() const { return *c->project().elec; }

    // The built-in sample devices and mechanisms with the plan's cabinets.
    static ElecDocPtr sample()
    {
        ElecDoc d;
        d.devices = ElecRuleConfig::builtInDevices();
        d.mechanisms = ElecRuleConfig::builtInMechanisms();
        const test::ManualClock clock;
        return elecApplyDevicePlan(d, clock);
    }

    test::TempStorage ts;
    std::unique_ptr<AppController> c;
    QWidget host;
};

} // namespace kvq::testing
