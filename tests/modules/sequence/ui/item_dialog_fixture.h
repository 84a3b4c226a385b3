#pragma once

#include "modules/sequence/sequence_fixture.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <functional>

namespace kvq::testing {

// A sequence controller with a shown window for the dialogs to open over, and a small project:
// a cycle of 2400 ms in seconds, stations ST1 and ST2, actions A1 (90° + 45°), A2 and A3, a
// dependency A1 -> A2.
class ItemDialogTest : public SequenceTest {
protected:
    ItemDialogTest()
    {
        window.resize(1200, 800);
        window.show();
        open(sample());
    }

    static Project sample()
    {
        Project p = bareProject();
        p.cycle.durationMs = 2400;
        p.units.timeUnit = TimeUnit::s;
        p.stations = { { QStringLiteral("ST1"), QStringLiteral("上料"), 0, 0xff4cc9f0 },
            { QStringLiteral("ST2"), QStringLiteral("压装"), 1, 0xffffd166 } };
        Action a1 = act(QStringLiteral("A1"), 90, 45, 0);
        a1.name = QStringLiteral("夹紧");
        a1.driver = QStringLiteral("气缸 Y1");
        Action a2 = act(
            QStringLiteral("A2"), 150, 60, 1, -1, { depOn(QStringLiteral("A1"), QStringLiteral("A2")) });
        a2.stationId = QStringLiteral("ST2");
        p.actions = { a1, a2, act(QStringLiteral("A3"), 220, 30, 2) };
        return p;
    }

    template <typename T = QLineEdit> static T* field(QWidget* dialog, const char* name)
    {
        T* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }

    // Replaces the text of a field as typing does: every keystroke reaches the field's listeners.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        field->del();
        for (const QChar ch : text)
            field->insert(QString(ch));
    }

    // Replaces the text of a field at once, as pasting over it does.
    static void paste(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            field->del();
        else
            field->insert(text);
    }

    // Chooses the entry with that value, as a click in the open list does.
    static void choose(QComboBox* box, const QString& value)
    {
        const int index = box->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    // Opens the dialog once for each way of closing it unconfirmed ("取消", Escape, a click outside
    // it), after `edit` has changed its fields; the project must come out untouched.
    void expectUnconfirmedClosesKeepTheProject(
        const std::function<void()>& openDialog, const std::function<void(QWidget*)>& edit)
    {
        const Project before = project();
        const std::function<void(QWidget*)> dismissals[] = {
            [](QWidget* d) { buttonNamed(d, QStringLiteral("取消"))->click(); },
            [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); },
            [this](QWidget*) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2)); },
        };
        for (const auto& dismiss : dismissals) {
            bool shown = false;
            onNextDialog([&](QWidget* d) {
                ASSERT_TRUE(d);
                shown = d->isVisible();
                edit(d);
                dismiss(d);
            });
            openDialog();
            EXPECT_TRUE(shown);
            EXPECT_EQ(project(), before);
            EXPECT_EQ(notifications, 0);
        }
    }

    QWidget window;
};

} // namespace kvq::testing
