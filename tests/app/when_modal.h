// Acting on a modal window the code under test opens and waits on: act runs once the window is up.
// Whatever act leaves open is closed, so that a failed expectation inside act cannot hang the test.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

inline void WhenModalOpens(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal.data()); dialog && dialog->isVisible()) {
            dialog->reject();
        }
    });
    poll->start(5);
}
