#pragma once

#include "modules/sequence/sequence_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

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

    // Chooses the entry with that value, as a click in the open list does.
    static void choose(QComboBox* box, const QString& value)
    {
        const int index = box->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    QWidget window;
};

} // namespace kvq::testing
