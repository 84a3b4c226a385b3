#pragma once

// The architecture module in the application's shell, with the mechanism module beside it, for
// tests that drive its panels, toolbar and status bar as a user.

#include "modules/architecture/architecture_commands.h"
#include "modules/architecture/domain/arch_export_fixture.h"
#include "modules/architecture/ui/arch_panel_parts.h"
#include "modules/linkage/domain/linkage_templates.h"
#include "modules/sequence/sequence_shell.h"

#include <QLabel>
#include <QTest>

namespace kvq::test {

// Shapes S1 (rectangle, text "网关"), S2 (polyline), S3 (mechanism block with a four-bar snapshot)
// and S4 (mechanism block without one), connector C1 from S1 to S2 labelled "HTTP", ink K1 of three
// points, and a second layer "LY2" named "设备".
// The widgets of class T under root, in findChildren's order. The panel parts carry no meta-object
// of their own, so findChildren<T*> would match every widget of their Qt base class.
template <class T> QList<T*> childrenOf(const QWidget* root, const QString& name = QString())
{
    QList<T*> out;
    if (root)
        for (QWidget* w : root->findChildren<QWidget*>(name))
            if (auto* typed = dynamic_cast<T*>(w))
                out.append(typed);
    return out;
}
template <class T> T* childOf(const QWidget* root)
{
    const QList<T*> all = childrenOf<T>(root);
    return all.isEmpty() ? nullptr : all.first();
}

inline ArchDocPtr archScreenDoc()
{
    auto doc = std::make_shared<ArchDoc>();
    ArchShape poly = archShape("S2", ArchShapeType::polyline, QRectF(300, 100, 100, 60));
    poly.pts = { { 300, 100 }, { 350, 160 }, { 400, 100 } };
    ArchShape block = archShape("S3", ArchShapeType::mechanism, QRectF(500, 300, 280, 200), "机构");
    block.mechanism = buildLinkageTemplate(LinkageTemplate::fourBar, QPointF(0, 0));
    doc->shapes = { archShape("S1", ArchShapeType::rect, QRectF(100, 100, 176, 88), "网关"), poly, block,
        archShape("S4", ArchShapeType::mechanism, QRectF(100, 400, 200, 150)) };
    doc->connectors = { archConnector("C1", "S1", "S2", "HTTP") };
    ArchStroke ink;
    ink.id = "K1";
    ink.pts = { { 10, 10 }, { 20, 30 }, { 40, 35 } };
    doc->strokes = { ink };
    ArchLayer devices;
    devices.id = "LY2";
    devices.name = "设备";
    devices.color = 0xff34d399;
    doc->layers.append(devices);
    anchorAtCentres(*doc);
    return doc;
}

struct ArchScreen : SequenceShell {
    explicit ArchScreen(int width = 1900)
        : SequenceShell({ QStringLiteral("architecture"), QStringLiteral("linkage") })
    {
        window.resize(width, 1000);
        settle();
        shell->startModule(moduleById(QStringLiteral("architecture")));
        settle();
    }

    ArchitectureCommands& arch() { return controller->architecture(); }
    const ArchDoc& doc() { return *controller->project().arch; }
    void load(ArchDocPtr d)
    {
        arch().loadArchDoc(std::move(d), ts.path(QStringLiteral("图.arch.json")));
        settle();
    }

    template <class W = QWidget> W* find(const QString& name) { return named<W>(shell, name); }
    QWidget* panel(bool left)
    {
        return find(left ? QStringLiteral("archLeftPanel") : QStringLiteral("archRightPanel"));
    }

    // The visible tappable control under root with that label (a tooltip for icons).
    ArchTap* tap(QWidget* root, const QString& label)
    {
        for (ArchTap* t : childrenOf<ArchTap>(root))
            if (t->label() == label && t->isVisible())
                return t;
        return nullptr;
    }
    ArchTap* tap(bool left, const QString& label) { return tap(panel(left), label); }
    ArchSwitchRow* switchRow(const QString& label)
    {
        for (ArchSwitchRow* r : childrenOf<ArchSwitchRow>(panel(true)))
            if (r->label() == label)
                return r;
        return nullptr;
    }

    void click(QWidget* w)
    {
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isVisible());
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        settle();
    }

    // The texts of the visible labels under root, top to bottom as laid out.
    static QStringList texts(QWidget* root)
    {
        QStringList out;
        if (!root)
            return out;
        for (QLabel* l : root->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty()) {
                const auto* elided = dynamic_cast<ElidedLabel*>(l);
                out.append(elided ? elided->fullText() : l->text());
            }
        return out;
    }
    QStringList card() { return texts(find(QStringLiteral("archSelectionCard"))); }
    QStringList statusItems()
    {
        QStringList items;
        for (QLabel* l :
            find(QStringLiteral("archStatusBar"))->findChildren<QLabel*>(QStringLiteral("statusItem")))
            items.append(l->text());
        return items;
    }
};

} // namespace kvq::test
