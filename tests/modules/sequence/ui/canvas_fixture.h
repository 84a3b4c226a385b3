#pragma once

#include "modules/sequence/layout/bar_layout.h"
#include "modules/sequence/layout/circular_layout.h"
#include "modules/sequence/sequence_fixture.h"
#include "modules/sequence/ui/canvas_view.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <memory>

namespace kvq::testing {

// Three lanes of one action each and the four default zones.
inline Project threeLanes()
{
    Project p = bareProject();
    p.phaseZones = Project::defaultPhaseZones();
    p.actions = { act("A1", 40, 40, 0), act("A2", 200, 40, 1), act("A3", 300, 40, 2) };
    return p;
}

// The same with a route from A1 into A2.
inline Project withRoute(double routeOffset = 0)
{
    Project p = threeLanes();
    p.actions[1].deps = { depOn("A1", "A2", DepType::fs, routeOffset) };
    return p;
}

struct RouteGrip {
    QPointF point; // on the route, away from actions
    QPointF along; // a direction that stays on the route
};

inline RouteGrip gripOf(const QList<QPointF>& points)
{
    // The middle of the route's longest segment.
    RouteGrip best;
    double longest = -1;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF v = points[i] - points[i - 1];
        const double len = std::hypot(v.x(), v.y());
        if (len > longest) {
            longest = len;
            best = { (points[i] + points[i - 1]) / 2, v };
        }
    }
    return best;
}

// A canvas of a fixed size over a controller, driven with synthetic mouse events. The dialogs it
// opens are recorded instead of shown.
class CanvasTest : public SequenceTest {
public:
    // Public for the case tables, whose lambdas take the fixture.
    using SequenceTest::action;
    using SequenceTest::project;

    static constexpr int width = 1000;
    static constexpr int height = 640;
    static constexpr double slop = 12; // past the drag distance

    void make(Project p, ViewMode mode = ViewMode::bar)
    {
        p.viewState.mode = mode;
        open(p);
        canvas = std::make_unique<CanvasView>(*c);
        canvas->resize(width, height);
        CanvasView::Dialogs d;
        d.actionEditor = [this](QWidget*, AppController&, const Action& a) { opened << "action " + a.id; };
        d.dependencyEditor = [this](QWidget*, AppController&, const Action& a) { opened << "dep " + a.id; };
        d.phaseZoneDialog = [this](QWidget*, AppController&) { opened << "zones"; };
        d.laneSlotMenu = [this](QWidget*, AppController&, QPoint, int lane) {
            opened << "lane " + QString::number(lane);
        };
        canvas->setDialogs(d);
    }

    QSizeF size() const { return QSizeF(width, height); }
    BarLayout bar() const { return BarLayout(project(), size()); }
    CircularLayout circle() const { return CircularLayout(project(), size()); }
    QRectF rectOf(const QString& id) const { return bar().rectFor(action(id)); }

    // The canvas position of a logical point under the present zoom and pan.
    QPointF at(QPointF logical) const
    {
        const ViewState& v = project().viewState;
        return logical * v.zoom + QPointF(v.panX, v.panY);
    }

    // A mouse event at a canvas position.
    void sendPx(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent e(type, p, canvas->mapToGlobal(p), button, buttons, modifiers);
        QCoreApplication::sendEvent(canvas.get(), &e);
    }
    // The same at a logical point; the helpers below take logical points.
    void send(QEvent::Type type, QPointF logical, Qt::MouseButton button, Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        sendPx(type, at(logical), button, buttons, modifiers);
    }
    // A left-button drag through canvas positions, for drags that pan the view under them.
    void dragPx(const QList<QPointF>& path)
    {
        sendPx(QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton);
        for (qsizetype i = 1; i < path.size(); ++i)
            sendPx(QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
        sendPx(QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton);
    }
    void press(QPointF p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, m);
    }
    void release(QPointF p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void click(QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, m);
    }
    void doubleClick(QPointF p)
    {
        click(p);
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    void rightClick(QPointF p)
    {
        send(QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
    }
    void hoverAt(QPointF p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }

    // Presses at `from` and moves past the drag distance horizontally; returns the drag anchor,
    // from which later moves count. In canvas pixels the slop is `slop`, whatever the zoom.
    QPointF beginDrag(QPointF from)
    {
        press(from);
        const QPointF anchor = from + QPointF(slop / project().viewState.zoom, 0);
        moveTo(anchor);
        return anchor;
    }

    // Picks the menu entry with that text (blanks around it aside) once the next menu is open, or
    // dismisses the menu for an empty text; records every entry's text. `then` runs once the
    // menu has closed, inside whatever the choice opened.
    void answerMenu(const QString& text, std::function<void()> then = {})
    {
        QTimer::singleShot(0, [this, text, then] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuTexts.clear();
            QAction* pick = nullptr;
            for (QAction* a : menu->actions()) {
                menuTexts << a->text();
                if (!text.isEmpty() && a->text().trimmed() == text)
                    pick = a;
            }
            if (then)
                QTimer::singleShot(0, then);
            if (pick) {
                menu->setActiveAction(pick);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
    }

    std::unique_ptr<CanvasView> canvas;
    QStringList opened;
    QStringList menuTexts;
};

} // namespace kvq::testing
