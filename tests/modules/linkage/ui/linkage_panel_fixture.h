#pragma once

#include "modules/linkage/linkage_command_fixture.h"
#include "modules/linkage/ui/linkage_panel.h"
#include "support/link_items.h"
#include "ui/dialogs/dialog_test_util.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace kvq::testing {

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A click in the middle of the item, as the user makes it.
inline void click(LinkItem* item)
{
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isVisible()) << item->text().toStdString();
    QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->rect().center());
    settle();
}

// Waits until no modal dialog is open any more.
inline void closeDialogs()
{
    for (int i = 0; i < 100 && QApplication::activeModalWidget(); ++i)
        QTest::qWait(5);
    settle();
}

// The texts of the direct items of a container.
inline QStringList textsOf(const QList<LinkItem*>& items)
{
    QStringList out;
    for (const LinkItem* item : items)
        out.append(item->text());
    return out;
}

using test::allTexts;
using test::byText;

// Runs step on the next modal dialog once it is shown (the panels open theirs after the tap).
inline void whenDialog(std::function<void(QWidget*)> step, int tries = 200)
{
    QTimer::singleShot(5, [step = std::move(step), tries] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog && tries > 0)
            return whenDialog(step, tries - 1);
        step(dialog);
    });
}

// Answers the next prompts one after the other, one number each.
inline void answerEach(QStringList answers, QPointer<QWidget> previous = nullptr, int tries = 200)
{
    if (answers.isEmpty())
        return;
    QTimer::singleShot(5, [answers, previous, tries] {
        QWidget* dialog = QApplication::activeModalWidget();
        if ((!dialog || dialog == previous) && tries > 0)
            return answerEach(answers, previous, tries - 1);
        ASSERT_TRUE(dialog);
        dialog->findChild<QLineEdit*>()->setText(answers.first());
        buttonNamed(dialog, QStringLiteral("确定"))->click();
        answerEach(answers.mid(1), dialog);
    });
}

// Answers the next number prompt: types each text in turn and confirms it; the prompt must stay
// open after every text but the last. An empty list cancels.
inline void answerPrompt(
    QStringList texts, QString* title = nullptr, QString* initial = nullptr, int* staysOpen = nullptr)
{
    whenDialog([texts, title, initial, staysOpen](QWidget* dialog) {
        ASSERT_TRUE(dialog);
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        if (title)
            *title = dialog->windowTitle().isEmpty() ? QString() : dialog->windowTitle();
        if (initial)
            *initial = field->text();
        if (texts.isEmpty()) {
            buttonNamed(dialog, QStringLiteral("取消"))->click();
            return;
        }
        for (const QString& text : texts) {
            field->setText(text);
            buttonNamed(dialog, QStringLiteral("确定"))->click();
            if (staysOpen && dialog->isVisible())
                ++*staysOpen;
        }
    });
}

// A controller with the mechanism module active and both panel bodies shown over it.
class LinkagePanelTest : public LinkageTest {
protected:
    LinkagePanelEnv env(const Tokens& t = Tokens::dark)
    {
        LinkagePanelEnv e;
        e.controller = c.get();
        e.tok = t;
        e.pickFile = [this](bool, const QString& suffix, const QString&) -> std::optional<QString> {
            picks.append(suffix);
            return std::nullopt;
        };
        return e;
    }

    void showLeft()
    {
        left = std::make_unique<LinkageLeftBody>(env());
        left->resize(320, 1400);
        left->show();
        settle();
    }

    void showRight()
    {
        right = std::make_unique<LinkageRightBody>(env());
        right->resize(340, 1400);
        right->show();
        settle();
    }

    // Answers the prompt that `button()` opens with each number in turn; none changes the document.
    void expectAnswersIgnored(const std::function<LinkItem*()>& button, const QStringList& answers)
    {
        for (const QString& answer : answers) {
            const LinkageDocPtr before = doc();
            answerPrompt({ answer });
            click(button());
            EXPECT_EQ(doc(), before) << answer.toStdString();
        }
    }

    LinkItem* leftItem(const QString& key) const { return left->content()->find(key); }
    LinkItem* rightItem(const QString& key) const
    {
        if (LinkItem* tab = right->tabs()->find(key))
            return tab;
        return right->content()->find(key);
    }
    void showTab(const char* name)
    {
        click(right->tabs()->find(QStringLiteral("right-tab-") + QString::fromLatin1(name)));
    }

    std::unique_ptr<LinkageLeftBody> left;
    std::unique_ptr<LinkageRightBody> right;
    QStringList picks;
};

} // namespace kvq::testing
