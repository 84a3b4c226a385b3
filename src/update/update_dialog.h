#pragma once

#include "ui/dialogs/app_dialog.h"
#include "update/update_service.h"

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QFrame;

namespace kvq {

class KeepAwake;
class UpdateInstaller;
class UpdatePlatform;

// Offers a newer release and installs it when asked. Only its own buttons close it; while it works
// Escape does nothing either.
class UpdateDialog : public AppDialog {
public:
    UpdateDialog(QWidget* context, const UpdateInfo& info, std::function<void()> beforeExit,
        HttpTransport& transport, UpdatePlatform& platform, KeepAwake& keepAwake);
    ~UpdateDialog() override;

    UpdateInstaller& installer() const { return *_installer; }
    QPushButton* updateButton() const { return _updateButton; }
    QPushButton* closeButton() const { return _closeButton; }
    // The notes text as shown, the stage, the percentage line and the error box.
    QString notesText() const;
    QString stageText() const;
    QString progressText() const;
    QString errorText() const;

    void reject() override;

private:
    void refresh();
    void close_();

    UpdateInstaller* _installer;
    QLabel* _notes;
    QProgressBar* _bar;
    QLabel* _stage;
    QLabel* _percent;
    QFrame* _errorBox;
    QLabel* _error;
    QPushButton* _closeButton;
    QPushButton* _updateButton;
};

// Shows the dialog modally for a found release with the system's services; `beforeExit` writes the
// crash snapshot before the program ends for the install.
void showUpdateDialog(QWidget* context, const UpdateInfo& info, std::function<void()> beforeExit);

} // namespace kvq
