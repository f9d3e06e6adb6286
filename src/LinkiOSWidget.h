#pragma once
// The main window's page for a plugged-in device. Idle, it shows one still
// picture; connecting, it shows an animation, the picture progress bar filled
// to the device backup's percentage and a line asking the user to wait.
#include "ui_LinkiOSWidget.h"

#include <QWidget>

class QMovie;

class LinkiOSWidget : public QWidget, public Ui::LinkiOSWidget {
    Q_OBJECT
public:
    explicit LinkiOSWidget(QWidget* parent = nullptr);
    ~LinkiOSWidget() override;

    // true: animation, bar and waiting line; false: the still picture, and
    // the bar goes back to 0.
    void setConnecting(bool connecting);
    // A percentage of the device backup; the look stays as it is.
    void setProcess(double percent);
    // While connecting: the waiting line asks the user to unlock the
    // device and enter its passcode there (true), or says to wait (false).
    void setPasscodePrompt(bool asking);
    // The waiting line's text while the device asks for its passcode.
    static QString PasscodePromptText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void InitContrl();

    QMovie* m_movie = nullptr;
    QString m_waitText; // the form's waiting line
};
