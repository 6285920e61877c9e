#pragma once
// Answerers of the modal boxes that the window utilities show, for the tests
// that call them: the first box closed, or each box given one button.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <utility>
#include <vector>

// Closes the first modal box that appears and records what it showed.
struct BoxCloser
{
    QString title;
    QString text;
    void Arm()
    {
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return Arm();
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    }
};

// Answers the modal boxes as they come, one button each from `buttons`,
// and records their texts.
class BoxAnswers
{
public:
    explicit BoxAnswers(std::vector<QMessageBox::StandardButton> buttons) : buttons_(std::move(buttons))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || texts.size() >= buttons_.size())
                return;
            texts.push_back(box->text());
            box->button(buttons_[texts.size() - 1])->click();
        });
        timer_.start(5);
    }
    std::vector<QString> texts;

private:
    std::vector<QMessageBox::StandardButton> buttons_;
    QTimer timer_;
};
