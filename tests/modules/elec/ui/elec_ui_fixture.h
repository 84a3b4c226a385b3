#pragma once

#include "modules/elec/domain/elec_device_plan.h"
#include "modules/elec/domain/elec_rule_config.h"
#include "state/app_controller.h"
#include "support/manual_timing.h"
#include "support/temp_storage.h"
#include "ui/dialogs/dialog_test_util.h"
#include "ui/markdown_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTextDocumentFragment>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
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

// The header and the cell texts of a table, row by row; an empty cell gives no text.
inline QStringList tableTexts(const QAbstractItemView* view)
{
    QStringList out;
    const QAbstractItemModel* m = view->model();
    for (int c = 0; c < m->columnCount(); ++c)
        out.append(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (const QString text = m->index(r, c).data().toString(); !text.isEmpty())
                out.append(text);
    return out;
}

// Every visible label text below the widget, in widget order, then the texts of its Markdown
// previews, then the texts of its tables.
inline QStringList visibleTexts(const QWidget* root)
{
    QStringList out;
    const auto inPreview = [](const QWidget* w) {
        for (; w; w = w->parentWidget())
            if (dynamic_cast<const MarkdownView*>(w))
                return true;
        return false;
    };
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || inPreview(label))
            continue;
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        out.append(rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text());
    }
    for (const QScrollArea* area : root->findChildren<QScrollArea*>())
        if (const auto* preview = dynamic_cast<const MarkdownView*>(area);
            preview && preview->isVisibleTo(root))
            out += preview->texts();
    for (const QAbstractItemView* view : root->findChildren<QAbstractItemView*>())
        if (view->isVisibleTo(root))
            out += tableTexts(view);
    return out;
}

// Clicks a cell of a table view, at a point given from the cell's top left corner (its centre
// when none is given).
inline void clickCell(QAbstractItemView* view, int row, int column, std::optional<QPoint> at = std::nullopt)
{
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at ? cell.topLeft() + *at : cell.center());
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
