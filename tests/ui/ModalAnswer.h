#pragma once

// Answers the modal questions a window asks while a test drives it: the next
// modal widget of a type is handed to a function once it shows.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace brimwell::test {

template <typename T>
void WhenModal(std::function<void(T*)> answer, QWidget* except = nullptr)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, except] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || static_cast<QWidget*>(w) == except || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(w);
    });
    timer->start();
}

// What a message box said, and the button the test pressed.
struct BoxSeen {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shown = false;
};

inline void AnswerBox(BoxSeen& seen, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    WhenModal<QMessageBox>([&seen, button](QMessageBox* box) {
        seen = {box->windowTitle(), box->text(), box->icon(), true};
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

}  // namespace brimwell::test
