// The canvas and the automatic fit of the view: a fit that a new, opened or inserted mechanism asks
// for is done at the canvas's next layout, so a later resize keeps the view the user made.

#include "modules/linkage/linkage_command_fixture.h"
#include "modules/linkage/ui/linkage_view.h"

#include <QApplication>
#include <QWheelEvent>
#include <functional>

namespace kvq::testing {
namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class LinkageViewFit : public LinkageTest {
protected:
    void wheel(LinkageView& view, int notches)
    {
        const QPointF at(300, 200);
        QWheelEvent e(at, view.mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton, {},
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &e);
        settle();
    }
};

TEST_F(LinkageViewFit, AskedFitIsDoneAtTheNextLayoutAndResizesKeepTheUsersView)
{
    const struct {
        const char* what;
        std::function<void(LinkageCommands&)> ask;
    } asks[] = {
        { "template", [](LinkageCommands& l) { l.insertLinkageTemplate(LinkageTemplate::fourBar); } },
        { "new document", [](LinkageCommands& l) { l.newLinkageProject(); } },
        { "open", [](LinkageCommands& l) { l.loadLinkageDoc(docs::fourBar()); } },
    };
    for (const auto& a : asks) {
        for (const bool zoom : { true, false }) {
            SCOPED_TRACE(std::string(a.what) + (zoom ? ", wheel zoom" : ", pan"));
            lk().newLinkageProject();
            LinkageView view(*c);
            view.resize(900, 600);
            view.show();
            settle();
            EXPECT_FALSE(lk().linkageFitPending()) << "the first layout takes the fit";

            // The canvas is on screen: the fit the command asks for happens without a resize.
            a.ask(lk());
            settle();
            EXPECT_FALSE(lk().linkageFitPending());
            EXPECT_EQ(lk().linkageViewportSize(), QSizeF(900, 600));

            if (zoom)
                wheel(view, 3);
            else
                lk().setLinkageView(doc()->panX + 70, doc()->panY - 40);
            const double z = doc()->zoom;
            const double x = doc()->panX;
            const double y = doc()->panY;
            view.resize(860, 600);
            settle();
            view.resize(860, 700);
            settle();
            EXPECT_EQ(doc()->zoom, z);
            EXPECT_EQ(doc()->panX, x);
            EXPECT_EQ(doc()->panY, y);
        }
    }
}

// Until the user moves the view, a resize still refits it to the new size.
TEST_F(LinkageViewFit, UntouchedViewFollowsTheCanvasSize)
{
    lk().newLinkageProject();
    LinkageView view(*c);
    view.resize(900, 600);
    view.show();
    settle();
    const double before = doc()->zoom;
    view.resize(450, 300);
    settle();
    EXPECT_LT(doc()->zoom, before);
    EXPECT_FALSE(lk().linkageViewTouched());
}

} // namespace
} // namespace kvq::testing
