// The architecture canvas widget on its own: construction, size and page fit, painting, Qt's
// pointer, wheel and key events, the in-place editor and what happens when the canvas goes away.

#include "modules/architecture/ui/arch_canvas_timing.h"
#include "modules/architecture/ui/arch_text.h"
#include "modules/architecture/ui/arch_view.h"
#include "theme/qt_theme.h"

#include <QImage>
#include <QTest>
#include <QTextEdit>

namespace kvq::testing {
namespace {

class ArchViewTest : public ArchTimedTest {
protected:
    ArchViewTest()
        : saved(ArchCanvasTiming::current())
    {
        ArchCanvasTiming::current() = clock.timing();
    }
    ~ArchViewTest() override { ArchCanvasTiming::current() = saved; }

    // A canvas of the given size, shown and laid out.
    std::unique_ptr<ArchView> makeView(QSize size = QSize(1281, 933))
    {
        auto view = std::make_unique<ArchView>(*c, Tokens::light);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    ArchCanvasTiming saved;
};

TEST_F(ArchViewTest, PaintsTheDocumentAndTheEmptyHint)
{
    const std::unique_ptr<ArchView> view = makeView();
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("archEmptyHint"))->isVisible());

    open(archDocOf({ archRect(QStringLiteral("S1"), QRectF(100, 100, 200, 120)) }));
    c->notify();
    const QImage image = view->grab().toImage();
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("archEmptyHint"))->isVisible());
    const QColor background = qcolor(Tokens::light.canvasBg);
    EXPECT_NE(image.pixelColor(200, 100), background); // the shape's top edge
    EXPECT_EQ(image.pixelColor(1250, 900), background);
}

} // namespace
} // namespace kvq::testing
