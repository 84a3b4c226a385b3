#pragma once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace kvq {

// Runs `step` on the dialog that opens next (the active modal or popup widget), once it is shown.
inline void onNextDialog(std::function<void(QWidget*)> step)
{
    QTimer::singleShot(0, [step = std::move(step)] {
        QWidget* dialog = QApplication::activePopupWidget();
        if (!dialog)
            dialog = QApplication::activeModalWidget();
        step(dialog);
    });
}

// The button of the dialog with that text.
inline QPushButton* buttonNamed(QWidget* dialog, const QString& text)
{
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Runs the next modal message: its texts, then "确定".
struct MessageCatcher {
    QStringList texts;
    void arm()
    {
        onNextDialog([this](QWidget* dialog) {
            ASSERT_TRUE(dialog);
            for (auto* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    texts.append(label->text());
            buttonNamed(dialog, QStringLiteral("确定"))->click();
        });
    }
};

} // namespace kvq
